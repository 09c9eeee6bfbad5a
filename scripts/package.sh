#!/usr/bin/env bash
# Builds the Debian package and checks it as a user would meet it: lintian finds no
# error, the desktop entry and AppStream metadata validate, the package holds exactly
# the expected files with no RPATH/RUNPATH, its computed dependencies name every library
# the programs load and install on Debian 12, and the unpacked programs work on their
# own: vlx-import --help, a headless import into the unpacked vaultik-sim, and the
# window under a virtual display, which takes over the file of a second start.
#
#   bash scripts/package.sh                   Release build in build-deb, then the checks
#   bash scripts/package.sh --build-dir DIR   package an existing build instead
#   bash scripts/package.sh --deb FILE        check a package made before
#   bash scripts/package.sh --chroot          also install it with apt into a fresh
#                                             Debian 12 (debootstrap) and run the programs
#                                             there (needs root and the Debian archive)
#
# Without --chroot nothing needs root: the package is unpacked with dpkg-deb -x.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$(pwd)

build=""
chroot_check=0
deb=""
while [ $# -gt 0 ]; do
    case "$1" in
    --build-dir) build=$2; shift 2 ;;
    --deb) deb=$(realpath "$2"); shift 2 ;;
    --chroot) chroot_check=1; shift ;;
    *) echo "usage: $0 [--build-dir DIR | --deb FILE] [--chroot]" >&2; exit 2 ;;
    esac
done

bash scripts/install-deps.sh

if [ -z "$build" ] && [ -z "$deb" ]; then
    build=build-deb
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
        -DVLX_BUILD_TESTS=OFF -DVLX_BUILD_BENCH=OFF "${launcher[@]}"
    cmake --build "$build"
fi
[ -n "$build" ] && build=$(cd "$build" && pwd)

work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAILED: $*" >&2; exit 1; }
step() { echo "== $*"; }

if [ -z "$deb" ]; then
    step "package"
    rm -rf "$build/package"
    (cd "$build" && cpack --config CPackConfig.cmake >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
    deb=$(ls "$build"/package/vlximporter_*.deb)
fi
echo "$deb"

step "lintian"
lintian_ok=1
lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || lintian_ok=0
grep -v '^running with root privileges' "$work/lintian.log" || true
[ "$lintian_ok" = 1 ] || fail "lintian reports errors"

root="$work/root"
dpkg-deb -x "$deb" "$root"
app_id=com.oxa.VlxImporter

step "desktop entry and AppStream metadata"
desktop-file-validate "$root/usr/share/applications/$app_id.desktop"
grep -q '^Exec=VlxImporter %f$' "$root/usr/share/applications/$app_id.desktop" || fail "Exec takes no file"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml"
version=$(dpkg-deb -f "$deb" Version)
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/$app_id.metainfo.xml" ||
    fail "the metadata's release is not $version"

step "file list"
expected="$work/expected"
{
    printf '%s\n' usr/bin/VlxImporter usr/bin/vlx-import usr/bin/vaultik-sim \
        usr/lib/vlximporter/libkdbx.so usr/lib/vlximporter/libkeepass1.so \
        usr/share/applications/$app_id.desktop \
        usr/share/icons/hicolor/scalable/apps/$app_id.svg \
        usr/share/metainfo/$app_id.metainfo.xml \
        usr/share/mime/packages/$app_id.xml \
        usr/share/man/man1/VlxImporter.1.gz usr/share/man/man1/vlx-import.1.gz \
        usr/share/man/man1/vaultik-sim.1.gz \
        usr/share/doc/vlximporter/changelog.gz usr/share/doc/vlximporter/copyright \
        usr/share/vlximporter/vaultik-sim/demo.json
    for map in Source/Import/Sources/CsvMaps/*; do echo "usr/share/vlximporter/CsvMaps/${map##*/}"; done
} | sort >"$expected"
(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$work/actual"
diff -u "$expected" "$work/actual" || fail "the package's files differ from the expected list"

step "no RPATH or RUNPATH, nothing from the build tree"
elves=("$root"/usr/bin/* "$root"/usr/lib/vlximporter/*)
for f in "${elves[@]}"; do
    paths=$(readelf -d "$f" | grep -E 'RPATH|RUNPATH' || true)
    [ -z "$paths" ] || fail "$f has $paths"
    # Source file names of the build folder may appear (assertions); its output folder may not.
    if [ -n "$build" ] && strings "$f" | grep -F "$build/bin" >/dev/null; then
        fail "$f names the build output $build/bin"
    fi
done

# The package that holds a library file, under any of its names (symbolic links, and
# /lib and /usr/lib being one folder).
owner_of() {
    local real candidate
    real=$(readlink -f "$1")
    for candidate in "$1" "$real" "${1#/usr}" "/usr$1" "${real#/usr}" "/usr$real"; do
        dpkg -S "$candidate" 2>/dev/null | head -1 | cut -d: -f1 | grep . && return 0
    done
    return 0
}

step "dependencies"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# The package names of the field, alternatives included.
tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//' | awk 'NF {print $1}' | sort -u >"$work/depends"
declare -A checked=()
for f in "${elves[@]}"; do
    ldd "$f" >"$work/ldd" 2>&1 || fail "ldd $f"
    if grep -q 'not found' "$work/ldd"; then cat "$work/ldd"; fail "$f needs a library that is not there"; fi
    # Every library a program names itself comes from a package the control file names
    # (the libraries those load are their packages' business).
    for needed in $(readelf -d "$f" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        lib=$(awk -v n="$needed" '$1 == n && $2 == "=>" {print $3}' "$work/ldd")
        [ -n "$lib" ] || continue # the dynamic loader itself
        [ -n "${checked[$lib]:-}" ] && continue
        checked[$lib]=1
        owner=$(owner_of "$lib")
        [ -n "$owner" ] || fail "no package owns $lib (needed by ${f##*/})"
        grep -qxF "$owner" "$work/depends" || fail "${f##*/} needs $lib of $owner, which Depends does not name"
    done
