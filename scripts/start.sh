#!/usr/bin/env bash
# Sets up, builds and starts Trovella Tool with its default library (build/Trovella.mdb).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/build.sh"
exec "$top/build/trovella"
