// Every message the gateway's process test received, parsed again by a second
// HL7 library (simple-hl7, from npm): a message only one parser reads as meant
// would fail at a receiver built on the other.
//
// usage: node check.js RECEIVED.jsonl
// Reads the receiver's log (one JSON object a line, its "raw" the message as
// received) and prints one JSON line a message, as this parser reads it: MSH-9,
// MSH-10, each OBX's OBX-4 with its OBX-3 identifier and OBX-5. Exits 1, naming
// the message, when one does not parse into an MSH and the segments after it.
"use strict";

const fs = require("fs");
const hl7 = require("simple-hl7");

const kSegments = new Set(["PID", "PV1", "OBR", "OBX"]);

function read(raw) {
  const message = new hl7.Parser({ segmentSeperator: "\r" }).parse(raw);
  // The header's fields start at MSH-3 in this library.
  const msh = (n) => message.header.getField(n - 2);
  const names = message.segments.map((s) => s.name);
  const stranger = names.find((n) => !kSegments.has(n));
  if (stranger !== undefined) throw new Error(`a segment ${JSON.stringify(stranger)}`);
  if (!names.includes("PV1") || !names.includes("OBR")) throw new Error(`segments ${names.join(",")}`);
  return {
    type: msh(9),
    control_id: msh(10),
    obx: message.getSegments("OBX").map((s) => ({
      sub_id: s.getField(4),
      term: s.getComponent(3, 2),
      value: s.getField(5),
    })),
  };
}

const lines = fs.readFileSync(process.argv[2], "utf8").split("\n").filter((l) => l.trim() !== "");
let failed = false;
for (const line of lines) {
  const received = JSON.parse(line);
  try {
    console.log(JSON.stringify(read(received.raw)));
  } catch (e) {
    console.error(`${received.control_id}: ${e.message}`);
    failed = true;
  }
}
process.exit(failed ? 1 : 0);
