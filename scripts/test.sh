#!/usr/bin/env bash
# Every test, in two builds:
#  build/      the plain build the main job makes (gcc, RelWithDebInfo), tests on;
#  build-asan/ one clang build with AddressSanitizer (leaks included) and the
#              undefined-behaviour checks, calls through pointers of the wrong
#              function type among them.
# The benchmarks are built by scripts/bench.sh, not here. Each phase prints
# its elapsed and CPU time. A build that fails stops the run; failing tests
# of the plain build do not stop the sanitizer build's, and the run ends with
# their summary (and fails if either build's tests failed).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
werror=OFF; [ "${CI:-}" = "true" ] && werror=ON
jobs="$(nproc)"
TIMEFORMAT='   %0R s elapsed, CPU %0U s user + %0S s system'
phase() { echo "== $1"; shift; time "$@"; }
tests() { ctest --test-dir "$1" --output-on-failure --parallel "$jobs" --timeout 600; }

phase "plain build" "$here/scripts/build.sh" "$here/build" -DKELT_TESTS=ON -DKELT_BENCH=OFF -DKELT_WERROR=$werror
status=0
phase "plain tests" tests "$here/build" || status=1

# Line tables are enough for the sanitizers' stack traces and cost far less
# to build than full debug information.
phase "sanitizer build" "$here/scripts/build.sh" "$here/build-asan" -DKELT_TESTS=ON -DKELT_BENCH=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKELT_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
echo "== sanitizer tests"
[ $status -eq 0 ] || echo "(the plain build's tests failed: see above)"
tests "$here/build-asan" || status=1
exit $status