done
# The dependencies can be met from the Debian archive (whose package lists a fresh
# machine may not have yet).
if ! compgen -G '/var/lib/apt/lists/*_Packages' >/dev/null && [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq
fi
apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "apt cannot install the package's dependencies"; }

step "manual pages name every option"
# Each program's options as it prints them, against its page's roff text.
man_options() {
    local page=$1
    shift
    zcat "$root/usr/share/man/man1/$page.1.gz" | sed 's/\\-/-/g' >"$work/$page.man"
    "$@" 2>&1 | grep -oE '(^|[] [,])--[a-z0-9-]+' | sed 's/^[] [,]//' | sort -u >"$work/$page.options" || true
    [ -s "$work/$page.options" ] || fail "$page printed no options"
    while read -r option; do
        [ "$option" = --no-such-option ] && continue
        grep -qF -- "$option" "$work/$page.man" || fail "$page.1 lacks $option"
    done <"$work/$page.options"
}
man_options vlx-import "$root/usr/bin/vlx-import" --help
man_options vaultik-sim "$root/usr/bin/vaultik-sim" --no-such-option
for page in "$root"/usr/share/man/man1/*.gz; do
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null | grep . && fail "$page has roff warnings"
done

# The programs themselves, started by $run (nothing, or chroot DIR) from $prefix; $inside
# is a folder as the programs see it, $outside the same folder as this script sees it.
run_programs() {
    local run=$1 prefix=$2 inside=$3 outside=$4 where=$5
    mkdir -p "$outside"
    cp scripts/demo/demo.kdbx "$outside/"
    step "vlx-import --help ($where)"
    $run "$prefix/usr/bin/vlx-import" --help >"$outside/help.txt" || fail "vlx-import --help"
    grep -q '^Usage: vlx-import' "$outside/help.txt" || fail "vlx-import --help prints no usage"

    step "headless import into vaultik-sim ($where)"
    $run "$prefix/usr/bin/vaultik-sim" --port 0 --config "$prefix/usr/share/vlximporter/vaultik-sim/demo.json" \
        --cert-out "$inside/sim.pem" >"$outside/sim.log" 2>&1 &
    local sim=$!
    pids+=("$sim")
    for _ in $(seq 100); do
        grep -q '^listening on' "$outside/sim.log" && break
        kill -0 "$sim" 2>/dev/null || { cat "$outside/sim.log"; fail "vaultik-sim did not start"; }
        sleep 0.1
    done
    local url fingerprint
    url=$(sed -n 's/^listening on \(https:\/\/[^ ]*\).*/\1/p' "$outside/sim.log")
    [ -n "$url" ] || { cat "$outside/sim.log"; fail "vaultik-sim names no address"; }
    fingerprint=$(openssl x509 -in "$outside/sim.pem" -outform DER | openssl dgst -sha256 -r | cut -d' ' -f1)
    printf 'demo-kdbx\ndemo\ndemo\n' |
        $run "$prefix/usr/bin/vlx-import" --server "$url" --domain SYSTEM --user demo \
            --source-password-stdin --password-stdin --access-code-stdin --trust-fingerprint "$fingerprint" \
            --method generate-boxes "$inside/demo.kdbx" >"$outside/import.log" 2>&1 ||
        { cat "$outside/import.log"; fail "the import into vaultik-sim"; }
    cat "$outside/import.log"
    kill "$sim"
    wait "$sim" 2>/dev/null || true

    step "the ready-made CSV maps are found ($where)"
    printf 'name,url,username,password\nMail,https://mail.example,ann,secret\n' >"$outside/chrome.csv"
    $run "$prefix/usr/bin/vlx-import" --list "$inside/chrome.csv" >"$outside/list.log" 2>&1 ||
        { cat "$outside/list.log"; fail "vlx-import finds no map for a Chrome export"; }
    grep -q '"name":"Mail"' "$outside/list.log" || { cat "$outside/list.log"; fail "the Chrome export's record"; }
}

