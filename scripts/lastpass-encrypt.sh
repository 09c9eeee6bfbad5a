#!/usr/bin/env bash
# Encrypts a plain LastPass CSV export the way LastPass writes a pass-phrase
# protected one: "!" + Base64 vector + "|" + Base64 AES-256-CBC cipher text, the
# key made with PBKDF2-HMAC-SHA256 over the pass phrase and the salt
# "encryptedExport". Used for test fixtures and the demo sample.
#
#   LASTPASS_PASSPHRASE=... scripts/lastpass-encrypt.sh PLAIN OUT [ITERATIONS] [WRAP]
#
# ITERATIONS defaults to 100100. WRAP=wrap breaks the cipher text into lines of
# 64 characters. When LASTPASS_WRONG_PASSPHRASE is set, vectors are drawn until
# that pass phrase fails the padding check, so a test can count on it failing.
set -euo pipefail
plain=$1
out=$2
iterations=${3:-100100}
wrap=${4:-}
: "${LASTPASS_PASSPHRASE:?set LASTPASS_PASSPHRASE}"

# openssl enc's own -pbkdf2 takes salts of 8 bytes only, so the key is made apart.
derive() {
    openssl kdf -keylen 32 -kdfopt digest:SHA256 -kdfopt "pass:$1" -kdfopt salt:encryptedExport \
        -kdfopt "iter:$iterations" PBKDF2 | tr -d ':\n'
}

key=$(derive "$LASTPASS_PASSPHRASE")
wrong_key=
if [ -n "${LASTPASS_WRONG_PASSPHRASE:-}" ]; then
    wrong_key=$(derive "$LASTPASS_WRONG_PASSPHRASE")
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
while :; do
    openssl rand -out "$work/iv" 16
    iv=$(od -An -tx1 "$work/iv" | tr -d ' \n')
    openssl enc -aes-256-cbc -K "$key" -iv "$iv" -in "$plain" -out "$work/cipher"
    if [ -z "$wrong_key" ] ||
        ! openssl enc -d -aes-256-cbc -K "$wrong_key" -iv "$iv" -in "$work/cipher" -out /dev/null 2>/dev/null; then
        break
    fi
done

{
    printf '!%s|' "$(base64 -w0 "$work/iv")"
    if [ "$wrap" = wrap ]; then
        base64 -w64 "$work/cipher"
    else
        base64 -w0 "$work/cipher"
    fi
} > "$out"
