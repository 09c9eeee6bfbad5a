#!/usr/bin/env bash
# The demo: installs what is missing, builds, starts vaultik-sim with its demo configuration
# on loopback, and opens VlxImporter ready for that server with a sample KeePass database.
# Without a display the same import runs headless with vlx-import and its report is printed.
# Stopping the program (or this script) stops the demo server.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVLX_BUILD_TESTS=OFF -DVLX_BUILD_BENCH=OFF
cmake --build build --target VlxImporter vlx-import vaultik-sim kdbx keepass1

bin="$root/build/bin"
database="$root/scripts/demo/demo.kdbx"
database_password='demo-kdbx'
work=$(mktemp -d)
sim_pid=""
cleanup() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The server picks a free port and says which.
"$bin/vaultik-sim" --host 127.0.0.1 --port 0 --config "$root/Tools/vaultik-sim/demo.json" \
    --cert-out "$work/server.pem" >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
    grep -q '^listening on' "$work/sim.log" && break
    kill -0 "$sim_pid" 2>/dev/null || { cat "$work/sim.log" >&2; exit 1; }
    sleep 0.1
done
url=$(sed -n 's/^listening on \(https:\/\/[^ ]*\).*/\1\//p' "$work/sim.log")
[ -n "$url" ] || { echo "vaultik-sim did not start" >&2; cat "$work/sim.log" >&2; exit 1; }
address=${url#https://}
address=${address%/}
# The demo server's own certificate, trusted for this demo only.
fingerprint=$(openssl x509 -in "$work/server.pem" -outform DER | openssl dgst -sha256 -r | cut -d' ' -f1)

cat <<INFO

  Demo Vaultik server:  $url
  Sign in with:         domain SYSTEM, user demo, password demo, access code demo
  Sample database:      $database
  Its master password:  $database_password

INFO

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display (DISPLAY and WAYLAND_DISPLAY are empty): running the same import headless with vlx-import."
    echo
    printf '%s\n%s\n%s\n' "$database_password" demo demo |
        "$bin/vlx-import" --server "$url" --domain SYSTEM --user demo \
            --source-password-stdin --password-stdin --access-code-stdin \
            --trust-fingerprint "$fingerprint" --method generate-boxes "$database"
    exit $?
fi

# A settings folder of the demo's own: the server's address, the user and the trusted certificate.
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/VlxImporter"
cat >"$XDG_CONFIG_HOME/VlxImporter/VlxImporter.cfg" <<CFG
[Vaultik]
URL=$url
Domain=SYSTEM
Username=demo
Active Page=1

[KeePass]
Kdbx Folder=$root/scripts/demo

[Trusted Certificates]
$address=$fingerprint
CFG
echo "Opening VlxImporter with the sample database: give its master password, then press Import."
"$bin/VlxImporter" "$database"
