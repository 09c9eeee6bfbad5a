#!/usr/bin/env bash
# Makes the encrypted LastPass fixtures from the plain exports beside them with
# the openssl command (through scripts/lastpass-encrypt.sh). Run by hand after
# changing a plain export; the tests only read what it leaves here.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
encrypt=$here/../../../scripts/lastpass-encrypt.sh

# The tests use the same pass phrases; the wrong one is checked to fail the padding.
export LASTPASS_PASSPHRASE='Correct Hörse 1'
export LASTPASS_WRONG_PASSPHRASE='Correct Horse 1'

"$encrypt" "$here/export.csv" "$here/export.encrypted.csv" 100100
"$encrypt" "$here/export.csv" "$here/export.encrypted-5000.csv" 5000 wrap
echo "made the encrypted exports in $here (pass phrase: $LASTPASS_PASSPHRASE)"
