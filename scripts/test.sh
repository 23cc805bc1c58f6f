#!/usr/bin/env bash
# Builds everything and runs every test: the core's GoogleTest suite, short
# libFuzzer runs, the JS unit tests in Node, and the browser and desktop
# tests (headless Chromium, and the shell under Xvfb). Ends with one line:
# "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.."
export NODE_PATH=/usr/share/nodejs

bash scripts/setup.sh || exit 1
# The S3 server the sync tests run against builds from source once (minutes
# on a fresh machine): beside the other builds, done before the tests need it.
mkdir -p build/logs
bash scripts/seaweedfs.sh >build/logs/seaweedfs.log 2>&1 &
seaweedfs=$!
bash scripts/build.sh || { echo "build: failed"; echo "0 passed, 1 failed"; exit 1; }

passed=0
failed=0

# C++: GoogleTest through CTest.
ctest --test-dir build/native --output-on-failure -j2 2>&1 | tee build/logs/ctest.log
total=$(grep -oP 'tests failed out of \K[0-9]+' build/logs/ctest.log | tail -1)
bad=$(grep -oP '[0-9]+(?= tests failed out of)' build/logs/ctest.log | tail -1)
if [ -z "$total" ]; then failed=$((failed + 1)); else passed=$((passed + total - bad)); failed=$((failed + bad)); fi

# Fuzzers: each *_fuzz.cc runs for a few seconds from its seed corpus.
if find core -name '*_fuzz.cc' | grep -q .; then
  cmake -S . -B build/fuzz -G Ninja -DTOVANEL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null &&
    cmake --build build/fuzz >build/logs/fuzz-build.log 2>&1 || { cat build/logs/fuzz-build.log; failed=$((failed + 1)); }
  for src in $(find core -name '*_fuzz.cc' | sort); do
    name=$(basename "$src" .cc)
    corpus="$(dirname "$src")/testdata/$name"
    work=$(mktemp -d)
    [ -d "$corpus" ] && cp -r "$corpus/." "$work/"
    if build/fuzz/core/"$name" -max_total_time="${FUZZ_SECONDS:-15}" -rss_limit_mb=2048 "$work" >build/logs/"$name".log 2>&1; then
      echo "fuzz $name: passed"; passed=$((passed + 1))
    else
      tail -40 build/logs/"$name".log; echo "fuzz $name: failed"; failed=$((failed + 1))
    fi
    rm -rf "$work"
  done
fi

# JS: unit tests beside the modules, browser tests and desktop tests, all
# through Node's test runner; under Xvfb where there is no display.
if ! wait "$seaweedfs"; then
  tail -20 build/logs/seaweedfs.log; echo "seaweedfs: build failed"; failed=$((failed + 1))
fi
mapfile -t files < <(find frontend scripts service shell tools -name '*.test.js' -not -path '*/node_modules/*' -not -path '*/vendor/*' | sort)
run=(node --test --test-reporter=spec --test-concurrency=1 --test-timeout=300000 "${files[@]}")
if [ -z "${DISPLAY:-}" ]; then run=(xvfb-run -a -s "-screen 0 1440x900x24" "${run[@]}"); fi
"${run[@]}" 2>&1 | tee build/logs/node.log
status=${PIPESTATUS[0]}
np=$(grep -oP '^ℹ pass \K[0-9]+' build/logs/node.log | tail -1)
nf=$(grep -oP '^ℹ fail \K[0-9]+' build/logs/node.log | tail -1)
# A test cut short (its file timed out or died) failed too.
nc=$(grep -oP '^ℹ cancelled \K[0-9]+' build/logs/node.log | tail -1)
if [ -z "$np" ]; then failed=$((failed + 1)); else passed=$((passed + np)); failed=$((failed + nf + ${nc:-0})); fi
# A run that failed names at least one failure, whatever it counted.
if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then echo "node: the test run failed"; failed=1; fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
