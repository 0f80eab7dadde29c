#!/usr/bin/python3
"""An HL7 receiver for the gateway's process test, on Debian's python3-hl7:
an MLLP server (hl7.mllp) that parses every message it gets with hl7.parse,
records it as one JSON line and answers AA, or AE to the first --ae messages.

usage: hl7_receiver.py PORT LOG [--ae N]   (PORT 0: a free port)
The port listened on is the first line on stdout."""
import asyncio
import json
import sys

import hl7
from hl7.mllp import start_hl7_server


def main():
    port = int(sys.argv[1])
    log_path = sys.argv[2]
    ae_left = int(sys.argv[4]) if len(sys.argv) > 4 and sys.argv[3] == "--ae" else 0
    state = {"ae_left": ae_left}

    async def handle(reader, writer):
        peer = writer.get_extra_info("peername")
        try:
            while not writer.is_closing():
                message = await reader.readmessage()  # hl7.Message, parsed by python3-hl7
                msh = message.segment("MSH")
                control_id = str(msh[10])
                code = "AA"
                if state["ae_left"] > 0:
                    state["ae_left"] -= 1
                    code = "AE"
                record = {
                    "type": str(msh[9]),
                    "control_id": control_id,
                    "profile": str(msh[21]),
                    "ack": code,
                    "raw": str(message),
                }
                with open(log_path, "a", encoding="utf-8") as log:
                    log.write(json.dumps(record) + "\n")
                writer.writemessage(message.create_ack(ack_code=code))
                await writer.drain()
        except asyncio.IncompleteReadError:
            pass
        finally:
            writer.close()

    async def serve():
        server = await start_hl7_server(handle, host="127.0.0.1", port=port)
        print(server.sockets[0].getsockname()[1], flush=True)
        async with server:
            await server.serve_forever()

    asyncio.run(serve())


if __name__ == "__main__":
    main()
