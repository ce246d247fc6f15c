#!/usr/bin/env bash
# Builds the program where libacl's headers and library are missing, as on a
# fresh machine, and runs the end-to-end tests of access lists against that
# build: the new file must still take the old one's list. The headers and
# the library are hidden in a mount namespace of this script's own (an
# overlay over /usr/include and the library directory, with the files
# whited out), so the machine itself is left alone. Needs root; where
# mount namespaces or overlays are not to be had it says so and ends with 0.
#
#   tools/build_without_libacl.sh [build directory]   (default build-noacl)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build-noacl}")

if [ "$(id -u)" != 0 ] || ! unshare -m true 2>/dev/null || ! grep -qw overlay /proc/filesystems; then
  echo "build_without_libacl: needs root, mount namespaces and overlayfs; skipped"
  exit 0
fi

# Runs in the namespace: whiteouts (character devices 0,0) in an upper layer
# hide the headers and the library from every search.
inside() {
  set -euo pipefail
  local scratch=$1 build=$2
  hide() {  # directory, then the names in it to hide
    local dir=$1 layer
    shift
    layer=$scratch/$(echo "$dir" | tr / _)
    mkdir -p "$layer/upper" "$layer/work"
    for name in "$@"; do
      mkdir -p "$layer/upper/$(dirname "$name")"
      mknod "$layer/upper/$name" c 0 0
    done
    mount -t overlay overlay -o "lowerdir=$dir,upperdir=$layer/upper,workdir=$layer/work" "$dir"
  }
  hide /usr/include sys/acl.h acl
  local libdir
  libdir=$(dirname "$(readlink -f /usr/lib/x86_64-linux-gnu/libacl.so.1 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/x)")
  hide "$libdir" libacl.so libacl.a
  if [ -e /usr/include/sys/acl.h ] || [ -e /usr/include/acl/libacl.h ]; then
    echo "build_without_libacl: the headers are still there" >&2
    exit 1
  fi
  mkdir -p "$build"
  cmake -S . -B "$build" -DTARV_BENCH=OFF > "$build/configure.log"
  cmake --build "$build" -j "${JOBS:-4}" --target zezera21 make_prompt_file e2e_tests > "$build/build.log"
}
export -f inside
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
unshare -m --propagation private bash -c 'inside "$@"' inside "$scratch" "$build"

# The tests run outside the namespace, with the machine's tools.
"$build/e2e_tests" --gtest_filter='FileRights.TheNewFileHasTheOldFilesAccessListNotTheDirectorysDefault:StrangerAccess.TheTemporaryFileIsNeverOpenToAnAccountTheOldFileKeptOut'
