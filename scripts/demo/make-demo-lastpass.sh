#!/usr/bin/env bash
# Makes demo-lastpass.csv, the demo's encrypted LastPass export (pass phrase
# "demo-lastpass", 100100 iterations, the LastPass default), from the plain export
# below with the openssl command. Run by hand after changing it; the result is committed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/plain.csv" <<'CSV'
url,username,password,totp,extra,name,grouping,fav
https://mail.example.com,demo@example.com,Mail-Demo-1,,,Demo mail,Web,1
https://shop.example.com,demo-shopper,Shop-Demo-2,,"Notes:Order history is under My Account",Demo shop,Web,0
https://bank.example.com/login,demo-client,Bank-Demo-3,JBSWY3DPEHPK3PXP,Client number: 1002003,Demo bank,Finance,0
http://sn,,,,"NoteType:Credit Card
Language:en-US
Name on Card:Demo User
Type:Visa
Number:4111111111111111
Security Code:123
Expiration Date:December,2030
Notes:Demo card, not a real one",Demo card,Finance,0
http://sn,,,,"NoteType:Wi-Fi Password
Language:en-US
SSID:demo-net
Password:WiFi-Demo-4
Notes:",Office Wi-Fi,,0
http://sn,,,,Door code of the demo office: 4711,Door code,,0
CSV

LASTPASS_PASSPHRASE='demo-lastpass' "$here/../lastpass-encrypt.sh" "$work/plain.csv" "$here/demo-lastpass.csv" 100100
echo "made $here/demo-lastpass.csv (pass phrase: demo-lastpass)"
