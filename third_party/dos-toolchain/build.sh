#!/usr/bin/env bash
# Builds the DOS toolchain from the sources in this folder and Debian's: a
# DJGPP cross compiler (GCC 12.2 for C and C++ with libstdc++, DJGPP's C
# library, stub and host tools, Debian's binutils-djgpp) and the HDPMI32
# DPMI host, then proves both in DOSBox with a small program of its own.
# About 5 minutes at 6 jobs on Debian 12; 3 GB of work space, 600 MB
# installed.
#
#   build.sh PREFIX [WORKDIR]   build into PREFIX (absent or empty), in
#                               WORKDIR (default PREFIX.work, made afresh
#                               and removed after success unless KEEP_WORK=1)
#   build.sh --smoke PREFIX     only the DOSBox test, on a built PREFIX
#   build.sh --key              the recipe's key: 16 hex digits that change
#                               with anything the build reads
#   JOBS=N                      parallel jobs (default 6)
#
# PREFIX then holds bin/i586-pc-msdosdjgpp-g++ (with -gcc, -stubedit and
# the binutils) and HDPMI32.EXE.
#
# Needs (Debian 12): gcc-12-source binutils-djgpp libgmp-dev libmpfr-dev
# libmpc-dev texinfo flex bison dos2unix patch xz-utils python3 make g++,
# and dosbox for the test.
#
# Inputs: sources/*.tar.xz (DJGPP, HX, JWasm, JWlink; README.md says where
# each comes from), checked against sources/SHA256SUMS first; GCC from
# /usr/src/gcc-12 (gcc-12-source), with Debian's own gcc-gfdl-build.diff,
# which its DFSG tarball needs; then every patches/NN-name.diff in the
# order of its number. A patch's paths start with the source tree it
# changes (a/gcc-12.2.0/..., a/djgpp/...), as the trees stand side by side
# in WORKDIR/src.
set -euo pipefail

here=$(dirname "$(realpath "$0")")
target=i586-pc-msdosdjgpp
jobs=${JOBS:-6}
gcc_tarball=/usr/src/gcc-12/gcc-12.2.0-dfsg.tar.xz
gcc_tree=gcc-12.2.0
debian_gfdl_patch=/usr/src/gcc-12/debian/patches/gcc-gfdl-build.diff
debian_packages="gcc-12-source binutils-djgpp"

