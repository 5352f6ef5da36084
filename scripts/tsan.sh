#!/usr/bin/env bash
# tsan.sh [build dir]: the platform's kernel tests and the suites that fork
# beside threads that hold files, built with ThreadSanitizer (clang) and run
# with its deadlock detection on: a lock-order inversion among mutexes (the
# fork rule's among them), a data race, or a forked child's report fails
# the run. Builds only the test programs it runs (default build-tsan/);
# KELT_JOBS caps the compile jobs. Each phase prints its elapsed and CPU
# time.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$here/build-tsan}"
TIMEFORMAT='   %0R s elapsed, CPU %0U s user + %0S s system'
phase() { echo "== $1"; shift; time "$@"; }

# The libraries and programs share clang's runtime library, since a
# library must name what it uses. Each program starts the runtime before
# any library's initialiser runs (some, not built here, allocate there): the
# static runtime's start-up object, linked into the programs.
runtime="$(clang++ -print-file-name=libclang_rt.tsan-x86_64.so)"
link="-fsanitize=thread -shared-libsan -Wl,-rpath,$(dirname "$runtime")"
mkdir -p "$dir"
(cd "$dir" && ar x "$(clang++ -print-file-name=libclang_rt.tsan-x86_64.a)" tsan_preinit.cpp.o)
launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$here")}"
  export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# Line tables are enough for the stack traces and cost far less to build
# than full debug information.
configure() {
  cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
    -DKELT_TESTS=ON -DKELT_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="-fsanitize=thread" -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    -DCMAKE_EXE_LINKER_FLAGS="$link $dir/tsan_preinit.cpp.o" -DCMAKE_SHARED_LINKER_FLAGS="$link" \
    -DCMAKE_MODULE_LINKER_FLAGS="$link" >/dev/null
}
programs=(win_kernel_tests common_tests reportpages_tests)
phase "thread sanitizer configure" configure
phase "thread sanitizer build" cmake --build "$dir" --parallel "${KELT_JOBS:-$(nproc)}" --target "${programs[@]}"

# Every report ends the program that made it (a forked child's too, whose
# parent then sees it fail); second_deadlock_stack shows where each mutex
# of an inversion was taken.
export TSAN_OPTIONS="detect_deadlocks=1:second_deadlock_stack=1:halt_on_error=1:exitcode=66${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
export KELT_BIN_DIR="$dir/bin"
status=0
run() {
  echo "-- $*"
  "$@" || { echo "   failed: $*"; status=1; }
}
suites() {
  run "$dir/bin/win_kernel_tests"
  run "$dir/bin/common_tests" --gtest_filter='WorkFileLocksTest.TwoWritersBesideAThreadMakingWorkFilesKeepTheFileSound'
  run "$dir/bin/reportpages_tests" --gtest_filter='ReportViewer.TheBoxesOfACommandOnThePageShownWaitHoldingNothing'
}
phase "thread sanitizer tests" suites
exit $status
