# shellcheck shell=bash
# Debian packages of the project's scripts, installed when missing. Sourced
# by scripts/test and scripts/demo; defines functions only.
#
#   torvane_install_missing PACKAGE...
#
# installs the packages that are not installed yet with apt-get, when run as
# root on a system that has it (TORVANE_NO_INSTALL=1 stops that), waiting up
# to five minutes for a package manager that is busy, and otherwise says which
# are missing. It answers non-zero when an installation
# step failed, after saying which on standard error.

# The lists are for the scripts that source this file.
# shellcheck disable=SC2034

# What a build of the library and the tool needs (cpp-httplib for serve).
torvane_build_packages=(cmake make g++ pkg-config libcpp-httplib-dev)
# What the native tests need besides: GoogleTest, the benchmark library, clang
# with its sanitizer and libFuzzer run times, clang-format for the format
# check, python3 and pytest for the tool's tests,
# Ninja for the build folders, shellcheck for the scripts, ffmpeg for the
# interval stitched into one video, Chromium to render the timeline,
# script (util-linux) for the terminal checks, FUSE with its Python binding
# for reads that fail in a real file system, SQLite's extension header and
# shell for the SQLite extension and its tests, and chromium-driver and
# selenium for the tests of serve's page.
torvane_test_packages=(clang clang-format libclang-rt-14-dev libgtest-dev libgmock-dev
  googletest libbenchmark-dev python3 python3-pytest pkg-config ninja-build shellcheck ffmpeg
  chromium chromium-driver python3-selenium util-linux fuse3 python3-fusepy libsqlite3-dev
  sqlite3)
# The 32-bit Windows build and Wine to run its tests; LLVM's dlltool for the
# import library, and lld for the client linked as Visual Studio links.
torvane_windows_packages=(mingw-w64 binutils-mingw-w64-i686 wine wine32:i386 llvm lld)

torvane_package_installed() {
  [[ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" == "install ok installed" ]]
}

torvane_install_missing() {
  command -v dpkg-query >/dev/null && command -v apt-get >/dev/null || return 0
  local missing=()
  local package
  for package in "$@"; do
    torvane_package_installed "$package" || missing+=("$package")
  done
  ((${#missing[@]} == 0)) && return 0
  if [[ "$(id -u)" != 0 || "${TORVANE_NO_INSTALL:-}" == 1 ]]; then
    printf '==> not installed (run as root to install them): %s\n' "${missing[*]}"
    return 0
  fi
  printf '==> installing: %s\n' "${missing[*]}"
  local status=0
  export DEBIAN_FRONTEND=noninteractive
  if [[ " ${missing[*]} " == *":i386 "* ]] &&
    ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386 || { echo "==> FAILED: dpkg --add-architecture i386" >&2; status=1; }
  fi
  # A package manager busy elsewhere (an unattended upgrade, another
  # installation) is waited for, up to five minutes, before this fails.
  local wait=(-o DPkg::Lock::Timeout=300)
  apt-get "${wait[@]}" update -q </dev/null ||
    { echo "==> FAILED: apt-get update" >&2; status=1; }
  apt-get "${wait[@]}" install -y -q "${missing[@]}" </dev/null ||
    { echo "==> FAILED: apt-get install ${missing[*]}" >&2; status=1; }
  return $status
}
