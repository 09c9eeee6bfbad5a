#!/usr/bin/env bash
# Builds the libFuzzer targets of Fuzz/ with clang (ASan + UBSan) and runs each
# for a bounded time: scripts/fuzz.sh [seconds-per-target] [target...]
# The corpus of each target starts from its seeds (the test fixtures) and grows
# in $VLX_FUZZ_BUILD_DIR/corpus; crashes, hangs and leaks are written to
# $VLX_FUZZ_BUILD_DIR/findings and fail the script.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
shift || true
build=${VLX_FUZZ_BUILD_DIR:-build-fuzz}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# VLX_FUZZ_SKIP_BUILD=1 runs the targets already built.
if [ -z "${VLX_FUZZ_SKIP_BUILD:-}" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVLX_FUZZ=ON -DVLX_BUILD_TESTS=OFF \
    -DVLX_BUILD_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" >/dev/null
  cmake --build "$build" --target fuzz_all
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions=$PWD/Fuzz/ubsan.supp}
findings="$build/findings"
mkdir -p "$findings"
failed=0
while read -r target seeds; do
  [ -n "$target" ] || continue
  if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$target"; then
    continue
  fi
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  for seed in $seeds; do
    if [ -d "$seed" ]; then
      find "$seed" -maxdepth 1 -type f ! -name '*.sh' ! -name '*.py' ! -name '*.js' -exec cp -n {} "$corpus/" \;
    else
      cp -n "$seed" "$corpus/"
    fi
  done
  echo "== $target: ${seconds} s"
  # -timeout: one input taking longer is a hang; -rss_limit_mb: a memory blow-up.
  if ! "$build/bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$findings/$target-" "$corpus" >"$build/$target.log" 2>&1; then
    echo "!! $target found a problem (log: $build/$target.log)"
    tail -n 40 "$build/$target.log"
    failed=1
  else
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$build/$target.log" | tr '\n' ' '
    echo
  fi
done <"$build/bin/fuzz-targets.txt"
exit $failed