# The window under a virtual display: it starts and shows itself; a second start with a
# file hands the file over and ends, and the first window opens it (the XML file's
# folder choice appears); a first start with a file opens it too.
check_window() {
    local run=$1 prefix=$2 inside=$3 outside=$4 where=$5
    step "the window under a virtual display ($where)"
    cp scripts/demo/demo.xml "$outside/"
    mkdir -p "$outside/home" "$outside/tmp"
    cat >"$outside/window.sh" <<WINDOW
#!/bin/sh
# Runs inside the virtual display: a home, settings and socket folder of its own.
export HOME="$inside/home" XDG_CONFIG_HOME="$inside/home/.config" TMPDIR="$inside/tmp" QT_QPA_PLATFORM=xcb
seen() { xwininfo -root -tree | grep -q "\"\$1"; }
wait_for() { for _ in \$(seq 150); do seen "\$1" && return 0; sleep 0.2; done; xwininfo -root -tree; return 1; }
"$prefix/usr/bin/VlxImporter" &
first=\$!
wait_for "Vaultik-5 Importer" || { echo "no main window"; exit 1; }
timeout 20 "$prefix/usr/bin/VlxImporter" "$inside/demo.xml" || { echo "the second start did not end"; exit 1; }
kill -0 \$first || { echo "the first copy ended"; exit 1; }
wait_for "Select Root Groups for Import" || { echo "the handed-over file was not opened"; exit 1; }
kill \$first
wait \$first
for _ in \$(seq 50); do seen "Select Root Groups for Import" || break; sleep 0.2; done
# A first start with a file opens it as well.
"$prefix/usr/bin/VlxImporter" "$inside/demo.xml" &
first=\$!
wait_for "Select Root Groups for Import" || { echo "the file of the command line was not opened"; exit 1; }
kill \$first
wait \$first
exit 0
WINDOW
    chmod +x "$outside/window.sh"
    $run xvfb-run -a -s "-screen 0 1280x1024x24" "$inside/window.sh" || fail "the window ($where)"
}

check="$work/check"
run_programs "" "$root" "$check" "$check" "unpacked"
check_window "" "$root" "$check" "$check" "unpacked"

if [ "$chroot_check" = 1 ]; then
    [ "$(id -u)" -eq 0 ] || fail "--chroot needs root"
    command -v debootstrap >/dev/null || {
        export DEBIAN_FRONTEND=noninteractive
        apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
    }
    jail="$work/debian12"
    step "a fresh Debian 12 (debootstrap)"
    debootstrap --variant=minbase bookworm "$jail" http://deb.debian.org/debian >"$work/debootstrap.log" 2>&1 ||
        { tail -20 "$work/debootstrap.log"; fail "debootstrap"; }
    mount -t proc proc "$jail/proc"
    trap 'umount "$jail/proc" 2>/dev/null || true; cleanup' EXIT
    cp "$deb" "$jail/tmp/"
    step "apt installs the package and its dependencies"
    chroot "$jail" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "/tmp/${deb##*/}" xvfb xauth bsdextrautils x11-utils openssl >"$work/chroot-apt.log" 2>&1 ||
        { tail -30 "$work/chroot-apt.log"; fail "apt-get install in the chroot"; }
    run_programs "chroot $jail" "" /tmp/check "$jail/tmp/check" "Debian 12 chroot"
    check_window "chroot $jail" "" /tmp/check "$jail/tmp/check" "Debian 12 chroot"
fi

echo "package checks passed: $deb"
