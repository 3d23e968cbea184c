# Shared by scripts/test-windows and scripts/package --windows (sourced): the whole program built for
# 64-bit Windows with the Qt of scripts/build-qt-windows, and what wine needs to run it.

# The mingw-w64 runtime DLLs that the program and Qt need (posix threads).
ZELKON_MINGW_RUNTIME_DIRS=(/usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)
ZELKON_MINGW_RUNTIME_DLLS=(libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)

# Debian's wine64 keeps its loader in /usr/lib/wine; the package "wine" adds /usr/bin/wine.
zelkon_wine() {
  command -v wine 2>/dev/null || command -v wine64 2>/dev/null || echo /usr/lib/wine/wine64
}

# configure_windows_program QT-PREFIX BUILD-DIR BUILD-TYPE [CMAKE-ARGS...]: configures the whole program
# with Qt's own qt-cmake. The toolchain file it was built with is named again, so that the cache folder
# works from any checkout.
configure_windows_program() {
  local qt=$1 build=$2 type=$3
  shift 3
  local launcher=()
  if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  "$qt/bin/qt-cmake" -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-qt.cmake" "${launcher[@]}" \
    -DZELKON_BUILD_BENCH=OFF "$@" >/dev/null
}

# Windows' name of a Unix path (wine's drive Z: is /).
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# windows_runtime_path QT-PREFIX: WINEPATH for programs that find Qt's and the compiler's DLLs where they
# were built; Qt finds its plugins beside its DLLs itself.
windows_runtime_path() {
  local dirs=("$1/bin" "${ZELKON_MINGW_RUNTIME_DIRS[@]}") out= d
  for d in "${dirs[@]}"; do out+="${out:+;}$(windows_path "$d")"; done
  printf '%s' "$out"
}

# dll_closure FILE...: the DLLs that the files need, found in Qt's bin folder ($qt_bin) or the mingw
# runtime folders, recursively; Windows' own DLLs are not listed.
dll_closure() {
  local -A seen=()
  local queue=("$@") file dll found dir
  while ((${#queue[@]})); do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    while read -r dll; do
      [[ -n ${seen[$dll]:-} ]] && continue
      found=
      for dir in "$qt_bin" "${ZELKON_MINGW_RUNTIME_DIRS[@]}"; do
        if [[ -f $dir/$dll ]]; then found=$dir/$dll; break; fi
      done
      [[ -n $found ]] || continue
      seen[$dll]=1
      echo "$found"
      queue+=("$found")
    done < <(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p')
  done
}

# prepare_wine_prefix WINE: what a Windows system has and a fresh wine prefix lacks. The fonts that the
# program and its tests ask for by their Windows names are the metric-compatible Liberation fonts here.
prepare_wine_prefix() {
  local wine=$1 font
  "$wine" wineboot --init >/dev/null 2>&1
  for font in "Courier New=Liberation Mono" "Arial=Liberation Sans" "Times New Roman=Liberation Serif"; do
    "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "${font%%=*}" /t REG_SZ /d "${font#*=}" /f \
      >/dev/null 2>&1
  done
}

# start_lasting_wine_server WINE: a wine server that stays until `wineserver -k`, with wine's services
# (started by the first program of a prefix) started now, their output going nowhere. By default the server
# and its services end as soon as the last program has ended, and a program that starts in that moment fails
# at once with nothing of its own printed ("recvmsg: Connection reset by peer", "failed to map the shared
# user data"). Under CTest that moment comes often: services started by a test hold its output open, so CTest
# sees that test end only once every program has ended, and starts the next ones just as the server goes.
start_lasting_wine_server() {
  # A server still running (the prefix's set-up) refuses a second one: wait until it has ended.
  wineserver -w
  wineserver -p </dev/null >/dev/null 2>&1
  "$1" wineboot </dev/null >/dev/null 2>&1
}

# private_locales DIR: the Czech and Slovak locales (and C.UTF-8) compiled into DIR, for LOCPATH: wine takes
# a Windows user's language from the Unix locale, which must exist, and the machine may have none but C.
private_locales() {
  local dir=$1 name
  mkdir -p "$dir"
  for name in cs_CZ sk_SK; do
    [[ -d $dir/$name.UTF-8 ]] || localedef -i "$name" -f UTF-8 "$dir/$name.UTF-8" >/dev/null 2>&1 || return 1
  done
  cp -r /usr/lib/locale/C.utf8 "$dir/"
}
