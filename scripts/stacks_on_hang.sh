#!/usr/bin/env bash
# Runs one test command. A test still running after KELT_HANG_SECONDS
# (540 by default, before ctest's own limit) has the stacks of its
# processes printed, then is ended: a hang says where it waits.
limit="${KELT_HANG_SECONDS:-540}"
"$@" &
test_pid=$!

stacks() {
  local p
  for p in "$1" $(pgrep -P "$1"); do
    echo "---- process $p ($(tr '\0' ' ' < "/proc/$p/cmdline" 2>/dev/null))" >&2
    if command -v gdb > /dev/null; then
      gdb -p "$p" -batch -ex "thread apply all bt" 2>/dev/null | grep -E '^(#|Thread)' >&2
    else
      for t in /proc/"$p"/task/*; do
        echo "thread ${t##*/}: $(cat "$t/wchan" 2>/dev/null) / $(cat "$t/syscall" 2>/dev/null)" >&2
      done
    fi
  done
}

(
  trap 'kill "$nap" 2> /dev/null; exit 0' TERM
  # The nap holds none of the test's output: a nap left behind by a stop
  # that came between its start and its pid would keep a reader of that
  # output (the test listing) waiting for its end.
  sleep "$limit" < /dev/null > /dev/null 2>&1 &
  nap=$!
  wait "$nap"
  echo "== still running after $limit s: the stacks of its processes" >&2
  stacks "$test_pid"
  kill -KILL $(pgrep -P "$test_pid") "$test_pid" 2> /dev/null
) &
watchdog=$!

wait "$test_pid"
status=$?
kill "$watchdog" 2> /dev/null
wait "$watchdog" 2> /dev/null
exit $status
