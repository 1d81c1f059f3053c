# shellcheck shell=bash
# What the project's scripts share: where the build folders go, messages,
# the parallelism, the CMake generator, configuring and building a build
# folder, and running a command in a clean environment. Sourced by the
# scripts of scripts/; defines variables and functions only.
#
#   root_dir     the source tree
#   build_root   the folder of the build folders: TORVANE_BUILD_DIR, or build
#                in the source tree
#   jobs         how many jobs the scripts run at once: TORVANE_JOBS, or the
#                number of processors
#   generator    the CMake generator of every build folder the scripts make:
#                Ninja where it is installed, otherwise Unix Makefiles
#
#   say TEXT...                  prints "==> TEXT"
#   problem TEXT...              says "FAILED: TEXT" and adds it to problems
#   torvane_configure DIR [CMAKE ARGUMENTS...]
#   torvane_build DIR [TARGET...]
#                                configure and build one build folder
#   torvane_configure_and_build NAME DIR [CMAKE ARGUMENTS...]
#                                both, saying so; a failure is a problem
#   torvane_clean_env COMMAND... runs COMMAND without the caller's settings
#                                of the library
#   torvane_make_wine_prefix DIR makes or updates the Wine prefix DIR for the
#                                Windows programs; non-zero when it cannot

root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck disable=SC2034  # for the scripts that source this file
build_root="${TORVANE_BUILD_DIR:-$root_dir/build}"

jobs="${TORVANE_JOBS:-$(nproc 2>/dev/null || echo 4)}"
if [[ ! "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "TORVANE_JOBS must be a number of jobs (1 or more), not '$jobs'" >&2
  exit 2
fi

generator="Unix Makefiles"
command -v ninja >/dev/null && generator=Ninja

problems=()

say() { printf '==> %s\n' "$*"; }

problem() {
  problems+=("$*")
  say "FAILED: $*"
}

# A folder configured before keeps the generator it was made with.
torvane_configure() {
  local dir=$1
  shift
  local arguments=(-S "$root_dir" -B "$dir" "$@")
  [[ -f "$dir/CMakeCache.txt" ]] || arguments+=(-G "$generator")
  cmake "${arguments[@]}"
}

# Every target that can be built is, so that the tests of the others still
# run; the status is non-zero when any failed.
torvane_build() {
  local dir=$1
  shift
  local arguments=(--build "$dir" --parallel "$jobs")
  (($# == 0)) || arguments+=(--target "$@")
  case "$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$dir/CMakeCache.txt")" in
    Ninja*) arguments+=(-- -k 0) ;;
    *Makefiles) arguments+=(-- -k) ;;
  esac
  cmake "${arguments[@]}"
}

# Answers non-zero when the folder does not configure; a folder that does
# not build in full is a problem, but what was built can still be tested.
torvane_configure_and_build() {
  local name=$1 dir=$2
  shift 2
  say "configuring the $name build in ${dir#"$root_dir"/}"
  if ! torvane_configure "$dir" "$@"; then
    problem "the $name build does not configure"
    return 1
  fi
  say "building the $name build"
  torvane_build "$dir" || problem "the $name build does not build"
  return 0
}

# The tests set what they need: the settings of the caller's shell that the
# library reads stay out.
torvane_clean_env() {
  local unset=(-u TORVANE_WINDIR -u TORVANE_DEBUG_OUTPUT)
  local variable
  for variable in $(compgen -e | grep '^TORVANE_DRIVE_' || true); do
    unset+=(-u "$variable")
  done
  env "${unset[@]}" "$@"
}

# The Wine prefix of the Windows programs, made before the first one runs so
# that programs run in parallel do not all start by making it; Wine's own
# messages are turned off for what follows. A profile that a test killed
# halfway left in its Windows directory goes.
torvane_make_wine_prefix() {
  local prefix=$1
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if [[ ! -f "$prefix/system.reg" ]]; then
    say "creating the Wine prefix ${prefix#"$root_dir"/}"
    rm -rf "$prefix"
  fi
  # wineboot -i also brings an existing prefix up to date with this Wine.
  WINEPREFIX="$prefix" wineboot -i </dev/null >"$prefix.log" 2>&1
  local status=$?
  WINEPREFIX="$prefix" wineserver -w </dev/null
  if ((status != 0)) || [[ ! -f "$prefix/system.reg" ]]; then
    cat "$prefix.log" >&2
    return 1
  fi
  rm -f "$prefix/drive_c/windows/VokMulti.INI"
}
