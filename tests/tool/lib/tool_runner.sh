# shellcheck shell=bash
# The sourcing test sets $tool and reads windows, rc, out and err.
# shellcheck disable=SC2034,SC2154
# Sourced by the tool's shell tests after they set $tool: how the tool is run
# and how the test counts. With WINE and WINEPREFIX (the tests' third and
# fourth arguments, passed here), `runner` holds the words that run
# torvane.exe under Wine in that prefix and `windows` is 1; otherwise the tool
# runs by itself. Makes the test's scratch folder $work; natively the tool
# keeps its mutexes in a lock place of the test's own in it.
#
#   source tool_runner.sh WINE WINEPREFIX NAME
#
# NAME names the scratch folder (torvane-NAME.XXXXXX).
runner=()
windows=0
if [ -n "${1:-}" ] && [ -n "${2:-}" ]; then
  windows=1
  runner=(env "WINEPREFIX=$2" WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=" "$1")
fi
command -v python3 > /dev/null || { echo "python3 is needed"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/torvane-$3.XXXXXX")
mkdir -m 700 "$work/locks"
export TORVANE_LOCK_DIR=$work/locks

passed=0
failed=0
pass() { passed=$((passed + 1)); }
fail() {
  failed=$((failed + 1))
  echo "FAIL: $*"
}

# Runs the tool; its output lands in $out, $err and $rc.
run() {
  "${runner[@]}" "$tool" "$@" > "$work/stdout" 2> "$work/stderr" < /dev/null
  rc=$?
  out=$(cat "$work/stdout")
  err=$(cat "$work/stderr")
}
