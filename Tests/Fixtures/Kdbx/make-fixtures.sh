#!/usr/bin/env bash
# Makes the KDBX fixtures and their reference exports with real tools. Run by hand;
# the tests only read what it leaves here.
#
# Needs: keepassxc-cli (Debian keepassxc), python3-pykeepass and python3-cryptography (Debian),
# node and npm (kdbxweb and hash-wasm from the npm registry, installed into a temporary folder).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

PASSWORD='fixture-Pässword'
kxc=keepassxc-cli

rm -f "$here"/*.kdbx "$here"/*.xml "$here"/*.key "$here"/*.keyx
rm -rf "$here"/*.attachments

# kdbxweb: KDBX 3.1, 4.0 and 4.1 with chosen ciphers, KDFs and compression.
(cd "$work" && npm init -y >/dev/null && npm install --silent kdbxweb@2.1.1 hash-wasm@4 >/dev/null)
NODE_PATH="$work/node_modules" node "$here/make-kdbxweb.js" "$here" "$work"

# pykeepass: Twofish, and inner streams kdbxweb does not choose.
/usr/bin/python3 "$here/make-pykeepass.py" "$here" "$work"

# keepassxc-cli: its own default format (KDBX 3.1 with AES-KDF), attachments, and composite keys with key files.
head -c 32 /dev/urandom > "$here/raw32.key"
head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n' > "$here/hex64.key"
head -c 300 /dev/urandom > "$here/any-file.key"
cat > "$here/xml-v1.key" <<KEY
<?xml version="1.0" encoding="utf-8"?>
<KeyFile>
	<Meta>
		<Version>1.00</Version>
	</Meta>
	<Key>
		<Data>$(head -c 32 /dev/urandom | base64)</Data>
	</Key>
</KeyFile>
KEY

# create <db> <password or empty> [key file]: an empty password makes a key-file-only database.
create() {
    local db=$1 pw=$2 key=${3:-}
    local args=(-q -t 100)
    [ -n "$key" ] && args+=(--set-key-file "$key")
    if [ -n "$pw" ]; then
        printf '%s\n%s\n' "$pw" "$pw" | $kxc db-create "${args[@]}" -p "$db"
    else
        $kxc db-create "${args[@]}" "$db"
    fi
}

# run <db> <password or empty> <key file or empty> <command> <args...>
run() {
    local db=$1 pw=$2 key=$3 cmd=$4
    shift 4
    local args=(-q)
    [ -n "$key" ] && args+=(-k "$key")
    if [ -n "$pw" ]; then
        printf '%s\n' "$pw" | $kxc "$cmd" "${args[@]}" "$db" "$@"
    else
        $kxc "$cmd" "${args[@]}" --no-password "$db" "$@"
    fi
}

db="$here/kxc-kdbx31-default.kdbx"
create "$db" "$PASSWORD"
run "$db" "$PASSWORD" "" mkdir Internet
run "$db" "$PASSWORD" "" mkdir Internet/Shops
run "$db" "$PASSWORD" "" add -u bob --url https://shop.example.com --notes $'Line 1\nLine 2 & <tag>' Internet/Shops/Shop
run "$db" "$PASSWORD" "" add -u root Server
printf 'report body\n' > "$work/report.txt"
run "$db" "$PASSWORD" "" attachment-import Server report.txt "$work/report.txt"
run "$db" "$PASSWORD" "" attachment-import Server id_rsa.key "$here/any-file.key"

create "$here/kxc-keyfile-xml2.kdbx" "$PASSWORD" "$here/xml-v2.keyx"
create "$here/kxc-keyfile-xml1-only.kdbx" "" "$here/xml-v1.key"
create "$here/kxc-keyfile-raw32.kdbx" "$PASSWORD" "$here/raw32.key"
create "$here/kxc-keyfile-hex64-only.kdbx" "" "$here/hex64.key"
create "$here/kxc-keyfile-hashed.kdbx" "$PASSWORD" "$here/any-file.key"
chmod 644 "$here"/*.keyx "$here"/*.kdbx
for key in xml2:xml-v2.keyx xml1-only:xml-v1.key raw32:raw32.key hex64-only:hex64.key hashed:any-file.key; do
    name=${key%%:*} file=$here/${key#*:} pw=$PASSWORD
    [[ $name == *-only ]] && pw=
    run "$here/kxc-keyfile-$name.kdbx" "$pw" "$file" add -u "user-$name" "Entry $name"
done

# Reference exports: the XML of keepassxc-cli, and the attachments one by one, since its
# XML leaves the contents of KDBX 4 attachments out.
for db in "$here"/*.kdbx; do
    name=$(basename "$db" .kdbx)
    pw=$PASSWORD key=
    case $name in
    kdbx40-empty-password) pw=$'\n' ;;
    kxc-keyfile-xml2) key=$here/xml-v2.keyx ;;
    kxc-keyfile-xml1-only) key=$here/xml-v1.key pw= ;;
    kxc-keyfile-raw32) key=$here/raw32.key ;;
    kxc-keyfile-hex64-only) key=$here/hex64.key pw= ;;
    kxc-keyfile-hashed) key=$here/any-file.key ;;
    esac
    run "$db" "$pw" "$key" export --format xml > "$here/$name.xml"
done
export_attachment() {
    local name=$1 entry=$2 attachment=$3 pw=$PASSWORD dir
    [ "$name" = kdbx40-empty-password ] && pw=$'\n'
    dir="$here/$name.attachments/$(basename "$entry")"
    mkdir -p "$dir"
    run "$here/$name.kdbx" "$pw" "" attachment-export "$entry" "$attachment" "$dir/$attachment" >/dev/null
}
for name in kdbx31-aes-aeskdf-salsa20-gzip kdbx31-aes-aeskdf-salsa20-none kdbx40-aes-aeskdf-none \
    kdbx40-chacha20-argon2id-gzip kdbx41-aes-argon2d-gzip kdbx40-twofish-argon2d-salsa20-gzip \
    kdbx40-empty-password; do
    export_attachment "$name" Bank/Cards/Files notes.txt
    export_attachment "$name" Bank/Cards/Files server.pem
done
export_attachment kxc-kdbx31-default Server report.txt
export_attachment kxc-kdbx31-default Server id_rsa.key
# KDBX 2.x: 3.1 files re-headed (the tools here write 3.1 and later only); the 3.1 file's
# reference export stays the reference.
/usr/bin/python3 "$here/make-kdbx2.py" "$here"
echo "Fixtures written to $here"
