#!/bin/sh
# Serves the page that scripts/build-web.sh built, on this machine only.
#   scripts/serve-web.sh [PORT]     default 8000
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
port=${1:-8000}
[ -f "$root/dist/web/index.html" ] || { echo "No page yet: run scripts/build-web.sh first." >&2; exit 1; }
echo "Open http://127.0.0.1:$port/ (Ctrl-C stops the server)"
exec python3 -m http.server --bind 127.0.0.1 --directory "$root/dist/web" "$port"
