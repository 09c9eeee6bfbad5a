#!/usr/bin/env bash
# Makes the KDB fixtures with an independent writer. Run by hand; the tests only read
# what it leaves here.
#
# Needs (Debian): libfile-keepass-perl (writes KDB, AES only), libcrypt-twofish-perl
# (the Twofish copy is the AES file's contents re-encrypted by Crypt::Twofish).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
rm -f "$here"/*.kdb "$here"/*.key
# Key files of the three kinds KeePass 1 knows.
head -c 32 /dev/urandom > "$here/raw32.key"
head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n' > "$here/hex64.key"
head -c 300 /dev/urandom > "$here/any-file.key"
perl "$here/make-fixtures.pl" "$here"
