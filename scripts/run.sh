#!/usr/bin/env bash
# Until the program's own window exists, `make run` shows the monitor at work
# through the scenario runner on the example scenario.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "run: the desktop window is not built yet; running the monitor headless on tests/scenarios/example.scn"
exec build/nimbrel-scenario tests/scenarios/example.scn
