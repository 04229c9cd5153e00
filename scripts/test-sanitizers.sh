#!/usr/bin/env bash
# Builds the program and its tests with AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer
# into build-asan/ and runs the tests there, all but the end-to-end and package ones (extra arguments go
# to ctest). Any memory error, undefined behaviour or leak fails the test that caused it. For whole
# stacks of a leak inside a library built without frame pointers, rerun that test with
# ASAN_OPTIONS=fast_unwind_on_malloc=0.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-asan"
"$top/scripts/install-deps.sh"
start=$(date +%s)
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTROVELLA_SANITIZE=ON -DTROVELLA_BENCH=OFF \
    >/dev/null
# A target that does not build fails the run, but the tests of every other target still run.
status=0
cmake --build "$build" -j"$(nproc)" -- -k || status=$?
built=$(date +%s)

export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$top/tests/faults/lsan-suppressions.txt:print_suppressions=0"
cd "$build"
ctest --output-on-failure -j"$(nproc)" -LE 'e2e|package' "$@" || status=$?
echo "sanitizer build $((built - start)) s, tests $(($(date +%s) - built)) s"
exit $status
