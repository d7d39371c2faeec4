#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time. Fails on any crash, hang,
# sanitizer report or out-of-memory; the input that caused it is kept under fuzz-findings/.
#   KORVANEL_FUZZ_SECONDS   time per target (60)
#   KORVANEL_FUZZ_BUILD     build folder (build-fuzz beside the sources)
#   KORVANEL_FUZZ_TARGETS   names to run, separated by spaces (all)
set -euo pipefail
source "$(dirname "$0")/common.sh"

seconds="${KORVANEL_FUZZ_SECONDS:-60}"
dir="${KORVANEL_FUZZ_BUILD:-$KORVANEL_ROOT/build-fuzz}"
corpus="${KORVANEL_CORPUS_DIR:-$KORVANEL_ROOT/../shared/corpus}"

CC=clang CXX=clang++ cmake -S "$KORVANEL_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKORVANEL_FUZZ=ON -DKORVANEL_BUILD_TESTS=OFF -DKORVANEL_BENCH=OFF >/dev/null
cmake --build "$dir" --target fuzzers --parallel "$(nproc)"

# Seeds are made afresh; what the fuzzers add to their own corpus is kept between runs.
rm -rf "$dir/fuzz-seeds"
"$dir/fuzz/fuzz_seeds" "$dir/fuzz-seeds"

# The shared pictures, read in place, where they exist.
extra_seeds() {
    [ -d "$corpus" ] || return 0
    case "$1" in
        fuzz_picture) echo "$corpus" ;;
        fuzz_picture_bmp) [ -d "$corpus/bmp" ] && echo "$corpus/bmp" ;;
        fuzz_picture_icon) [ -d "$corpus/ico" ] && echo "$corpus/ico" ;;
        fuzz_picture_wmf | fuzz_metafile | fuzz_wmf) [ -d "$corpus/wmf" ] && echo "$corpus/wmf" ;;
    esac
    return 0
}

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}abort_on_error=0:handle_abort=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$KORVANEL_ROOT/fuzz/lsan.supp"
if [ -n "${KORVANEL_FUZZ_TARGETS:-}" ]; then
    read -r -a targets <<<"$KORVANEL_FUZZ_TARGETS"
else
    mapfile -t targets < <(grep -v '^$' "$dir/fuzz-targets.txt")
fi
failed=()
summary="$dir/fuzz-summary.txt"
: >"$summary"
for target in "${targets[@]}"; do
    seeds="$dir/fuzz-seeds/${target#fuzz_}"
    [ "$target" = fuzz_wmf ] && seeds="$dir/fuzz-seeds/metafile"
    work="$dir/fuzz-corpus/$target"
    findings="$dir/fuzz-findings/$target"
    log="$dir/fuzz-logs/$target.log"
    mkdir -p "$work" "$findings" "$(dirname "$log")"
    mapfile -t more < <(extra_seeds "$target")
    echo "== $target: ${seconds}s"
    status=0
    "$dir/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=3072 -timeout=10 -max_len=65536 \
        -print_final_stats=1 -artifact_prefix="$findings/" "$work" "$seeds" "${more[@]}" >"$log" 2>&1 || status=$?
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
    # A report that did not stop the run still fails it.
    if [ "$status" -eq 0 ] && grep -qE 'runtime error:|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|SUMMARY: ' "$log"; then
        status=1
    fi
    printf '%-20s %12s executions  %s\n' "$target" "${runs:-?}" "$([ "$status" -eq 0 ] && echo ok || echo "FAILED ($status)")" | tee -a "$summary"
    if [ "$status" -ne 0 ]; then
        failed+=("$target")
        grep -E -A30 'ERROR:|runtime error:|==[0-9]+==' "$log" | head -60 || true
        ls "$findings" || true
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing found problems in: ${failed[*]} (logs in $dir/fuzz-logs, inputs in $dir/fuzz-findings)" >&2
    exit 1
fi
echo "fuzzing: no findings"
