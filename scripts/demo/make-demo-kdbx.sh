#!/usr/bin/env bash
# Makes demo.kdbx (the demo's and the window tests' sample database) from demo.xml
# with keepassxc-cli. Run by hand after changing demo.xml; the result is committed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
PASSWORD='demo-kdbx'
rm -f "$here/demo.kdbx"
printf '%s\n%s\n' "$PASSWORD" "$PASSWORD" | keepassxc-cli import -q -t 100 -p "$here/demo.xml" "$here/demo.kdbx"
echo "made $here/demo.kdbx (password: $PASSWORD)"
