#!/usr/bin/env bash
# The Debian package, built from this build: its contents and fields, Debian's
# validators, then the program unpacked into a scratch root and run as a user
# would, with the user's own suite in a temporary data folder.
#   package_test.sh BUILD_DIR
set -uo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:?usage: package_test.sh BUILD_DIR}
scratch=$(mktemp -d -t voz-package-test.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { local what=$1; shift; if "$@"; then echo "ok: $what"; else fail "$what"; fi; }

for tool in dpkg-deb dpkg-shlibdeps help2man desktop-file-validate appstreamcli lintian pdftotext readelf Xvfb xwininfo xprop; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup --test installs it)"; exit 1; }
done

# --- the package ------------------------------------------------------------
"$source_dir/scripts/package" --build-dir "$build" --out "$scratch/out" >"$scratch/package.log" 2>&1 \
  || { cat "$scratch/package.log"; echo "FAIL: scripts/package"; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$scratch/out/voz010_${version}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || { echo "FAIL: no $deb"; cat "$scratch/package.log"; exit 1; }

listing=$(dpkg-deb -c "$deb")
# path | kind: f file, x executable file, l link (with its target)
while IFS='|' read -r path kind target; do
  line=$(grep -E " \./${path//./\\.}( -> .*)?$" <<<"$listing")
  case $kind in
    f) [[ $line == -rw-r--r--\ root/root* ]] || fail "package: $path is not a root-owned 0644 file: ${line:-missing}" ;;
    x) [[ $line == -rwxr-xr-x\ root/root* ]] || fail "package: $path is not a root-owned 0755 program: ${line:-missing}" ;;
    l) [[ $line == l*" -> $target" ]] || fail "package: $path is not a link to $target: ${line:-missing}" ;;
  esac
done <<'CONTENTS'
usr/lib/voz010/voz010|x
usr/bin/voz010|l|../lib/voz010/voz010
usr/share/voz010/AIS/KvSys.INF|f
usr/share/voz010/KvDbs/AIS.MDB|f
usr/share/voz010/KvDbs/Corvane/GLS.MDB|f
usr/share/voz010/KvDbs/Corvane/ICS.MDB|f
usr/share/voz010/KvDbs/Corvane/VAT.MDB|f
usr/share/voz010/KvDbs/Corvane/ErrorMsg.MDB|f
usr/share/voz010/GLS/GLSMenu.MDB|f
usr/share/voz010/GLS/GLR010.rpt|f
usr/share/applications/tw.rozor.voz010.desktop|f
usr/share/icons/hicolor/scalable/apps/tw.rozor.voz010.svg|f
usr/share/metainfo/tw.rozor.voz010.metainfo.xml|f
usr/share/man/man1/voz010.1.gz|f
usr/share/doc/voz010/copyright|f
usr/share/doc/voz010/changelog.gz|f
CONTENTS
# Nothing of the build or the tests rides along.
extra=$(grep -E '(\.part|\.o|/tests?/|/bench|CMake|\.a)$' <<<"$listing")
check "package: nothing but the program and its data" test -z "$extra"

fields=$(dpkg-deb -f "$deb")
# field | what it must hold
while IFS='|' read -r field pattern; do
  value=$(sed -n "s/^$field: //p" <<<"$fields")
  grep -qE -- "$pattern" <<<"$value" || fail "control: $field lacks /$pattern/: $value"
done <<'FIELDS'
Package|^voz010$
Version|^[0-9]
Maintainer|<[^@>]+@[^>]+>
Depends|libqt6widgets6
Depends|libqt6printsupport6
Depends|libqt6svg6
Depends|fonts-wqy-microhei \| fonts-noto-cjk
Depends|(^|, )unixodbc(,|$)
Depends|libsqliteodbc
Suggests|odbc-postgresql
FIELDS
check "control: the version is the program's" test "$(sed -n 's/^Version: //p' <<<"$fields")" = "$version"

# --- Debian's validators ----------------------------------------------------
root=$scratch/root
dpkg-deb -x "$deb" "$root"
check "desktop-file-validate" desktop-file-validate "$root/usr/share/applications/tw.rozor.voz010.desktop"
grep -qx 'Categories=Office;Finance;' "$root/usr/share/applications/tw.rozor.voz010.desktop" \
  || fail "desktop entry: Categories is not Office;Finance;"
check "appstreamcli validate" appstreamcli validate --no-net "$root/usr/share/metainfo/tw.rozor.voz010.metainfo.xml"
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/tw.rozor.voz010.metainfo.xml" \
  || fail "AppStream data: no release $version"
[[ $(zcat "$root/usr/share/doc/voz010/changelog.gz" | sed -n 1p) == "voz010 ($version) "* ]] \
  || fail "changelog: the first entry is not $version"
lintian --fail-on error "$deb" >"$scratch/lintian.log" 2>&1
lintian_rc=$?
grep -E '^[EW]: ' "$scratch/lintian.log"
[[ $lintian_rc -eq 0 ]] && ! grep -q '^E: ' "$scratch/lintian.log" && echo "ok: lintian (no errors)" \
  || fail "lintian reports errors"
sections=$(readelf -SW "$root/usr/lib/voz010/voz010")
grep -q '\.text' <<<"$sections" || fail "readelf cannot read the program"
grep -qE '\.symtab|\.debug_' <<<"$sections" && fail "the program is not stripped"

