#!/usr/bin/python3
"""The hospital's ADT feed for the gateway's process test, on Debian's
python3-hl7: sends one ADT message over MLLP (hl7.mllp) and prints the
acknowledgement code the gateway gave.

usage: adt_sender.py PORT EVENT PATIENT_ID BED [PRIOR_BED]"""
import asyncio
import sys

import hl7
from hl7.mllp import open_hl7_connection


async def send(port, event, patient, bed, prior):
    pv1 = f"PV1|1|I|4WEST^4{bed}^{bed}"
    if prior:
        pv1 += f"|||4WEST^4{prior}^{prior}"
    text = "\r".join([
        f"MSH|^~\\&|ADT|HOSP|NIMBREL|NORTH|20260101120000||ADT^{event}^ADT_A01|ADT{event}{bed}|P|2.6",
        f"PID|||{patient}^^^HOSP^MR||Doe^Jane",
        pv1,
    ])
    reader, writer = await open_hl7_connection("127.0.0.1", port)
    writer.writemessage(hl7.parse(text))
    await writer.drain()
    ack = await asyncio.wait_for(reader.readmessage(), timeout=10)
    print(str(ack.segment("MSA")[1]))
    writer.close()


if __name__ == "__main__":
    asyncio.run(send(int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4],
                     sys.argv[5] if len(sys.argv) > 5 else None))
