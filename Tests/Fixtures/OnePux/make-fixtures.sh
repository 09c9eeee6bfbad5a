#!/usr/bin/env bash
# Makes the 1PUX archives of the loader tests (and, with --demo, the demo's sample)
# from the export.data JSON kept beside them. Run by hand after changing a JSON
# file; the archives are committed.
#   sample.1pux          sample.json with the files its documents name
#   no-export-data.1pux  only export.attributes
#   bad-json.1pux        export.data cut off in the middle
#   bad-vault.1pux       a vault without a name
#   missing-file.1pux    a document whose file is not in the archive
#   damaged-file.1pux    sample.1pux with a wrong CRC on files/doc1__scan.pdf
#   huge-entry.1pux      export.data that claims to be 2 GiB
#   not-a-zip.1pux       plain text
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
demo=$(cd "$here/../../../scripts/demo" && pwd)

python3 - "$here" "$demo" <<'PY'
import json, struct, sys, zipfile

here, demo = sys.argv[1], sys.argv[2]
ATTRIBUTES = json.dumps({"version": 3, "description": "1Password Unencrypted Export",
                         "createdAt": 1709647387})
SAMPLE_FILES = {"files/doc1__scan.pdf": b"PDF-CONTENT", "files/doc2__client.p12": b"\x30\x82\x01\x02",
                "files/doc3__readme.txt": b"hello"}

def write(path, entries):
    # Fixed times, so that a rerun gives the same bytes.
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in entries.items():
            info = zipfile.ZipInfo(name, date_time=(2024, 3, 5, 14, 3, 6))
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data)

def export(path, data, files=None):
    entries = {"export.attributes": ATTRIBUTES, "export.data": data}
    entries.update(files or {})
    write(path, entries)

def patch(path, name, offset_local, offset_central, value):
    # Rewrites one 32-bit field of the entry in both its local and central header.
    raw = bytearray(open(path, "rb").read())
    with zipfile.ZipFile(path) as archive:
        local = archive.getinfo(name).header_offset
    struct.pack_into("<I", raw, local + offset_local, value)
    central = raw.find(b"PK\x01\x02")
    while central >= 0:
        length = struct.unpack_from("<H", raw, central + 28)[0]
        if raw[central + 46:central + 46 + length] == name.encode():
            struct.pack_into("<I", raw, central + offset_central, value)
        central = raw.find(b"PK\x01\x02", central + 4)
    open(path, "wb").write(bytes(raw))

sample = open(f"{here}/sample.json").read()
export(f"{here}/sample.1pux", sample, SAMPLE_FILES)
write(f"{here}/no-export-data.1pux", {"export.attributes": ATTRIBUTES})
export(f"{here}/bad-json.1pux", sample[: len(sample) // 2])
export(f"{here}/bad-vault.1pux", json.dumps(
    {"accounts": [{"vaults": [{"attrs": {"uuid": "v1", "type": "P"}, "items": []}]}]}))
export(f"{here}/missing-file.1pux", json.dumps({"accounts": [{"vaults": [{
    "attrs": {"uuid": "v1", "name": "Private"},
    "items": [{"uuid": "d1", "categoryUuid": "006", "overview": {"title": "Lost scan"},
               "details": {"documentAttributes": {"fileName": "lost.pdf", "documentId": "doc9",
                                                  "decryptedSize": 3}}}]}]}]}))
export(f"{here}/damaged-file.1pux", sample, SAMPLE_FILES)
patch(f"{here}/damaged-file.1pux", "files/doc1__scan.pdf", 14, 16, 0x12345678)
export(f"{here}/huge-entry.1pux", sample)
patch(f"{here}/huge-entry.1pux", "export.data", 22, 24, 0x80000000)
open(f"{here}/not-a-zip.1pux", "w").write("this is not a zip archive\n")

# The demo's sample: a few items of each kind in two vaults.
export(f"{demo}/demo.1pux", open(f"{demo}/demo-1pux.json").read(),
       {"files/demodoc1__passport.pdf": b"%PDF-1.4 demo passport scan\n",
        "files/demodoc2__vpn-client.pem": b"-----BEGIN CERTIFICATE-----\nMIIBdemo\n-----END CERTIFICATE-----\n"})
PY
echo "made the 1PUX fixtures in $here and $demo/demo.1pux"
