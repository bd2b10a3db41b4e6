#!/usr/bin/env bash
# Installs what is missing, builds the test configurations and runs every test:
#  1. the Qt-free layers (text, link, protocol, fake converter) under ThreadSanitizer;
#  2. the fuzz targets for a bounded time (clang, libFuzzer);
#  3. the whole tree under AddressSanitizer and UndefinedBehaviorSanitizer (clang).
# The last lines are ctest's summary of the whole tree; any failure exits non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=${HMIZEB_JOBS:-$(nproc)}
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp

# Line tables are all the sanitizers' reports need; full debug information
# makes these builds about a quarter slower.
debug="-DCMAKE_CXX_FLAGS_DEBUG=-g1"

# ThreadSanitizer maps memory at fixed addresses that a randomised layout can clash with.
norandom=""
if setarch "$(uname -m)" -R true 2>/dev/null; then norandom="setarch $(uname -m) -R"; fi

echo "== Qt-free layers under ThreadSanitizer"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug "$debug" -DHMIZEB_GUI=OFF -DHMIZEB_SANITIZE=thread >/dev/null
cmake --build build/tsan -j "$jobs"
(cd build/tsan && $norandom ctest -j "$jobs" --output-on-failure --timeout 300)

if [ -f tests/fuzz/CMakeLists.txt ]; then
  echo "== Fuzz targets (bounded)"
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug "$debug" -DCMAKE_CXX_COMPILER=clang++ -DHMIZEB_GUI=OFF \
        -DHMIZEB_TESTS=OFF -DHMIZEB_FUZZ=ON >/dev/null
  cmake --build build/fuzz -j "$jobs"
  for f in build/fuzz/tests/fuzz/fuzz_*; do
    [ -x "$f" ] || continue
    echo "-- $(basename "$f")"
    "$f" -max_total_time="${HMIZEB_FUZZ_SECONDS:-20}" -rss_limit_mb=2048 2>&1 | tail -n 3
  done
fi

# clang compiles this tree in a little over half the time g++ takes (the
# ThreadSanitizer tree and the release build stay with g++).
echo "== Whole tree under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug "$debug" -DCMAKE_CXX_COMPILER=clang++ \
      -DHMIZEB_SANITIZE=address,undefined -DHMIZEB_BENCH=ON >/dev/null
cmake --build build/test -j "$jobs"
cd build/test && ctest -j "$jobs" --output-on-failure --timeout 300
