#!/usr/bin/env bash
# Makes the iVLX fixtures of the loader tests with the zip command (Info-ZIP;
# -P gives traditional PKWARE encryption). The export documents have the form
# in which the server writes them: records as the server's object JSON, file
# contents under Files/<fileId>__<file name>. Run it from anywhere; it writes
# the .ivlx files next to itself.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The archive password of the encrypted fixtures, as UTF-8 and (for the
# fallback to the Windows code page of a Czech user) as CP1250 bytes.
password='Heslo-Žluťoučký kůň'
password_1250="$(printf '%s' "$password" | iconv -f UTF-8 -t CP1250)"

REPORT_ID=6f1c0a52-8d1e-4c1b-9a52-0c7f3e6d1a01
CERT_ID=0b9d7c44-2e6a-4f3b-8c11-5a2e9d7f4b02
LOST_ID=9e8d7c6b-5a49-4838-2716-0504a3b2c103

# Writes a document and its files into a fresh folder and zips them.
#   pack NAME [zip options...]   (the document is read from standard input)
pack() {
    local name="$1"
    shift
    local dir="$work/$name"
    rm -rf "$dir"
    mkdir -p "$dir/Files"
    cat >"$dir/export.vlx"
    if [[ -n "${WITH_FILES:-}" ]]; then
        printf '%%PDF-1.4 quarterly report\nline two\n' >"$dir/Files/${REPORT_ID}__zpráva.pdf"
        head -c 1500 /dev/zero | tr '\0' 'C' >"$dir/Files/${CERT_ID}__server.p12"
    fi
    find "$dir" -exec touch -d '2024-03-05 14:03:07' {} +
    rm -f "$here/$name.ivlx"
    (cd "$dir" && zip -q -X -D "$@" "$here/$name.ivlx" export.vlx $(cd "$dir" && find Files -type f | sort))
}

# Every record kind, nested groups, same-named boxes at the top level and in a
# group, an owner's box, "null" texts, entries that are not objects.
all_kinds() {
    cat <<JSON
{
  "product": "Vaultik",
  "version": "4.2",
  "safeboxes": [
    {"name": "Personal", "description": "", "passwordPattern": "", "privateBox": true, "type": "SAFEBOX",
     "ownerName": "alice",
     "records": [
      {"template": "account", "name": "Mail", "description": "Work mail", "tags": "mail web",
       "note": "line one\nline two", "site": "", "launcher": "SSH", "site": "https://mail.example.com/login",
       "password": "p@ss", "passwordRe": "p@ss", "loginName": "alice", "serverAddress": "mail.example.com",
       "attributes": {"passwordPattern": "[a-z]{8}"}},
      {"template": "account-sec", "name": "Root", "description": "db", "tags": "ops", "note": "",
       "site": "", "sec-note": "first\nsecond", "site": "ssh://db.internal", "password": "r00t",
       "passwordRe": "r00t",
       "attributes": {"passwordPattern": "", "sec-serverAddress": "db.internal", "sec-loginName": "root",
                      "sec-note": "first\r\nsecond"}},
      {"template": "file", "name": "Report", "description": "Q3", "tags": "", "note": "", "site": "",
       "sec-note": "keep\nsafe", "attributes": {"file": "zpráva.pdf", "sec-note": "keep\nsafe"},
       "fileId": "$REPORT_ID", "fileSize": $(printf '%%PDF-1.4 quarterly report\nline two\n' | wc -c)},
      {"template": "cert", "name": "Server cert", "description": "", "tags": "ops", "note": "", "site": "",
       "sec-note": "rotate\nyearly", "fileId": "$CERT_ID", "fileSize": 1500,
       "attributes": {"alias": "server", "file": "server.p12", "filePassword": "p12-pass",
                      "sec-note": "rotate\nyearly"}},
      {"template": "ccard", "name": "Visa", "description": "", "tags": "", "note": "", "site": "",
       "sec-note": "bank\nline", "attributes": {"number": "4111111111111111", "expiration": "2027-08-31",
                                                  "cvv": "123", "pin": "0000", "sec-note": "bank\nline"}},
      {"template": "account", "name": "Null texts", "description": "null", "tags": "", "note": null,
       "site": "", "site": "null", "password": "null", "passwordRe": "null", "loginName": "null",
       "serverAddress": null, "attributes": {"passwordPattern": ""}},
      {"template": "file", "name": "Empty file", "description": "", "tags": "", "note": "", "site": "",
       "attributes": {"file": "empty.txt", "sec-note": ""}, "fileId": "$LOST_ID", "fileSize": 0},
      {"template": "file", "name": "Lost file", "description": "", "tags": "", "note": "", "site": "",
       "attributes": {"file": "lost.txt", "sec-note": ""}, "fileId": "$LOST_ID", "fileSize": 10},
      {"template": "station", "name": "PC-1", "stationName": "PC-1"},
      42
     ]},
    {"name": "Company", "description": "", "passwordPattern": "", "privateBox": false,
     "type": "SAFEBOX_GROUP",
     "safeboxes": [
      {"name": "Dup", "type": "SAFEBOX", "records": [
        {"template": "account", "name": "In first", "site": "", "site": "", "password": "a"}]},
      {"name": "Dup", "type": "SAFEBOX", "records": [
        {"template": "account", "name": "In second", "site": "", "site": "", "password": "b"}]},
      "not a box",
      {"name": "Inner", "type": "SAFEBOX_GROUP", "safeboxes": [
        {"name": "Deep", "type": "SAFEBOX", "records": [
          {"template": "account", "name": "Deep account", "site": "", "site": "", "password": "d"}]}]}
     ]},
    {"name": "Dup", "type": "SAFEBOX", "records": [
      {"template": "account", "name": "Top first", "site": "", "site": "", "password": "1"}]},
    {"name": "Dup", "type": "SAFEBOX", "records": [
      {"template": "account", "name": "Top second", "site": "", "site": "", "password": "2"}]},
    {"name": "Empty", "type": "SAFEBOX", "records": []},
    "junk"
  ]
}
JSON
}

