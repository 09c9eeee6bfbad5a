#!/usr/bin/env bash
# Makes demo.ivlx, a small export file of the server (iVLX) for trying the iVLX
# source: a Safe Box Group with a Safe Box, a top-level Safe Box, and one
# record of every kind, with a file and a certificate. The archive is
# protected with its password by the zip command. Run by hand after changing
# it; the result is committed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
PASSWORD='demo-ivlx'
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

NOTE_ID=5d2c9a10-1b7e-4c55-9f3e-2a6b8c0d1e01
CERT_ID=7a3e5b21-4c8f-4d66-8a4f-3b7c9d1e2f02
mkdir -p "$work/Files"
printf 'Wi-Fi: demo-net\nPrinter: 10.0.0.20\n' >"$work/Files/${NOTE_ID}__office.txt"
printf -- '-----BEGIN CERTIFICATE-----\nZGVtbyBjZXJ0aWZpY2F0ZQ==\n-----END CERTIFICATE-----\n' \
    >"$work/Files/${CERT_ID}__demo-server.pem"
note_size=$(wc -c <"$work/Files/${NOTE_ID}__office.txt")
cert_size=$(wc -c <"$work/Files/${CERT_ID}__demo-server.pem")

cat >"$work/export.vlx" <<JSON
{
  "product": "Vaultik",
  "safeboxes": [
    {"name": "Exported Group", "description": "", "passwordPattern": "", "privateBox": false,
     "type": "SAFEBOX_GROUP",
     "safeboxes": [
      {"name": "Exported Box", "description": "", "passwordPattern": "", "privateBox": false,
       "type": "SAFEBOX",
       "records": [
        {"template": "account", "name": "Team mail", "description": "shared inbox", "tags": "mail",
         "note": "Used by the whole team", "site": "", "site": "https://mail.example.com",
         "password": "team-pass", "passwordRe": "team-pass", "loginName": "team",
         "serverAddress": "mail.example.com", "attributes": {"passwordPattern": ""}},
        {"template": "account-sec", "name": "Build server", "description": "", "tags": "", "note": "",
         "site": "", "sec-note": "Key in the safe\nsecond shelf", "site": "ssh://build.example.com",
         "password": "b-root", "passwordRe": "b-root",
         "attributes": {"passwordPattern": "", "sec-serverAddress": "build.example.com",
                        "sec-loginName": "root", "sec-note": "Key in the safe\r\nsecond shelf"}},
        {"template": "cert", "name": "Demo server certificate", "description": "", "tags": "", "note": "",
         "site": "", "sec-note": "", "fileId": "$CERT_ID", "fileSize": $cert_size,
         "attributes": {"alias": "demo", "file": "demo-server.pem", "filePassword": "", "sec-note": ""}}
       ]}
     ]},
    {"name": "Exported Personal", "description": "", "passwordPattern": "", "privateBox": true,
     "type": "SAFEBOX",
     "records": [
      {"template": "account", "name": "Web shop", "description": "", "tags": "web", "note": "",
       "site": "", "site": "https://shop.example.com/login", "password": "shop-pass",
       "passwordRe": "shop-pass", "loginName": "demo", "serverAddress": "shop.example.com",
       "attributes": {"passwordPattern": ""}},
      {"template": "file", "name": "Office notes", "description": "", "tags": "", "note": "",
       "site": "", "sec-note": "", "attributes": {"file": "office.txt", "sec-note": ""},
       "fileId": "$NOTE_ID", "fileSize": $note_size},
      {"template": "ccard", "name": "Demo card", "description": "", "tags": "bank", "note": "",
       "site": "", "sec-note": "", "attributes": {"number": "4111111111111111",
       "expiration": "2030-12-31", "cvv": "123", "pin": "1234", "sec-note": ""}}
     ]}
  ]
}
JSON
rm -f "$here/demo.ivlx"
(cd "$work" && zip -q -X -D -P "$PASSWORD" "$here/demo.ivlx" export.vlx Files/*)
echo "made $here/demo.ivlx (password: $PASSWORD)"
