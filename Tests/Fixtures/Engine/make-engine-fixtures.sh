#!/usr/bin/env bash
# Makes the source database of the engine and vlx-import tests with keepassxc-cli
# (Debian package keepassxc): the layout below is written as KeePass 2 XML, imported
# into engine.kdbx (master password "fixture") and exported again as engine.xml.
#
#   Vault (top group)   Router                       an entry of the top group
#     Mail  (uuid ..A1) Webmail/alice, Webmail/bob    same title, different login
#     Mail  (uuid ..A2) Webmail/carol                 same-named top-level folder
#     Work              VPN                           lies directly in a top-level folder
#       Servers (..B1)  db1 [tags ops, newtag]
#         Linux         root [tag ops], Shared/ann, Shared/ann (same login twice)
#       Servers (..B2)  db2                           same-named second-level folder
#       Work Records    Printer                       a real folder named like the nested one
#     Cards             Visa [tag web]                a protected extra field: secret account
#
# bulk.xml: the top group Bulk with the 200 entries "Entry 001" to "Entry 200" (login
# u001..., password p001...), for the fault tests.
set -euo pipefail
cd "$(dirname "$0")"
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

uuid() { printf '%032x' "$1" | xxd -r -p | base64; }
entry() { # uuid title user password [tags] [extra xml]
    cat <<XML
<Entry><UUID>$(uuid "$1")</UUID><Tags>${5:-}</Tags>
<Times><CreationTime>2024-03-05T14:03:07Z</CreationTime><LastModificationTime>2024-03-06T09:00:00Z</LastModificationTime></Times>
<String><Key>Title</Key><Value>$2</Value></String>
<String><Key>UserName</Key><Value>$3</Value></String>
<String><Key>Password</Key><Value ProtectInMemory="True">$4</Value></String>
<String><Key>URL</Key><Value>https://$3.example</Value></String>
<String><Key>Notes</Key><Value>note of $2</Value></String>${6:-}
</Entry>
XML
}
group() { echo "<Group><UUID>$(uuid "$1")</UUID><Name>$2</Name>"; }

{
    echo '<?xml version="1.0" encoding="UTF-8"?><KeePassFile><Meta><Generator>fixture</Generator></Meta><Root>'
    group 4096 Vault
    entry 1 Router admin pw-router
    group 161 Mail
    entry 2 Webmail alice pw-alice "" 
    entry 3 Webmail bob pw-bob
    echo '</Group>'
    group 162 Mail
    entry 4 Webmail carol pw-carol
    echo '</Group>'
    group 256 Work
    entry 5 VPN vpnuser pw-vpn
    group 177 Servers
    entry 6 db1 dba pw-db1 "ops;newtag"
    group 512 Linux
    entry 7 root root pw-root ops
    entry 8 Shared ann pw-ann1
    entry 9 Shared ann pw-ann2
    echo '</Group></Group>'
    group 178 Servers
    entry 10 db2 dba pw-db2
    echo '</Group>'
    group 768 "Work Records"
    entry 11 Printer lp pw-lp
    echo '</Group></Group>'
    group 1024 Cards
    entry 12 Visa holder pw-visa web \
        '<String><Key>PIN</Key><Value ProtectInMemory="True">1234</Value></String>'
    echo '</Group></Group></Root></KeePassFile>'
} >"$work/source.xml"

rm -f engine.kdbx
printf 'fixture\nfixture\n' | keepassxc-cli import -q -p -t 100 "$work/source.xml" engine.kdbx >/dev/null
printf 'fixture\n' | keepassxc-cli export -q --format xml engine.kdbx >engine.xml

{
    echo '<?xml version="1.0" encoding="UTF-8"?><KeePassFile><Meta><Generator>fixture</Generator></Meta><Root>'
    group 8192 Bulk
    for i in $(seq -w 1 200); do
        entry $((20000 + 10#$i)) "Entry $i" "u$i" "p$i"
    done
    echo '</Group></Root></KeePassFile>'
} >"$work/bulk.xml"
printf 'fixture\nfixture\n' | keepassxc-cli import -q -p -t 100 "$work/bulk.xml" "$work/bulk.kdbx" >/dev/null
printf 'fixture\n' | keepassxc-cli export -q --format xml "$work/bulk.kdbx" >bulk.xml