WITH_FILES=1 pack plain < <(all_kinds)
WITH_FILES=1 pack utf8-password -P "$password" < <(all_kinds)
WITH_FILES=1 pack ansi-password -P "$password_1250" < <(all_kinds)

# Broken archives and documents.
pack bad-json <<<'{"product": "Vaultik", "safeboxes": [ {"name": "A", "records": [ }'
printf '{"product": "Vaultik", "safeboxes": [{"name": "Bad \xff\xfe", "records": []}]}' | pack bad-utf8
pack no-product <<<'{"safeboxes": [{"name": "A", "records": []}]}'
pack no-template <<<'{"product": "Vaultik", "safeboxes": [{"name": "A", "records": [{"name": "x"}]}]}'
pack no-content <<<'{"product": "Vaultik", "safeboxes": [{"name": "A", "description": "neither"}]}'
{
    printf '{"product": "Vaultik", "safeboxes": ['
    for i in $(seq 1 40); do printf '{"name": "G%d", "safeboxes": [' "$i"; done
    printf '{"name": "Bottom", "records": []}'
    for i in $(seq 1 40); do printf ']}'; done
    printf ']}'
} | pack too-deep

# No export document at all.
rm -rf "$work/no-export" && mkdir -p "$work/no-export"
printf 'readme\n' >"$work/no-export/readme.txt"
rm -f "$here/no-export.ivlx"
(cd "$work/no-export" && zip -q -X "$here/no-export.ivlx" readme.txt)

# Not an archive, and an archive whose data is damaged in the middle of the
# document (its directory is intact).
printf 'This is not a zip archive.\n' >"$here/not-a-zip.ivlx"
# An entry whose directory names an encryption and a compression method nobody knows
# (found by fuzzing: the ZIP library leaked when asked to open it).
base64 -d >"$here/unknown-method.ivlx" <<'ZIP'
UEsDBBQAAAAIAGRwZVgNSiGPSQAAAE8AAAAKAAAAZXhwb3J0LnZseKtWKijKTylNLlGyUlAKSyzNKcnMVtJRUCpOTEtNyq9ILQaKR1cr5SXmpoJUNoLkUlKLk4syC0oy8/NAYnmpmSUZqUVKtbG1XABQSwEC2fzr////9/9kcGVYDUohj0kAAABPPwAACgAAAAAAAAABAAAAXIEAAAAAZXhwb3J0LnZseFBLBQYAAAAAAQABADgAAABxAAAAAAA=
ZIP
cp "$here/plain.ivlx" "$here/damaged.ivlx"
printf '\x00\x00\x00\x00\x00\x00\x00\x00' | dd of="$here/damaged.ivlx" bs=1 seek=400 conv=notrunc status=none
