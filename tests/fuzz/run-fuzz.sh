#!/usr/bin/env bash
# Builds the agent's fuzz targets with clang and libFuzzer, or runs one of them for a bounded
# time on its committed seeds. Fails when the build fails or the fuzzer reports a finding.
# Usage: run-fuzz.sh build OUTPUT_FOLDER
#        run-fuzz.sh run OUTPUT_FOLDER TARGET [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
mode=$1
out=$(mkdir -p "$2" && cd "$2" && pwd)
build=$out/clang-build

case $mode in
build)
    # Every library the targets link is instrumented for coverage and the sanitizers; warnings
    # belong to the main builds, so they do not stop this one.
    flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DPELLAX_WERROR=OFF -DPELLAX_FUZZ_TARGETS=ON >"$out/clang-configure.log"
    cmake --build "$build" --target pellax_fuzz_targets
    ;;
run)
    target=$3
    seconds=${4:-60}
    fuzzer=$build/bin/$target
    [[ -x $fuzzer ]] || { echo "$fuzzer is not built (run-fuzz.sh build first)" >&2; exit 1; }
    work=$out/$target
    rm -rf "$work/scratch"
    mkdir -p "$work/corpus" "$work/findings" "$work/scratch"
    # The target keeps its files under the scratch folder, its working folder. New inputs go
    # to the build's own corpus; the committed seeds are only read.
    cd "$work/scratch"
    "$fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=8192 \
        -print_final_stats=1 -artifact_prefix="$work/findings/" "$work/corpus" "$here/corpus/$target"
    ;;
*)
    echo "usage: $0 build OUTPUT_FOLDER | run OUTPUT_FOLDER TARGET [SECONDS]" >&2
    exit 2
    ;;
esac