# --- the program, unpacked, as a user runs it --------------------------------
# No display, nobody's settings, nobody's suite: all of it in the scratch folder.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM VOZ010_SUITE
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data ODBCINI=$scratch/odbc.ini
mkdir -p "$HOME"
voz010=$root/usr/bin/voz010
find "$root" -printf '%p %s %m %l\n' | sort >"$scratch/root.before"
before=$(cd "$root" && find . -type f -exec md5sum {} + | sort)

# Runs the program; expects an exit code and a text on its standard output or error.
expect_run() {
  local name=$1 code=$2 says=$3
  shift 3
  "$@" >"$scratch/out.txt" 2>"$scratch/err.txt"
  local rc=$?
  if [[ $rc -ne $code ]] || ! grep -qF -- "$says" "$scratch/out.txt" "$scratch/err.txt"; then
    fail "$name: exit $rc (expected $code), output lacks '$says'"
    cat "$scratch/out.txt" "$scratch/err.txt"
  else
    echo "ok: $name"
  fi
}

user=$XDG_DATA_HOME/RoZor
expect_run "version" 0 "voz010 $version" "$voz010" --version
expect_run "help without a display" 0 "結束碼" "$voz010" -h
expect_run "window without a display" 69 "沒有可用的顯示器" "$voz010"
check "nothing made by runs that need no suite" test ! -e "$user"
expect_run "demo set-up in the user's own suite" 0 "已建立公司資料庫：$user/KvDbs/demo.01/GLS.MDB" "$voz010" --demo-setup
expect_run "sample chart imported" 0 "匯入：" "$voz010" --import-chart "$root/usr/share/doc/voz010/examples/sample-chart.csv"
expect_run "chart printed" 0 "已寫入 $scratch/chart.pdf" "$voz010" --print-chart "$scratch/chart.pdf"
printed=$(pdftotext -layout -enc UTF-8 "$scratch/chart.pdf" - 2>/dev/null)
grep -q '1112 *銀行存款' <<<"$printed" || fail "the printed chart lacks the sample's accounts"
expect_run "demo set-up again" 2 "公司資料庫已存在" "$voz010" --demo-setup

# On a screen, the window carries the package's icon.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [[ -s $scratch/display ]] && break; sleep 0.2; done
display=:$(cat "$scratch/display")
DISPLAY=$display "$voz010" >"$scratch/window.log" 2>&1 &
window=$!
icon=
for _ in $(seq 60); do
  for id in $(DISPLAY=$display xwininfo -root -children 2>/dev/null | grep -o '^ *0x[0-9a-f]*' | tr -d ' '); do
    properties=$(DISPLAY=$display xprop -id "$id" WM_CLASS _NET_WM_ICON 2>/dev/null)
    if grep -q '"voz010"' <<<"$properties" && grep -q '^_NET_WM_ICON(CARDINAL)' <<<"$properties"; then icon=yes; fi
  done
  [[ -n $icon ]] && break
  sleep 0.5
done
kill "$window" 2>/dev/null; wait "$window" 2>/dev/null
kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null
[[ -n $icon ]] && echo "ok: the window has its icon" || { fail "no voz010 window with an icon"; cat "$scratch/window.log"; }

# The user's suite: copies of the package's files, its report files linked to the package's.
for f in AIS/KvSys.INF KvDbs/AIS.MDB KvDbs/Corvane/GLS.MDB KvDbs/Corvane/ICS.MDB KvDbs/Corvane/VAT.MDB GLS/GLSMenu.MDB; do
  [[ -f $user/$f && ! -L $user/$f && -w $user/$f ]] || fail "user's suite: $f is not a writable copy"
done
[[ $(readlink -f "$user/GLS/GLR010.rpt") == "$(readlink -f "$root/usr/share/voz010/GLS/GLR010.rpt")" ]] \
  || fail "user's suite: GLR010.rpt is not the package's"
for d in KvDbs/BackUP Temp; do [[ -d $user/$d ]] || fail "user's suite: no folder $d"; done

# Other suites by the command line and the environment; each made where it was named.
# how | folder | arguments before the command
while IFS='|' read -r how folder; do
  args=()
  envs=()
  case $how in
    option) args=(--suite "$scratch/$folder") ;;
    option=) args=("--suite=$scratch/$folder") ;;
    environment) envs=("VOZ010_SUITE=$scratch/$folder") ;;
  esac
  expect_run "demo set-up in a suite named by $how" 0 "$scratch/$folder/KvDbs/demo.01/GLS.MDB" \
    env "${envs[@]}" "$voz010" "${args[@]}" --demo-setup
  [[ -f $scratch/$folder/AIS/KvSys.INF ]] || fail "suite named by $how: no KvSys.INF"
done <<'SUITES'
option|named
option=|named-equals
environment|shared
SUITES

find "$root" -printf '%p %s %m %l\n' | sort >"$scratch/root.after"
after=$(cd "$root" && find . -type f -exec md5sum {} + | sort)
check "the installed tree is left as installed" diff -u "$scratch/root.before" "$scratch/root.after"
check "the installed files are unchanged" test "$before" = "$after"

if (( failures )); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all package checks passed"