# Everything the build reads from this folder; the README and the licences
# are left out, so a change to them builds nothing again.
RecipeFiles() {
  (cd "$here" && printf '%s\n' build.sh mz-header.py sources/SHA256SUMS patches/*.diff smoke/*)
}

# The key: the recipe's files (the archives through their checksums) and
# the versions of the Debian packages it builds from.
Key() {
  {
    (cd "$here" && RecipeFiles | xargs sha256sum)
    dpkg-query -W $debian_packages 2>/dev/null || echo "no dpkg"
  } | sha256sum | cut -c1-16
}

Usage() { sed -n '9,15p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

# Runs one step in a subshell, its output in WORKDIR/logs/NAME.log; on a
# failure shows the end of that log and stops.
Step() {
  local name=$1 log=$work/logs/$1.log start=$SECONDS status
  echo "== $name"
  set +e
  (set -e; cd "$work"; "Step_$name") > "$log" 2>&1
  status=$?
  set -e
  if [ $status -ne 0 ]; then
    echo "step $name failed ($status); the end of $log:" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
  echo "   $((SECONDS - start)) s"
}

Step_check() {
  local missing=() tool
  for tool in $target-ld $target-as patch xz python3 make g++ gcc makeinfo flex bison dos2unix; do
    command -v "$tool" > /dev/null || missing+=("$tool")
  done
  [ -f "$gcc_tarball" ] || missing+=("$gcc_tarball")
  [ -f "$debian_gfdl_patch" ] || missing+=("$debian_gfdl_patch")
  if [ ${#missing[@]} -gt 0 ]; then
    echo "missing: ${missing[*]} (Debian packages: see the header of $0)"
    return 1
  fi
  (cd "$here/sources" && sha256sum --strict -c SHA256SUMS)
  # Every archive in sources/ is pinned; none is taken unchecked.
  local archive
  for archive in "$here"/sources/*.tar.xz; do
    grep -q "  $(basename "$archive")\$" "$here/sources/SHA256SUMS" || { echo "not in SHA256SUMS: $archive"; return 1; }
  done
}

Step_unpack() {
  mkdir -p src && cd src
  tar -xJf "$gcc_tarball"
  patch -d $gcc_tree -p2 --batch --forward < "$debian_gfdl_patch"
  local archive diff
  for archive in "$here"/sources/*.tar.xz; do tar -xJf "$archive"; done
  for diff in "$here"/patches/*.diff; do
    echo "applying $(basename "$diff")"
    patch -p1 --batch --forward < "$diff"
  done
}

# DJGPP's host tools (stubify, stubedit), its headers, and Debian's
# binutils under the names GCC looks for in the prefix.
Step_host_tools() {
  (cd src/djgpp/src && make misc.exe makemake.exe && mkdir -p ../hostbin &&
   make -C djasm native && make -C stub native)
  mkdir -p "$prefix/bin" "$prefix/$target/bin" "$prefix/$target/sys-include" "$prefix/$target/lib"
  cp -r src/djgpp/include/. "$prefix/$target/sys-include/"
  local name tool
  for name in bin/stubify bin/$target-stubify $target/bin/stubify; do
    cp src/djgpp/hostbin/stubify.exe "$prefix/$name"
  done
  cp src/djgpp/hostbin/stubedit.exe "$prefix/bin/$target-stubedit"
  for tool in addr2line ar as c++filt ld nm objcopy objdump ranlib readelf size strings strip; do
    ln -sf "/usr/bin/$target-$tool" "$prefix/bin/$target-$tool"
    ln -sf "/usr/bin/$target-$tool" "$prefix/$target/bin/$tool"
  done
}

# The assembler and linker HDPMI is written for, then HDPMI32.EXE as HX's
# HDPMI32A.MAK makes its standard version (the host's stack in
# conventional memory): every module of MODULES.INC, linked as a DOS MZ
# program whose header mz-header.py finishes.
Step_hdpmi() {
  make -C src/JWasm -f GccUnix.mak -j"$jobs"
  local dir
  for dir in dwarf/dw orl sdk/rc/wres .; do make -C "src/JWlink/$dir" -f GccUnix.mak -j"$jobs"; done
  mkdir -p hdpmi/inc hdpmi/obj && cd hdpmi
  cp ../src/HX/Src/HDPMI/*.ASM ../src/HX/Src/HDPMI/*.INC . && cp ../src/HX/Include/* inc/
  # The sources name their includes in lower case.
  local file lower
  for file in *.ASM *.INC inc/*; do
    lower=$(dirname "$file")/$(basename "$file" | tr 'A-Z' 'a-z')
    [ -e "$lower" ] || ln -s "$(basename "$file")" "$lower"
  done
  local module objects=()
  for module in $(grep -o '[A-Z0-9]*\.ASM' ../src/HX/Src/HDPMI/MODULES.INC); do
    ../src/JWasm/build/GccUnixR/jwasm -q -nologo -c -Cp -Sg -D?32BIT=1 -D?HSINEXTMEM=0 -Iinc \
      -Flobj/"${module%.ASM}".lst -Foobj/"${module%.ASM}".OBJ "$module"
    objects+=(file "obj/${module%.ASM}.OBJ")
  done
  ../src/JWlink/GccUnixR/jwlink format DOS "${objects[@]}" name HDPMI32.EXE op q, map=HDPMI32.MAP, stack=0
  python3 "$here/mz-header.py" HDPMI32.EXE
  cp HDPMI32.EXE "$prefix/HDPMI32.EXE"
}

# The compiler alone, enough to build DJGPP's C library.
Step_gcc_compiler() {
  mkdir -p build-gcc && cd build-gcc
  ../src/$gcc_tree/configure --target=$target --prefix="$prefix" --enable-languages=c,c++ \
    --disable-nls --disable-lto --disable-plugin --disable-libssp --disable-libquadmath \
    --disable-libgomp --with-native-system-header-dir="$prefix/$target/sys-include"
  make -j"$jobs" all-gcc
  make install-gcc
}

# DJGPP's libc, libm and libemu, with the first compiler; its host
# utilities and the DXE tools come along. GCC 12 warns in places (libm's
# k_rem_pio2.c: "may be used uninitialized") where the library's option
# files ask for -Werror, so they keep the warnings and drop the -Werror.
Step_libc() {
  cd src/djgpp/src
  sed -i 's/"-Werror"/"-Wno-error"/' makefile.cfg
  export CFLAGS="-O2 -g -ffunction-sections -fdata-sections"
  make config
  make -j"$jobs" -C mkdoc
  make -j"$jobs" -C libc
  make -j"$jobs" -C libm
  make -C utils native
  make -C dxe native
  make -j"$jobs" -C libemu
  cp -a ../lib/. "$prefix/$target/lib/"
}

# libgcc and libstdc++, against DJGPP's libc.
Step_gcc_libraries() {
  cd build-gcc
  make -j"$jobs"
  make install
}

# A C++ and a C program, their stubs set to load HDPMI32.EXE from their
# own directory, run from a batch file in DOSBox with no DPMI host loaded
# beforehand (smoke/SMOKE.BAT says what is checked). DOS's free memory,
# conventional and extended, must be the same after the runs as before.
Step_smoke() {
  rm -rf smoke && mkdir -p smoke/c && cd smoke
  $target-g++ -std=gnu++17 -O2 -Wall -Wextra -Werror -s -o smoke.exe "$here/smoke/smoke.cc"
  $target-gcc -std=gnu11 -O2 -Wall -Wextra -Werror -s -o smokec.exe "$here/smoke/smokec.c" -lm
  local exe
  for exe in smoke smokec; do
    # Lower-case names at the link: with "-o SMOKE.EXE" the link leaves
    # SMOKE.EXE and SMOKE.exe on a case-sensitive host.
    $target-stubedit $exe.exe dpmi=HDPMI32.EXE
    mv $exe.exe c/"$(echo $exe | tr 'a-z' 'A-Z')".EXE
  done
  cp "$prefix/HDPMI32.EXE" c/
  tr -d '\r' < "$here/smoke/SMOKE.BAT" | sed 's/$/\r/' > c/SMOKE.BAT
  printf 'hello\r\n' > c/HELLO.TXT
  printf '[cpu]\ncycles=max\n[autoexec]\nmount c %s\nc:\ncall SMOKE.BAT\nexit\n' "$PWD/c" > dosbox.conf
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 180 dosbox -conf dosbox.conf -noconsole > dosbox.log 2>&1 || {
    echo "DOSBox did not end by itself (or failed); its log:"; cat dosbox.log; return 1; }
  local file
  for file in ALL C STDIN RESULT; do
    echo "-- $file.TXT"; tr -d '\r' < "c/$file.TXT" 2>/dev/null || echo "(missing)"
  done
  [ "$(tr -d '\r' < c/RESULT.TXT)" = END ] || { echo "a check failed"; return 1; }
  [ -s c/MEM1.TXT ] && cmp c/MEM1.TXT c/MEM2.TXT || { echo "free memory before and after differs:"; cat c/MEM1.TXT c/MEM2.TXT; return 1; }
  echo "all checks passed, and every byte of memory given back"
}

case ${1:-} in
  --key) Key; exit 0 ;;
  --smoke)
    [ $# -eq 2 ] || Usage
    prefix=$(realpath "$2")
    work=$(mktemp -d "${TMPDIR:-/tmp}/dos-toolchain-smoke.XXXXXX")
    export PATH=$prefix/bin:$PATH
    mkdir -p "$work/logs"
    Step smoke
    tail -n +1 "$work/logs/smoke.log"
    rm -rf "$work"
    exit 0 ;;
  ''|-*) Usage ;;
esac
[ $# -le 2 ] || Usage
prefix=$(realpath -m "$1")
work=$(realpath -m "${2:-$prefix.work}")
if [ -e "$prefix" ] && [ -n "$(ls -A "$prefix")" ]; then
  echo "$prefix is not empty: remove it first (a half-made toolchain is built again from scratch)" >&2
  exit 1
fi
case $work/ in "$prefix"/*) echo "WORKDIR must lie outside PREFIX" >&2; exit 1 ;; esac
rm -rf "$work"
mkdir -p "$prefix" "$work/logs"
export PATH=$prefix/bin:$PATH
# DJGPP's makefiles take a COMSPEC in the environment for a DOS host.
unset COMSPEC
echo "DOS toolchain, key $(Key): into $prefix, work in $work, $jobs jobs"
Step check
Step unpack
Step host_tools
Step hdpmi
Step gcc_compiler
Step libc
Step gcc_libraries
Step smoke
sed -n '/^-- ALL.TXT/,$p' "$work/logs/smoke.log"
Key > "$prefix/KEY.TXT"
[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"
echo "toolchain in $prefix (compiler $prefix/bin/$target-g++, DPMI host $prefix/HDPMI32.EXE)"
