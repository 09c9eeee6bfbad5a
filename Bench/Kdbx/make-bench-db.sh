#!/usr/bin/env bash
# Makes the 20,000-entry KDBX 4 database the KDBX benchmark opens (not committed: it is
# large and quick to make). Needs node and npm.
# Usage: make-bench-db.sh [output.kdbx [entries [Argon2d iterations over 64 MiB]]]
# The Argon2 database of bench_kdbx_argon2: make-bench-db.sh /tmp/kdbx-bench-argon2.kdbx 2000 <iterations>
set -euo pipefail
out=${1:-/tmp/kdbx-bench-20000.kdbx}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm init -y >/dev/null && npm install --silent kdbxweb@2.1.1 hash-wasm@4 >/dev/null)
NODE_PATH="$work/node_modules" node "$(dirname "$0")/make-bench-db.js" "$out" "${@:2}"
echo "$out"
