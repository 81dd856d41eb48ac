#!/usr/bin/env bash
# The Windows Installer package under Wine's msiexec, in a Wine prefix of
# this test's own: cpack makes it from the build folder; it installs
# silently, per machine, with the report folder given as REPORTDIR; the
# Start menu has its three shortcuts, the questionnaire's starting in the
# report folder; the installed questionnaire saves a report there, the
# installed exporter reads it back and the installed reports page's
# double-click writes the page beside it. A newer package replaces it in
# place and keeps the report folder without being told it again; the
# uninstall removes the programs and the shortcuts and keeps the reports.
#   msi_install.sh BUILD_DIR VERSION WXS WINE64 WINESERVER
source "$(dirname "$0")/lib.sh"
build=$1
version=$2
wxs=$3
wine=$4
wineserver=$5

for tool in cpack wixl strings; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
new_workdir

# The prefix's own Wine server goes before the prefix's folder does.
export WINEPREFIX=$work/prefix WINEDEBUG=-all
# Neither Mono nor Gecko: their installers would ask, and nothing here
# needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="
stop_wine() {
  "$wineserver" -k 2>/dev/null
  "$wineserver" -w 2>/dev/null
  stop_servers
}
trap stop_wine EXIT

# The package, as the windows preset's package step makes it.
(cd "$work" && cpack -G External --config "$build/CPackConfig.cmake" -B "$work/cpack") \
  >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
msi=$work/cpack/voruvezirud-$version-windows-x64.msi
[ -f "$msi" ] || { ls "$work/cpack"; echo "FAIL: no package $msi"; exit 1; }

start=$SECONDS
mkdir "$WINEPREFIX"
"$wine" wineboot -i </dev/null >"$work/wineboot.log" 2>&1 ||
  { cat "$work/wineboot.log"; echo "FAIL: wineboot"; exit 1; }
"$wineserver" -w
echo "the Wine prefix took $((SECONDS - start)) s"

drive=$WINEPREFIX/drive_c
programs=$drive/Program\ Files/voruvezirud
reports=$drive/Clinic\ Reports
# Wine's browser only notes what it is asked to open.
printf '#!/bin/sh\necho "$@" >>"%s"\n' "$work/opened" >"$work/browser"
chmod +x "$work/browser"
"$wine" reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /d "$work/browser" /f \
  >/dev/null 2>&1 || { echo "FAIL: could not set Wine's browser"; exit 1; }

# Runs msiexec with its arguments, silently, and checks its status.
msiexec() {
  local what=$1 status
  shift
  "$wine" msiexec "$@" /qn </dev/null >"$work/msiexec.log" 2>&1
  status=$?
  check "msiexec $what ends with status 0 (got $status)" test "$status" -eq 0 ||
    cat "$work/msiexec.log"
}

# The value of the Add/Remove Programs entry's NAME for voruvezirud, one
# line per entry.
installed_entries() {
  "$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
    tr -d '\r' | awk -v name="$1" '
      /^HKEY/ { ours = 0 }
      $1 == "DisplayName" && $3 == "voruvezirud" { ours = 1 }
      ours && $1 == name { print $3 }'
}

# The Start menu's folder of the package, wherever Wine puts it.
shortcuts() {
  find "$drive" -path '*/Start Menu/Programs/voruvezirud/*.lnk' | sort
}

msiexec install /i "$("$wine" winepath -w "$msi" 2>/dev/null)" 'REPORTDIR=C:\Clinic Reports'
for file in voruvezirud.exe voruvezirud-export.exe README.txt; do
  check "the install puts $file in Program Files\\voruvezirud" test -f "$programs/$file"
done
check "the report folder holds the reports page's double-click" \
  test -f "$reports/open-reports-page.cmd"
check "Add/Remove Programs lists voruvezirud $version" \
  test "$(installed_entries DisplayVersion)" = "$version"
