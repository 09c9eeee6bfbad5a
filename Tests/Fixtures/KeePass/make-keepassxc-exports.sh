#!/usr/bin/env bash
# Makes the XML exports of this folder with keepassxc-cli (Debian package keepassxc):
#   keepassxc-export.xml  top group with an entry, a sub-group, and a recycle bin holding
#                         a deleted entry
#   keepassxc-top-only.xml  top group with entries and no sub-groups (the client's default
#                         layout for a fresh database)
# The databases live in a temporary folder only; the master password is "fixture".
set -euo pipefail
cd "$(dirname "$0")"
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT


make_db() {
    printf 'fixture\nfixture\n' | keepassxc-cli db-create -q -p -t 100 "$1" >/dev/null 2>&1
}

db=$work/export.kdbx
make_db "$db"
printf 'fixture\n' | keepassxc-cli mkdir -q "$db" Web
printf 'fixture\nmail-secret\n' | keepassxc-cli add -q -u alice --url https://mail.example -p \
    --notes "first line" "$db" Web/Mail
printf 'fixture\ntop-secret\n' | keepassxc-cli add -q -u root -p "$db" Router
printf 'fixture\n' | keepassxc-cli add -q -u bob "$db" Web/Old
printf 'fixture\n' | keepassxc-cli rm -q "$db" Web/Old
printf 'fixture\n' | keepassxc-cli export -q --format xml "$db" >keepassxc-export.xml

db=$work/top-only.kdbx
make_db "$db"
printf 'fixture\none\n' | keepassxc-cli add -q -u u1 -p "$db" First
printf 'fixture\ntwo\n' | keepassxc-cli add -q -u u2 -p "$db" Second
printf 'fixture\n' | keepassxc-cli export -q --format xml "$db" >keepassxc-top-only.xml
