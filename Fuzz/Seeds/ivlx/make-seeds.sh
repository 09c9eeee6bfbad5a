#!/usr/bin/env bash
# Makes the seeds of fuzz_ivlx that stand for the archive's export.vlx: the
# documents of the iVLX test fixtures and of the demo sample, taken out of their
# archives. Run by hand; needs unzip.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root="$here/../../.."
unzip -p "$root/Tests/Fixtures/IVLX/plain.ivlx" export.vlx >"$here/plain.vlx"
unzip -p -P demo-ivlx "$root/scripts/demo/demo.ivlx" export.vlx >"$here/demo.vlx"
unzip -p "$root/Tests/Fixtures/IVLX/too-deep.ivlx" export.vlx >"$here/too-deep.vlx"
