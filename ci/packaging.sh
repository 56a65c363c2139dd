#!/usr/bin/env bash
# The library as another project meets it: `cmake --install` into a prefix, the
# installed layout and exports, the demo programs in tests/consumer/ built against
# the installed prefix (pkg-config and find_package) and against the build tree,
# the Debian packages built and checked by lintian, then installed with apt into a
# fresh Debian root made by debootstrap, where the tool runs.
#   ci/packaging.sh            (build tree: build/packaging, scratch: build/packaging-check)
# RX_CLEAN_ROOT=extract skips debootstrap and unpacks the packages with dpkg-deb
# instead (the tool then runs with LD_LIBRARY_PATH).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${RX_JOBS:-$(nproc)}
build=$root/build/packaging
work=$root/build/packaging-check
clean_root=${RX_CLEAN_ROOT:-chroot}

ci/deps.sh lintian debootstrap

fail() { echo "packaging: $*" >&2; exit 1; }
step() { echo "--- $*"; }

# The version has one source: project(... VERSION MAJOR.MINOR) in CMakeLists.txt.
version=$(sed -n 's/^project(Rastellox VERSION \([0-9]*\.[0-9]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no project version in CMakeLists.txt"
major=${version%%.*}

rm -rf "$work"
mkdir -p "$work"
step "build ($build)"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRX_WERROR=ON \
  -DRX_BUILD_TESTS=OFF -DRX_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null

prefix=$work/prefix
step "cmake --install into $prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in "lib/librastellox.so.$version" include/rastellox/rastellox.h include/rastellox/platform.h \
         bin/rastello lib/pkgconfig/rastellox.pc lib/cmake/Rastellox/RastelloxConfig.cmake \
         lib/cmake/Rastellox/RastelloxConfigVersion.cmake lib/cmake/Rastellox/RastelloxTargets.cmake \
         share/doc/rastellox/README.md share/doc/rastellox/api.md share/man/man1/rastello.1; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
[ "$(readlink "$prefix/lib/librastellox.so.$major")" = "librastellox.so.$version" ] ||
  fail "lib/librastellox.so.$major does not point to librastellox.so.$version"
[ "$(readlink "$prefix/lib/librastellox.so")" = "librastellox.so.$major" ] ||
  fail "lib/librastellox.so does not point to librastellox.so.$major"
library=$prefix/lib/librastellox.so.$version
soname=$(objdump -p "$library" | awk '$1 == "SONAME" {print $2}')
[ "$soname" = "librastellox.so.$major" ] || fail "SONAME is '$soname', not librastellox.so.$major"
echo "SONAME $soname"

step "exports of the installed library"
# Exactly the functions of resources/Rastellox.def and the platform API the
# installed headers declare for hosts, nothing else.
sed -n 's/^  \([A-Za-z_][A-Za-z0-9_]*\) *@[0-9]*.*/\1/p' resources/Rastellox.def | sort -u >"$work/def.txt"
[ "$(wc -l <"$work/def.txt")" -eq 97 ] || fail "resources/Rastellox.def does not list 97 exports"
grep -h '^RX_PLATFORM_API' "$prefix"/include/rastellox/*.h | grep '(' |
  sed 's/(.*//' | awk '{print $NF}' | tr -d '*' | sort -u >"$work/platform-api.txt"
sort -u "$work/def.txt" "$work/platform-api.txt" >"$work/expected-exports.txt"
nm -D --defined-only "$library" | awk '$2 ~ /^[TWDBRV]$/ {print $3}' | sort -u >"$work/exports.txt"
if ! diff -u "$work/expected-exports.txt" "$work/exports.txt"; then
  fail "the exports differ from Rastellox.def plus the declared platform API (- missing, + extra)"
fi
echo "$(wc -l <"$work/exports.txt") exports: $(wc -l <"$work/def.txt") functions and $(wc -l <"$work/platform-api.txt") of the platform API"
# The allocator's test instruments must not reach a caller of the shipped library,
# whatever the headers declare.
hooks=$(grep -E -x 'RxFailAllocation|RxFailLock|RxAllocationCount|RxLockCount|RxLiveBlockCount' \
  "$work/exports.txt" || true)
[ -z "$hooks" ] || fail "the installed library exports test instruments: $(echo $hooks)"
echo "no test instruments exported"

consumer=$root/tests/consumer
run_demos() {  # LABEL DIR: runs DIR/demo_c and DIR/demo_cpp
  local label=$1 dir=$2
  "$dir/demo_c" >"$dir/c.out" || { cat "$dir/c.out"; fail "$label: demo.c failed"; }
  "$dir/demo_cpp" >"$dir/cpp.out" || { cat "$dir/cpp.out"; fail "$label: demo.cpp failed"; }
  grep -q "Version $version" "$dir/c.out" || fail "$label: demo.c did not print Version $version"
  echo "$label: both demos passed"
}

step "pkg-config against the installed prefix and the build tree"
for where in installed build-tree; do
  if [ $where = installed ]; then pcpath=$prefix/lib/pkgconfig; libdir=$prefix/lib
  else pcpath=$build/pkgconfig; libdir=$build; fi
  [ "$(PKG_CONFIG_PATH=$pcpath pkg-config --modversion rastellox)" = "$version" ] ||
    fail "$where: pkg-config --modversion is not $version"
  out=$work/pkg-config-$where
  mkdir -p "$out"
  # shellcheck disable=SC2046
  cc -std=c99 -Wall -Wextra -Werror "$consumer/demo.c" -o "$out/demo_c" \
    $(PKG_CONFIG_PATH=$pcpath pkg-config --cflags --libs rastellox)
  # shellcheck disable=SC2046
  c++ -std=c++17 -Wall -Wextra -Werror "$consumer/demo.cpp" -o "$out/demo_cpp" \
    $(PKG_CONFIG_PATH=$pcpath pkg-config --cflags --libs rastellox)
  LD_LIBRARY_PATH=$libdir run_demos "pkg-config ($where)" "$out"
done

step "find_package(Rastellox $major REQUIRED) against the installed prefix and the build tree"
for where in installed build-tree; do
  if [ $where = installed ]; then locate=(-DCMAKE_PREFIX_PATH="$prefix")
  else locate=(-DRastellox_DIR="$build"); fi
  out=$work/find-package-$where
  cmake -S "$consumer/find_package" -B "$out" "${locate[@]}" -DCMAKE_C_FLAGS=-Werror \
    -DCMAKE_CXX_FLAGS=-Werror >/dev/null
  cmake --build "$out" >/dev/null
  # CMake gives the programs a run path to the library they were linked with.
  run_demos "find_package ($where)" "$out"
done
if cmake -S "$consumer/find_package" -B "$work/find-package-13" -DCMAKE_PREFIX_PATH="$prefix" \
     -DRX_WANT_VERSION=$((major + 1)) >/dev/null 2>&1; then
  fail "find_package(Rastellox $((major + 1))) accepted version $version"
fi
echo "find_package(Rastellox $((major + 1))) refused"

step "the parameter dialog provider is found beside the library"
# Only the versioned library and the provider in one folder, reached through the
# program's run path: no unversioned link, no LD_LIBRARY_PATH.
beside=$work/provider-beside
mkdir -p "$beside/lib"
cp -P "$prefix/lib/librastellox.so.$major" "$prefix/lib/librastellox.so.$version" "$beside/lib/"
cc -shared -fPIC -I"$root/tests/providers" -I"$prefix/include" \
  "$root/tests/providers/scripted_provider.c" -o "$beside/lib/libPanelkitx.so"
cc -std=c99 -I"$prefix/include" "$consumer/provider_beside.c" -o "$beside/provider_beside" \
  -L"$prefix/lib" -lrastellox -Wl,-rpath,"$beside/lib"
env -u LD_LIBRARY_PATH "$beside/provider_beside"

step "Debian packages"
(cd "$build" && rm -f ./*.deb && cpack -G DEB >/dev/null)
debs=("$build"/*.deb)
[ ${#debs[@]} -eq 3 ] || fail "expected 3 packages, got ${#debs[@]}: ${debs[*]}"
for d in "${debs[@]}"; do
  echo "$(basename "$d"): $(dpkg-deb -f "$d" Depends)"
done
lintian --fail-on error --tag-display-limit 0 "${debs[@]}" 2>&1 | grep -v 'root privileges' || true
lintian --fail-on error "${debs[@]}" >/dev/null 2>&1 || fail "lintian reports errors"
echo "lintian: no errors"

check_tool() {  # OUTPUT-OF-version OUTPUT-OF-pixel
  [[ $1 == *"Version $version"* ]] || fail "rastello version printed '$1'"
  [ "$2" = "14 191 128" ] || fail "rastello pixel RGB HSV 128 64 32 printed '$2'"
  echo "rastello version: $1"
}

if [ "$clean_root" = chroot ]; then
  step "apt-get install of the packages into a fresh Debian root (debootstrap)"
  chroot_dir=$work/root
  suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
  mirror=$(sed -n 's/^URIs: *\(http[^ ]*debian\)$/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
  mirror=${mirror:-http://deb.debian.org/debian}
  if debootstrap --variant=minbase "$suite" "$chroot_dir" "$mirror" >"$work/debootstrap.log" 2>&1; then
    cp /etc/resolv.conf "$chroot_dir/etc/resolv.conf"
    mkdir -p "$chroot_dir/tmp/debs"
    cp "${debs[@]}" "$chroot_dir/tmp/debs/"
    chroot "$chroot_dir" apt-get update -qq
    chroot "$chroot_dir" sh -c 'DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /tmp/debs/*.deb' >"$work/apt-install.log" 2>&1 || { cat "$work/apt-install.log"; fail "apt-get install failed"; }
    chroot "$chroot_dir" dpkg -s librastellox12 librastellox-dev rastello | grep -E '^(Package|Status)'
    [ -f "$chroot_dir/usr/share/man/man1/rastello.1.gz" ] || fail "the manual page was not installed"
    check_tool "$(chroot "$chroot_dir" rastello version)" "$(chroot "$chroot_dir" rastello pixel RGB HSV 128 64 32)"
    echo "clean root: a debootstrap chroot, packages installed with apt-get"
    rm -rf "$chroot_dir"
  else
    tail -5 "$work/debootstrap.log" >&2
    echo "packaging: debootstrap failed; unpacking with dpkg-deb instead" >&2
    clean_root=extract
  fi
fi
if [ "$clean_root" = extract ]; then
  step "the packages unpacked with dpkg-deb -x"
  unpacked=$work/unpacked
  for d in "${debs[@]}"; do dpkg-deb -x "$d" "$unpacked"; done
  check_tool "$(LD_LIBRARY_PATH=$unpacked/usr/lib "$unpacked/usr/bin/rastello" version)" \
             "$(LD_LIBRARY_PATH=$unpacked/usr/lib "$unpacked/usr/bin/rastello" pixel RGB HSV 128 64 32)"
  echo "clean root: dpkg-deb -x with LD_LIBRARY_PATH (no chroot)"
fi
echo "packaging: all checks passed"
