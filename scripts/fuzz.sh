#!/usr/bin/env bash
# fuzz.sh [seconds per target] [name filter]: builds every libFuzzer target
# with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and
# runs each for the given time (default 60 s); KELT_JOBS caps the build's
# jobs. Everything it makes lies outside the source tree, under $KELT_FUZZ_DIR (default /tmp/kelt-fuzz):
#   build/               the clang build
#   corpus/<target>/     the growing corpus, seeded from fixture files
#   findings/<target>/   inputs that broke a promise or crashed
# A finding is fixed, then copied into the target's fuzz/regressions/
# folder beside the reader, where the normal test run replays it.
# Each target's rate (executions a second over its whole run, start-up
# included) is printed after it runs and again in a table at the end, where
# a reader target under $KELT_FUZZ_SLOW a second (default 300) is marked;
# a whole-path target shows which reader targets run its readers alone.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
secs="${1:-60}"
filter="${2:-}"
out="${KELT_FUZZ_DIR:-/tmp/kelt-fuzz}"
slow="${KELT_FUZZ_SLOW:-300}"
command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is needed" >&2; exit 1; }
# Shared libraries carry sanitizer code too: they link clang's shared runtime.
rt="$(dirname "$(clang++ -print-file-name=libclang_rt.asan-x86_64.so)")"
link="-fsanitize=address,undefined -shared-libsan -Wl,-rpath,$rt"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  # Paths are hashed relative to the build folder (as build.sh does), so
  # a second checkout whose $KELT_FUZZ_DIR lies at the same place in it
  # (build-fuzz, say) reuses the first one's objects.
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$here")}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
fi
cmake -S "$here" -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
  -DKELT_TESTS=OFF -DKELT_BENCH=OFF -DKELT_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="$link" -DCMAKE_SHARED_LINKER_FLAGS="$link" >/dev/null
mapfile -t targets < <(cmake --build "$out/build" --target help | sed -n 's/^\([a-z0-9_]*_fuzz\):.*/\1/p' | sort -u)
[ -n "$filter" ] && mapfile -t targets < <(printf '%s\n' "${targets[@]}" | grep -- "$filter")
extra=()
for t in "${targets[@]}"; do
  cmake --build "$out/build" --target help | grep -q "^${t}_seeds:" && extra+=("${t}_seeds")
done
cmake --build "$out/build" -j"${KELT_JOBS:-4}" --target "${targets[@]}" $(printf '%s_replay ' "${targets[@]}") "${extra[@]}"
bin="$out/build/bin"
# The shared runtime is loaded by the programs' own library list. Freed
# memory is held back 16 MB deep rather than 256 and new blocks are not
# filled: both cost a short input much of its time (fresh pages to fault in).
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=16:max_malloc_fill_size=0}:verify_asan_link_order=0"
export KELT_BIN_DIR="$bin"
status=0
rates=()
for t in "${targets[@]}"; do
  corpus="$out/corpus/$t" findings="$out/findings/$t"
  mkdir -p "$corpus" "$findings"
  "$bin/${t}_replay" --seeds "$corpus" >/dev/null 2>&1 || true
  [ -x "$bin/${t}_seeds" ] && "$bin/${t}_seeds" "$corpus"
  # The inputs kept beside the target (the folders its replay test runs)
  # start every run too (read only: libFuzzer adds to the first folder alone).
  saved=()
  if [ -f "$out/build/fuzz-inputs/$t.txt" ]; then
    while IFS= read -r d; do
      [ -n "$d" ] && [ -d "$d" ] && saved+=("$d")
    done <"$out/build/fuzz-inputs/$t.txt"
  fi
  echo "== $t for ${secs}s"
  log="$out/$t.log"
  # Leaks are looked for once, as the run ends (LeakSanitizer at exit):
  # libFuzzer's check after each input runs any input that keeps memory
  # (a pooled connection, a cache that grew) again and scans the whole
  # heap, which took most targets most of their time. When the run ends
  # with a leak, the corpus is run again with that check, which keeps the
  # input that leaks among the findings.
  "$bin/$t" -max_total_time="$secs" -max_len=1000000 -rss_limit_mb=4096 -detect_leaks=0 \
    -timeout=20 -artifact_prefix="$findings/" "$corpus" "${saved[@]}" >"$log" 2>&1 || status=1
  tail -n 5 "$log"
  if grep -q "LeakSanitizer: detected memory leaks" "$log"; then
    echo "   a leak: the corpus again, input by input"
    "$bin/$t" -runs=0 -detect_leaks=1 -max_len=1000000 -rss_limit_mb=4096 -timeout=20 \
      -artifact_prefix="$findings/" "$corpus" "${saved[@]}" >"$out/$t.leaks.log" 2>&1 || true
    grep -m1 "^SUMMARY" "$out/$t.leaks.log" | sed 's/^/   /' || true
  fi
  # libFuzzer ends with "Done <runs> runs in <seconds> second(s)".
  per="$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 \2/p' "$log" | awk '{ printf "%.0f %d", $1 / ($2 > 0 ? $2 : 1), $1 }')"
  rate="${per:+${per% *} executions a second (${per#* } runs)}"
  echo "   rate: ${rate:-no finished run (see $log)}"
  # A target that runs a whole path (an installer run, a window made and
  # worked) says so in a "// Whole path: ..." line naming the small targets
  # that run its readers alone; its rate is shown beside theirs.
  src="$(find "$here" -path "$out" -prune -o -path "*/fuzz/$t.cpp" -print -quit)"
  whole=""
  [ -n "$src" ] && whole="$(sed -n 's|^// Whole path: *||p' "$src" | head -n 1)"
  mark=""
  if [ -z "$per" ]; then mark="  <- stopped"
  elif [ -n "$whole" ]; then mark="  whole path: $whole"
  elif [ "${per% *}" -lt "$slow" ]; then mark="  <- under $slow a second"
  fi
  rates+=("$(printf '%-34s %8s %10s%s' "$t" "${per% *}" "${per#* }" "$mark")")
  ls -1 "$findings" | sed "s|^|   finding: $findings/|"
done
echo "== executions a second (${secs}s a target)"
printf '%-34s %8s %10s\n' "target" "a second" "runs"
printf '%s\n' "${rates[@]}"
exit $status
