#!/usr/bin/env bash
# Builds the fuzz targets (preset fuzz: clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each of them for a short, bounded time
# on its seed corpus. New inputs go to a temporary directory, never into the
# repository. Prints each target's inputs per second and peak memory, as
# libFuzzer counts them. Skips with a message when clang or its fuzzer runtime
# is missing. XREF_FUZZ_SECONDS sets the time per target (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${XREF_FUZZ_SECONDS:-20}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz smoke: skipped, clang++ is not installed"
    exit 0
fi
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
    >"$work/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$work/probe.cpp" -o "$work/probe" \
    >"$work/probe.log" 2>&1; then
    echo "fuzz smoke: skipped, clang's fuzzer runtime is missing (libclang-rt-14-dev):"
    sed 's/^/    /' "$work/probe.log"
    exit 0
fi

cmake --preset fuzz
cmake --build --preset fuzz

# name, library, maximum input length, dictionary (or none), as listed once
mapfile -t targets < <(grep -E '^[a-z]' fuzz/targets.txt)

failed=0
for entry in "${targets[@]}"; do
    read -r name _ max_len dict <<<"$entry"
    program=build/fuzz/fuzz/fuzz_$name
    mkdir -p "$work/$name/new" "$work/$name/artifacts"
    options=(-max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048
        -print_final_stats=1 -artifact_prefix="$work/$name/artifacts/")
    if [ "$dict" != none ]; then
        options+=(-dict="fuzz/$dict")
    fi
    echo "== fuzz $name for ${seconds}s"
    if "$program" "${options[@]}" "$work/$name/new" "fuzz/corpus/$name" \
        >"$work/$name/log" 2>&1; then
        grep -E '^(Done|#[0-9]+ *DONE)' "$work/$name/log" || tail -n 1 "$work/$name/log"
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name/log")
        rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/$name/log")
        rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$work/$name/log")
        echo "fuzz $name: ${runs:-?} inputs, ${rate:-?} inputs/s, peak RSS ${rss:-?} MB"
    else
        failed=1
        echo "fuzz $name FAILED:"
        tail -n 60 "$work/$name/log"
        for artifact in "$work/$name/artifacts"/*; do
            [ -e "$artifact" ] || continue
            echo "input $(basename "$artifact"), as hex:"
            od -An -tx1 -v "$artifact" | head -n 40
        done
    fi
done

if [ "$failed" -ne 0 ]; then
    echo "fuzz smoke: a target failed"
    exit 1
fi
echo "fuzz smoke: every target ran ${seconds}s without a finding"