mapfile -t links < <(shortcuts)
check "the Start menu has three shortcuts (got ${#links[@]})" test "${#links[@]}" -eq 3
for name in "voruvezirud questionnaire" "voruvezirud reports page" "voruvezirud guide"; do
  check "the Start menu has '$name'" \
    grep -qF "/$name.lnk" <(printf '%s\n' "${links[@]}")
done
questionnaire_link=$(printf '%s\n' "${links[@]}" | grep -F '/voruvezirud questionnaire.lnk')
if [ -n "$questionnaire_link" ]; then
  check "the questionnaire's shortcut starts the installed program" \
    grep -qxF 'C:\Program Files\voruvezirud\voruvezirud.exe' <(strings "$questionnaire_link")
  check "the questionnaire's shortcut starts in the report folder" \
    grep -qxF 'C:\Clinic Reports\' <(strings -el "$questionnaire_link")
fi

# An interview with the installed questionnaire in the report folder, as its
# shortcut starts it; then the installed exporter, and the reports page.
printf '%s\r\n' 13/12/2026 Anna Berg 02/05/1980 y n y n n y n n n y n |
  (cd "$reports" && "$wine" 'C:\Program Files\voruvezirud\voruvezirud.exe' >/dev/null 2>&1)
check "the installed questionnaire saves its report in REPORTDIR" \
  test $? -eq 0 -a -s "$reports/etohdsmv.txt"
table=$(cd "$reports" && "$wine" 'C:\Program Files\voruvezirud\voruvezirud-export.exe' 2>&1 |
  tr -d '\r')
check "the installed exporter reads the report back" \
  grep -q '^     1  13/12/2026  Anna Berg .* 4  moderate$' <<<"$table" || echo "$table"
(cd "$work" && "$wine" cmd /c 'C:\Clinic Reports\open-reports-page.cmd' \
  </dev/null >"$work/page.log" 2>&1)
check "the installed reports page's double-click ends with status 0 (got $?)" test $? -eq 0 ||
  cat "$work/page.log"
check "it writes the page in the report folder with the installed exporter" \
  grep -q 'Berg' "$reports/reports.html"

# A newer package, of the same files, replaces this one in place.
newer_version=${version%.*}.$((${version##*.} + 1))
mkdir "$work/stage"
cp "$programs"/* "$reports/open-reports-page.cmd" "$work/stage/"
(cd "$work/stage" && wixl -a x64 -D Version="$newer_version" -o "$work/newer.msi" "$wxs") \
  >"$work/wixl.log" 2>&1 || { cat "$work/wixl.log"; echo "FAIL: wixl"; exit 1; }
msiexec upgrade /i "$("$wine" winepath -w "$work/newer.msi" 2>/dev/null)"
check "Add/Remove Programs lists only the newer version $newer_version" \
  test "$(installed_entries DisplayVersion)" = "$newer_version"
check "the upgrade keeps the report folder it was given before" \
  test -f "$reports/open-reports-page.cmd" -a -s "$reports/etohdsmv.txt"
check "the upgrade leaves three shortcuts" test "$(shortcuts | wc -l)" -eq 3

cp "$reports/etohdsmv.txt" "$work/report.before"
msiexec uninstall /x "$("$wine" winepath -w "$work/newer.msi" 2>/dev/null)"
check "the uninstall removes the programs" test ! -e "$programs"
check "the uninstall removes the shortcuts" test -z "$(shortcuts)"
check "the uninstall removes the Start menu's folder" \
  test -z "$(find "$drive" -path '*/Start Menu/Programs/voruvezirud')"
check "the uninstall removes the Add/Remove Programs entry" \
  test -z "$(installed_entries DisplayName)"
check "the uninstall removes the reports page's double-click" \
  test ! -e "$reports/open-reports-page.cmd"
same_bytes "the report file after the uninstall" "$work/report.before" "$reports/etohdsmv.txt"
check "the uninstall keeps the page" test -f "$reports/reports.html"
echo "the whole test took $((SECONDS - start)) s after cpack"
finish
