#!/usr/bin/env bash
# Makes the seeds of fuzz_kdb from the KDB test fixtures: each database's
# decrypted contents after its group and entry counts (two 16-bit numbers),
# the form fuzz_kdb encrypts back into a database. Run by hand; needs openssl, xxd.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fixtures="$here/../../../Tests/Fixtures/Kdb"
password='fixture-Pässword'

# hex FILE OFFSET LENGTH
hex() { xxd -p -s "$2" -l "$3" "$1" | tr -d '\n'; }

for name in aes-rounds1 empty; do
    db="$fixtures/$name.kdb"
    rounds=$((16#$(hex "$db" 120 4 | sed -E 's/(..)(..)(..)(..)/\4\3\2\1/')))
    key=$(printf '%s' "$password" | openssl dgst -sha256 -binary | xxd -p -c 64)
    for ((i = 0; i < rounds; i++)); do
        key=$(printf '%s' "$key" | xxd -r -p | openssl enc -aes-256-ecb -K "$(hex "$db" 88 32)" -nopad | xxd -p -c 64)
    done
    transformed=$(printf '%s' "$key" | xxd -r -p | openssl dgst -sha256 -binary | xxd -p -c 64)
    final=$(printf '%s%s' "$(hex "$db" 16 16)" "$transformed" | xxd -r -p | openssl dgst -sha256 -binary | xxd -p -c 64)
    {
        printf '%s%s' "$(hex "$db" 48 2)" "$(hex "$db" 52 2)" | xxd -r -p
        tail -c +125 "$db" | openssl enc -d -aes-256-cbc -K "$final" -iv "$(hex "$db" 32 16)"
    } >"$here/$name.contents"
done
