#!/usr/bin/env bash
# Builds the token fuzzer with clang and libFuzzer and runs it for a bounded time on the
# committed seeds. Fails when the fuzzer reports a finding or cannot be built.
# Usage: run-fuzz.sh OUTPUT_FOLDER [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../.." && pwd)
out=$1
seconds=${2:-30}

mkdir -p "$out/corpus" "$out/findings"
fuzzer=$out/fuzz_connection_token
# Qt is built for position-independent code; libFuzzer brings its own main. The key file is
# opened through the platform's open that never waits.
# shellcheck disable=SC2046
clang++ -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$top" $(pkg-config --cflags Qt6Core libcrypto) \
    "$here/FuzzConnectionToken.cpp" "$top"/token/*.cpp "$top"/platform/OpenWithoutWaiting_posix.cpp \
    $(pkg-config --libs Qt6Core libcrypto) -o "$fuzzer"

# New inputs go to the build's own corpus; the committed seeds are only read.
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$out/findings/" "$out/corpus" "$here/corpus"
