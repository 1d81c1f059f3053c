#!/usr/bin/env bash
# Installs the project into a temporary prefix and uses the installed
# package as a caller would: a client configured with find_package(torvane)
# and one compiled with pkg-config, both run on a database that the
# installed tool records.
#
#   install_test.sh BUILD_DIR SOURCE_DIR C_COMPILER [TOOLCHAIN_FILE WINE WINEPREFIX]
#
# With TOOLCHAIN_FILE the build is the Windows one: the clients are
# cross-compiled with that toolchain and run under WINE in WINEPREFIX, the
# prefix of the build's other tests. The test writes VokMulti.INI into its
# Windows directory and removes it when it ends.
set -u

build=$1
source=$2
cc=$3
toolchain=${4:-}
windows=0
runner=()
if [ -n "$toolchain" ]; then
  windows=1
  wine_prefix=$6
  runner=(env "WINEPREFIX=$wine_prefix" WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=" "$5")
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/torvane-install-test.XXXXXX")
windows_profile=
trap 'rm -rf "$work"; [ -z "$windows_profile" ] || rm -f "$windows_profile"' EXIT
prefix=$work/prefix
# Natively the installed tool and clients keep their mutexes in a lock
# place of this test's own.
mkdir -m 700 "$work/locks"
export TORVANE_LOCK_DIR=$work/locks

passed=0
failed=0
step() {
  local name=$1
  shift
  if "$@" > "$work/step.log" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: $name"
    cat "$work/step.log"
  fi
}
finish() {
  echo "$passed passed, $failed failed"
  [ $failed = 0 ]
  exit
}

step "cmake --install" cmake --install "$build" --prefix "$prefix"
libdir=lib
for candidate in "$prefix"/lib*/cmake/torvane; do
  [ -d "$candidate" ] && libdir=$(basename "$(dirname "$(dirname "$candidate")")")
done
if [ $windows = 1 ]; then
  exe=.exe
  installed=(bin/torvane.dll bin/torvane.exe "$libdir/libtorvane.dll.a" "$libdir/torvane.lib"
    bin/libtorvane_sqlite.dll)
else
  exe=
  installed=(bin/torvane "$libdir/libtorvane.so" "$libdir/libtorvane_sqlite.so")
fi
for file in include/torvane/torvane.h include/torvane/torvane.hpp "${installed[@]}" \
  "$libdir/cmake/torvane/torvaneConfig.cmake" "$libdir/cmake/torvane/torvaneConfigVersion.cmake" \
  "$libdir/cmake/torvane/torvaneTargets.cmake" "$libdir/pkgconfig/torvane.pc"; do
  step "installed $file" test -e "$prefix/$file"
done
[ $failed = 0 ] || finish

# An optimised Windows build installs the DLL and the tool without debug
# sections.
no_debug_sections() {
  ! "${cc%-gcc*}-objdump" -h "$1" | grep -q '\.debug_'
}
if [ $windows = 1 ] && grep -Eq '^CMAKE_BUILD_TYPE:[A-Z]+=(Release|MinSizeRel)$' \
  "$build/CMakeCache.txt"; then
  for file in bin/torvane.dll bin/torvane.exe; do
    step "installed $file without debug sections" no_debug_sections "$prefix/$file"
  done
fi

# A database for the clients, recorded by the installed tool (which finds
# the installed library by its run path, or beside it on Windows).
db=$work/db
mkdir -p "$db" "$work/windir"
if [ $windows = 1 ]; then
  step "start Wine" "${runner[@]}" "$prefix/bin/torvane.exe" --version
  windows_directory=$wine_prefix/drive_c/windows
  dom="Z:${db//\//\\}"
else
  windows_directory=$work/windir
  dom=$db
fi
step "installed torvane record" "${runner[@]}" "$prefix/bin/torvane$exe" record --db-dir "$db" \
  --camera 2 --count 3 --start 20240301120000000 --clips avi --text-samples 1
[ $windows = 1 ] && windows_profile=$windows_directory/VokMulti.INI
printf '[General]\r\nDOM=%s\r\n' "$dom" > "$windows_directory/VokMulti.INI"
# Without --db-dir: the tool reads DOM as any client does.
step "installed torvane list" env TORVANE_WINDIR="$work/windir" "${runner[@]}" \
  "$prefix/bin/torvane$exe" list --camera 2
# The installed SQLite extension in the sqlite3 shell (none runs under Wine).
if [ $windows = 0 ] && command -v sqlite3 >/dev/null; then
  step "installed SQLite extension" test "$(sqlite3 :memory: ".load $prefix/$libdir/libtorvane_sqlite" \
    "SELECT count(*) FROM torvane_clips('$db') WHERE camera = 2")" = 3
fi

# find_package(torvane) and the target torvane::torvane.
mkdir -p "$work/client"
cat > "$work/client/CMakeLists.txt" << EOF
cmake_minimum_required(VERSION 3.16)
project(torvane_client LANGUAGES C CXX)
find_package(torvane 0.1 REQUIRED)
add_executable(c_client "$source/docs/examples/c_client.c")
add_executable(cpp_client "$source/docs/examples/cpp_client.cc")
foreach(client c_client cpp_client)
  target_link_libraries(\${client} PRIVATE torvane::torvane)
  if(WIN32)
    target_link_options(\${client} PRIVATE -static-libgcc -static-libstdc++)
  endif()
endforeach()
EOF
configure=(cmake -S "$work/client" -B "$work/client/build")
if [ $windows = 1 ]; then
  # The toolchain looks for packages under the target's root only; the
  # package's folder is named outright.
  configure+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -Dtorvane_DIR="$prefix/$libdir/cmake/torvane")
else
  configure+=(-DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc")
fi
step "configure a client with find_package" "${configure[@]}"
step "build the client" cmake --build "$work/client/build"
if [ $windows = 1 ]; then
  # A Windows program finds torvane.dll beside itself.
  cp "$prefix/bin/torvane.dll" "$work/client/build/"
fi

check_client() {
  local program=$1 want=$2
  local output
  output=$(TORVANE_WINDIR=$work/windir "${runner[@]}" "$program" 2 | tr -d '\r') || return 1
  printf '%s\n' "$output"
  printf '%s\n' "$output" | grep -qx "$want" &&
    printf '%s\n' "$output" | grep -q "Event20240301120200000.avi"
}
step "run the C client" check_client "$work/client/build/c_client$exe" "3 clips"
step "run the C++ client" check_client "$work/client/build/cpp_client$exe" "3 clips copied"

# pkg-config, from wherever the prefix was put.
if command -v pkg-config > /dev/null; then
  flags() { PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config "$@" torvane; }
  step "pkg-config knows torvane" flags --exists
  # shellcheck disable=SC2046
  step "compile the C client with pkg-config" \
    "$cc" -std=c99 -Wall -Werror -o "$work/client/build/pc_client$exe" \
    "$source/docs/examples/c_client.c" $(flags --cflags) $(flags --libs)
  run_pc_client() {
    LD_LIBRARY_PATH="$prefix/$libdir" check_client "$work/client/build/pc_client$exe" "3 clips"
  }
  step "run the pkg-config client" run_pc_client
else
  echo "pkg-config is not installed: its checks were skipped"
fi
finish
