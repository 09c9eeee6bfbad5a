#!/usr/bin/env bash
# Makes the 20,000-entry KDBX 4 database the KDBX benchmark opens (not committed: it is
# large and quick to make). Needs node and npm. Usage: make-bench-db.sh [output.kdbx]
set -euo pipefail
out=${1:-/tmp/kdbx-bench-20000.kdbx}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm init -y >/dev/null && npm install --silent kdbxweb@2.1.1 >/dev/null)
NODE_PATH="$work/node_modules" node "$(dirname "$0")/make-bench-db.js" "$out"
echo "$out"
