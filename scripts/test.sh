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
# A new warning fails the run: every tree here is built with warnings as
# errors. A plain configure, as scripts/run.sh's, leaves them warnings, so that
# another compiler version's new ones do not stop a build.
werror="-DCMAKE_COMPILE_WARNING_AS_ERROR=ON"

# ThreadSanitizer maps memory at fixed addresses that a randomised layout can clash with.
norandom=""
if setarch "$(uname -m)" -R true 2>/dev/null; then norandom="setarch $(uname -m) -R"; fi

echo "== Qt-free layers under ThreadSanitizer"
# Optimized a little, as ThreadSanitizer wants: g++ then also warns of what only
# its optimizer sees (a bound it works out, a free after an inlined new), at no
# cost in time on two cores.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -O1" "$werror" \
      -DHMIZEB_GUI=OFF -DHMIZEB_SANITIZE=thread >/dev/null
cmake --build build/tsan -j "$jobs"
(cd build/tsan && $norandom ctest -j "$jobs" --output-on-failure --timeout 300)

if [ -f tests/fuzz/CMakeLists.txt ]; then
  echo "== Fuzz targets (bounded)"
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug "$debug" "$werror" -DCMAKE_CXX_COMPILER=clang++ \
        -DHMIZEB_GUI=OFF -DHMIZEB_TESTS=OFF -DHMIZEB_FUZZ=ON >/dev/null
  cmake --build build/fuzz -j "$jobs"
  # As many targets at once as there are jobs, each for its bounded time; the
  # last lines of each are printed in turn, the whole output of one that failed,
  # and a target that fails fails the run.
  fuzz_out=build/fuzz/fuzz-logs
  rm -rf "$fuzz_out" && mkdir "$fuzz_out"
  find build/fuzz/tests/fuzz -maxdepth 1 -type f -perm -u+x -name 'fuzz_*' -printf '%f\n' | sort |
    xargs -P "$jobs" -I{} sh -c '"build/fuzz/tests/fuzz/$1" -max_total_time="$2" -rss_limit_mb=2048 >"$3/$1.log" 2>&1 ||
                                  touch "$3/$1.failed"' sh {} "${HMIZEB_FUZZ_SECONDS:-20}" "$fuzz_out"
  fuzz_failed=0
  for log in "$fuzz_out"/*.log; do
    name=$(basename "$log" .log)
    echo "-- $name"
    if [ -e "$fuzz_out/$name.failed" ]; then cat "$log"; echo "$name failed"; fuzz_failed=1; else tail -n 3 "$log"; fi
  done
  [ "$fuzz_failed" = 0 ] || exit 1
fi

# clang compiles this tree in a little over half the time g++ takes (the
# ThreadSanitizer tree and the release build stay with g++).
echo "== Whole tree under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug "$debug" "$werror" -DCMAKE_CXX_COMPILER=clang++ \
      -DHMIZEB_SANITIZE=address,undefined -DHMIZEB_BENCH=ON >/dev/null
cmake --build build/test -j "$jobs"
cd build/test && ctest -j "$jobs" --output-on-failure --timeout 300
