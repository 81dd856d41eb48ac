#!/usr/bin/env bash
# The Windows Installer package under Wine's msiexec, in a Wine prefix of
# this test's own, following the guide (README-windows.txt): each of its
# command lines that Wine can run is taken from the guide and run as
# written, in a Command Prompt of Wine's cmd. cpack makes the package from
# the build folder three times: as built, rebuilt (the same version, a new
# product code) and one version higher.
#
# The install puts the programs, the reports page and the removal script in
# Program Files, the report folder REPORTDIR on D: with its permissions set
# by the system's icacls, the Add/Remove Programs entry with its version,
# folder and help, and three shortcuts. Wine's icacls does nothing, so a
# program that notes its command line stands in for it: the test checks the
# rights that the install asks for, not their effect, and that a failing
# icacls fails the install. A rebuild of the same version replaces the
# installed one while the report folder is still empty, and keeps that
# folder (the same one, not made anew) and its permissions. Then an
# interview, the exporter, and the reports page, started in the report
# folder where an interviewer has put a program of each name that the
# scripts start: none of them runs. The nightly send's script, from the
# guide, tries a failing send 4 times and a usage error once. The removal
# by the upgrade code keeps the report folder, its reports and the note of
# it; a fresh install finds them again, a newer version keeps the programs'
# folder it was given, and the guide's last line forgets them.
#
# Not run, as Wine cannot: net user, icacls' effect, schtasks /create (Wine
# knows no /sc DAILY) and so /run, and openssl, which is not Windows'.
#   msi_install.sh BUILD_DIR VERSION GUIDE RECORD_RUN WINE64 WINESERVER
source "$(dirname "$0")/lib.sh"
build=$1
version=$2
guide=$3
record_run=$4
wine=$5
wineserver=$6

for tool in cpack msiinfo strings; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
new_workdir

# The prefix's own Wine server goes before the prefix's folder does.
export WINEPREFIX=$work/prefix WINEDEBUG=-all
# Neither Mono nor Gecko: their installers would ask, and nothing here
# needs them. The stand-in icacls runs in place of Wine's own.
export WINEDLLOVERRIDES="mscoree,mshtml=;icacls.exe=n"
stop_wine() {
  "$wineserver" -k 2>/dev/null
  "$wineserver" -w 2>/dev/null
  stop_servers
}
trap stop_wine EXIT

# The package as the windows preset's package step makes it, in the folder
# $1, of the version $2 (the build's when left out).
pack() {
  mkdir "$work/$1"
  (cd "$work" && cpack -G External --config "$build/CPackConfig.cmake" -B "$work/$1" \
    ${2:+-R "$2" -D "CPACK_PACKAGE_FILE_NAME=voruvezirud-$2-windows-x64"}) >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
  [ -f "$work/$1/voruvezirud-${2:-$version}-windows-x64.msi" ] ||
    { ls "$work/$1"; echo "FAIL: no package in $1"; exit 1; }
}
newer_version=${version%.*}.$((${version##*.} + 1))
pack first
pack rebuilt
pack newer "$newer_version"
# A package's product code.
product_code() {
  msiinfo export "$1" Property | tr -d '\r' | awk '$1 == "ProductCode" { print $2 }'
}

start=$SECONDS
mkdir "$WINEPREFIX"
"$wine" wineboot -i </dev/null >"$work/wineboot.log" 2>&1 ||
  { cat "$work/wineboot.log"; echo "FAIL: wineboot"; exit 1; }
"$wineserver" -w
echo "the Wine prefix took $((SECONDS - start)) s"

drive=$WINEPREFIX/drive_c
programs=$drive/Program\ Files/voruvezirud
# The guide's report folder is on D:, a folder of this test's.
mkdir "$work/d"
ln -s "$work/d" "$WINEPREFIX/dosdevices/d:"
reports="$work/d/Clinic Reports"
icacls_log=$drive/windows/system32/icacls.exe.log
# Explorer starts a script with the system's cmd, by its full path.
cmd='C:\windows\system32\cmd.exe'
cp "$record_run" "$drive/windows/system32/icacls.exe"
local_app_data=$("$wine" winepath -u "$("$wine" "$cmd" /c echo %LOCALAPPDATA% </dev/null | tr -d '\r')" 2>/dev/null)

# The guide's Command Prompt lines that start with $1, in its order,
# without their indent.
guide_lines() {
  tr -d '\r' <"$guide" | sed 's/^ *//' | start=$1 awk 'index($0, ENVIRON["start"]) == 1'
}
# The guide's $2nd line (1 when left out) that starts with $1; fails the
# test when there is none.
guide_line() {
  local line
  line=$(guide_lines "$1" | sed -n "${2:-1}p")
  [ -n "$line" ] || { echo "FAIL: the guide has no line '$1' (number ${2:-1})"; exit 1; }
  printf '%s\n' "$line"
}
# Runs the command line $2 in a Command Prompt in the folder $3 (Unix) and
# checks its status, for the step $1.
run_step() {
  local what=$1 line=$2 folder=$3 status
  printf '@%s\r\n' "$line" >"$work/step.cmd"
  (cd "$folder" && "$wine" "$cmd" /c "$("$wine" winepath -w "$work/step.cmd" 2>/dev/null)" \
    </dev/null >"$work/step.log" 2>&1)
  status=$?
  check "$what: '$line' ends with status 0 (got $status)" test "$status" -eq 0 ||
    { tr -d '\r' <"$work/step.log"; return 1; }
}

# The value NAME of each Add/Remove Programs entry of voruvezirud, one line
# each; with KEY, the entry's key, whose last part is the product code.
installed_entries() {
  "$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
    tr -d '\r' | awk -v name="$1" '
      /^HKEY/ { key = $0; ours = 0 }
      $1 == "DisplayName" && $3 == "voruvezirud" { ours = 1; if (name == "KEY") print key }
      ours && $1 == name { sub(/^[ \t]*[^ \t]+[ \t]+[^ \t]+[ \t]+/, ""); print }'
}
# The Start menu's folder of the package, wherever Wine puts it (in the
# installing user's, for a per-machine package).
shortcuts() {
  find "$drive" -path '*/Start Menu/Programs/voruvezirud/*.lnk' | sort
}
shortcut() {
  shortcuts | grep -F "/$1.lnk"
}
# The icacls command lines that the install ran since the last call, each
# without the program's own name.
icacls_runs() {
  [ -f "$icacls_log" ] && tr -d '\r' <"$icacls_log" | sed 's/^[^ ]* //'
  rm -f "$icacls_log"
}
# Compares the text $2 with the text $3, as same_bytes does files.
same_text() {
  printf '%s\n' "$2" >"$work/expected"
  printf '%s\n' "$3" >"$work/actual"
  same_bytes "$1" "$work/expected" "$work/actual"
}
# The installer's note of the folders and groups.
noted() {
  "$wine" reg query 'HKLM\Software\voruvezirud' /v "$1" 2>/dev/null | tr -d '\r' |
    awk -v name="$1" '$1 == name { sub(/^[ \t]*[^ \t]+[ \t]+[^ \t]+[ \t]+/, ""); print }'
}

# The install, as the guide has it, in the package's folder.
install_line=$(guide_line 'msiexec /i voruvezirud-')
run_step "install" "$install_line" "$work/first"
for file in voruvezirud.exe voruvezirud-export.exe README.txt open-reports-page.cmd uninstall.cmd; do
  check "the install puts $file in Program Files\\voruvezirud" test -f "$programs/$file"
done
same_bytes "the installed guide" "$guide" "$programs/README.txt"
check "the install makes the report folder D:\\Clinic Reports, empty" \
  test -d "$reports" -a -z "$(ls -A "$reports")"
for exe in voruvezirud voruvezirud-export; do
  resource=$(strings -el "$programs/$exe.exe" | grep -A1 -x -E 'FileVersion|ProductVersion|OriginalFilename')
  check "$exe.exe carries the version $version and its name in its version resource" \
    test "$(grep -A1 -x FileVersion <<<"$resource" | tail -1)" = "$version" -a \
    "$(grep -A1 -x ProductVersion <<<"$resource" | tail -1)" = "$version" -a \
    "$(grep -A1 -x OriginalFilename <<<"$resource" | tail -1)" = "$exe.exe"
done
check "a command line's properties are secure ones, passed to the install's system side" \
  grep -q '^SecureCustomProperties.INSTALLDIR;REPORTDIR;INTERVIEWERS;SENDACCOUNT;' \
  <(msiinfo export "$work/first/voruvezirud-$version-windows-x64.msi" Property | tr -d '\r')
check "Add/Remove Programs lists voruvezirud $version" \
  test "$(installed_entries DisplayVersion)" = "$version"
check "its entry names the install folder" \
  test "$(installed_entries InstallLocation)" = 'C:\Program Files\voruvezirud\'
check "its entry's help is the installed guide" \
  test "$(installed_entries HelpLink)" = 'C:\Program Files\voruvezirud\README.txt'
mapfile -t links < <(shortcuts)
check "the Start menu has three shortcuts (got ${#links[@]})" test "${#links[@]}" -eq 3
for name in "voruvezirud questionnaire" "voruvezirud reports page" "voruvezirud guide"; do
  check "the Start menu has '$name'" test -n "$(shortcut "$name")"
done
# A shortcut's target is in its ANSI strings, its working folder in its
# UTF-16 ones.
if [ -n "$(shortcut 'voruvezirud questionnaire')" ]; then
  check "the questionnaire's shortcut starts the installed program" \
    grep -qxF 'C:\Program Files\voruvezirud\voruvezirud.exe' <(strings "$(shortcut 'voruvezirud questionnaire')")
  check "the questionnaire's shortcut starts in the report folder" \
    grep -qxF 'D:\Clinic Reports\' <(strings -el "$(shortcut 'voruvezirud questionnaire')")
fi
if [ -n "$(shortcut 'voruvezirud reports page')" ]; then
  check "the reports page's shortcut starts the script in the programs' folder" \
    grep -qxF 'C:\Program Files\voruvezirud\open-reports-page.cmd' <(strings "$(shortcut 'voruvezirud reports page')")
  check "the reports page's shortcut does not start in the report folder" \
    grep -qxF 'C:\Program Files\voruvezirud\' <(strings -el "$(shortcut 'voruvezirud reports page')")
fi

# The report folder's rights, as icacls was asked for them: SYSTEM and the
# Administrators full control; the interviewers traverse, list, read and
# make files in the folder, and read, write and append to its files, but
# never delete them or change their permissions; their creator full
# control; nothing inherited.
folder_rights='/inheritance:r /grant:r *S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F *S-1-3-0:(OI)(CI)(IO)F "CLINIC\Interviewers:(RD,WD,REA,X,RA,RC,S)"'
file_rights='/grant "CLINIC\Interviewers:(OI)(IO)(RD,WD,AD,REA,WEA,RA,WA,RC,S)"'
runs=$(icacls_runs)
same_text "the install's icacls command lines" \
  "$(printf '"D:\\Clinic Reports\\\\" %s\n' "$folder_rights" "$file_rights")" "$runs"
# Without the installer, the guide gives the same rights by hand.
same_text "the guide's icacls lines without the installer" \
  "$(printf '%s\n' "$folder_rights" "$file_rights")" \
  "$(guide_lines 'icacls "D:\Clinic Reports" /' | grep -v remove | sed 's/^icacls "D:\\Clinic Reports" //')"

# A rebuild of the same version replaces it, while the report folder is
# still empty: one entry, the rebuild's, and the same report folder, not
# made anew, with its permissions left alone.
folder_id=$(stat -c %i "$reports")
upgrade_line=$(guide_line "msiexec /i voruvezirud-$version-windows-x64.msi /qn" 2)
run_step "rebuild of $version" "$upgrade_line" "$work/rebuilt"
check "Add/Remove Programs lists voruvezirud $version once" \
  test "$(installed_entries DisplayVersion)" = "$version"
rebuilt_code=$(product_code "$work/rebuilt/voruvezirud-$version-windows-x64.msi")
check "the entry is the rebuild's, $rebuilt_code" \
  test "$(installed_entries KEY | sed 's/.*\\//')" = "$rebuilt_code"
check "the rebuild keeps the report folder, the same one" \
  test "$(stat -c %i "$reports" 2>/dev/null)" = "$folder_id"
check "the rebuild leaves the report folder's permissions alone" test -z "$(icacls_runs)"
check "the rebuild leaves three shortcuts" test "$(shortcuts | wc -l)" -eq 3

# The report file, made by the administrator; then an interview with the
# installed questionnaire in the report folder, as its shortcut starts it,
# and the installed exporter.
run_step "the report file" "$(guide_line 'type nul >> "D:\Clinic Reports\etohdsmv.txt"')" "$work"
check "the guide's line makes the report file, empty" \
  test -f "$reports/etohdsmv.txt" -a ! -s "$reports/etohdsmv.txt"
printf '%s\r\n' 13/12/2026 Anna Berg 02/05/1980 y n y n n y n n n y n |
  (cd "$reports" && "$wine" 'C:\Program Files\voruvezirud\voruvezirud.exe' >/dev/null 2>&1)
check "the installed questionnaire saves its report in REPORTDIR" \
  test $? -eq 0 -a -s "$reports/etohdsmv.txt"
# The guide's Command Prompt for the exporter, in a folder of the user's
# own: its two settings, the table and the CSV.
mkdir "$work/mine"
{
  echo '@echo off'
  guide_line 'set "PATH=C:\Program Files\voruvezirud;%PATH%"'
  guide_line 'set "REPORTS=D:\Clinic Reports\etohdsmv.txt"'
  guide_line 'voruvezirud-export "%REPORTS%"'
  guide_line 'voruvezirud-export --format csv --output reports.csv "%REPORTS%"'
} | sed 's/   *a table of.*//' | perl -pe 's/\n/\r\n/' >"$work/exports.cmd"
(cd "$work/mine" && "$wine" "$cmd" /c "$("$wine" winepath -w "$work/exports.cmd" 2>/dev/null)" \
  </dev/null >"$work/exports.log" 2>&1)
check "the guide's table shows the report" \
  grep -q '^     1  13/12/2026  Anna Berg .* 4  moderate$' <(tr -d '\r' <"$work/exports.log") ||
  tr -d '\r' <"$work/exports.log"
check "the guide's CSV lands in the user's folder" grep -q 'Berg' "$work/mine/reports.csv"

# An interviewer plants a program of each name that the scripts and the
# guide start, and scripts of the same names, in the report folder.
planted=(voruvezirud-export reg cmd start winebrowser rundll32 explorer PING msiexec icacls)
for name in "${planted[@]}"; do
  cp "$record_run" "$reports/$name.exe"
  printf '@echo %%~f0>>"%%~f0.log"\r\n' >"$reports/$name.cmd"
done
printf '@echo %%~f0>>"%%~f0.log"\r\n' >"$reports/open-reports-page.cmd"
# The ones that ran, by the notes they left.
planted_runs() {
  (cd "$reports" && ls -- *.log 2>/dev/null)
}

# The reports page, started in the report folder, the worst place: it
# writes the page in the user's own folder with the installed exporter.
page=$local_app_data/voruvezirud/reports.html
(cd "$reports" && "$wine" "$cmd" /c 'C:\Program Files\voruvezirud\open-reports-page.cmd' \
  </dev/null >"$work/page.log" 2>&1)
check "the installed reports page ends with status 0 (got $?)" test $? -eq 0 ||
  tr -d '\r' <"$work/page.log"
check "it writes the page in the user's own folder with the installed exporter" \
  grep -q 'Berg' "$page"
check "it writes nothing in the report folder" test ! -e "$reports/reports.html"
check "no program or script in the report folder ran (ran: $(planted_runs))" test -z "$(planted_runs)"

# The nightly send: its folder, the account's right to read the reports by
# installing the package again, which keeps the interviewers it was given.
run_step "the send's folder" "$(guide_line 'mkdir C:\ProgramData\voruvezirud\send')" "$work"
run_step "the send's account" "$(guide_line 'msiexec /i voruvezirud-' 3)" "$work/rebuilt"
same_text "the icacls command lines for the send's account" \
  "$(printf '"D:\\Clinic Reports\\\\" %s\n' "$folder_rights" "$file_rights" \
    '/grant:r "voruvezirud-send:(OI)(CI)RX"')" "$(icacls_runs)"
# The guide's script, with its server in loopback and its wait of 15
# minutes cut to none, in the send's folder. Without the key, each send
# fails with status 2 and is tried 4 times.
send=$drive/ProgramData/voruvezirud/send
tr -d '\r' <"$guide" | sed -n '/^     @echo off$/,/^     goto try$/s/^     //p' |
  sed -e 's|^set "url=.*"$|set "url=https://127.0.0.1:1/r4"|' -e 's|^set "wait=901"$|set "wait=1"|' |
  perl -pe 's/\n/\r\n/' >"$send/send-nightly.cmd"
check "the guide's script waits 900 seconds (ping -n 901)" \
  grep -q '^     set "wait=901"' <(tr -d '\r' <"$guide")
# Runs the send script in a Command Prompt in the report folder, sets
# "status", and "tries" to the tries that its log shows.
send_nightly() {
  rm -f "$send/send.log"
  (cd "$reports" && "$wine" "$cmd" /c 'C:\ProgramData\voruvezirud\send\send-nightly.cmd' \
    </dev/null >"$work/send.out" 2>&1)
  status=$?
  tries=$(grep -c ': try [0-9] of 4' "$send/send.log" 2>/dev/null)
}
send_nightly
check "a send without its key ends with status 2 (got $status)" test "$status" -eq 2
check "it is tried 4 times (got $tries)" test "$tries" -eq 4 || tr -d '\r' <"$send/send.log"
check "the log says why, the exporter's own words" \
  grep -q '^voruvezirud-export: --private-key: .*fhir-key.pem' <(tr -d '\r' <"$send/send.log")
# A stand-in for the exporter ends with each status: only a failure that a
# later try may mend is tried again.
cp "$programs/voruvezirud-export.exe" "$work/exporter.exe"
cp "$record_run" "$programs/voruvezirud-export.exe"
for case in "0 1" "1 1" "64 1" "3 4"; do
  read -r exit_status expected_tries <<<"$case"
  echo "$exit_status" >"$programs/voruvezirud-export.exe.status"
  rm -f "$programs/voruvezirud-export.exe.log"
  send_nightly
  check "a send that ends with $exit_status: the script ends with it (got $status)" \
    test "$status" -eq "$exit_status"
  check "a send that ends with $exit_status is tried $expected_tries times (got $tries)" \
    test "$tries" -eq "$expected_tries"
done
check "the script sends the report file that the installer noted" \
  grep -q ' "D:\\Clinic Reports\\etohdsmv.txt" *$' <(tr -d '\r' <"$programs/voruvezirud-export.exe.log") ||
  cat "$programs/voruvezirud-export.exe.log"
cp "$work/exporter.exe" "$programs/voruvezirud-export.exe"
rm -f "$programs"/voruvezirud-export.exe.*

# The removal by the upgrade code, as the guide has it, started in the
# report folder.
cp "$reports/etohdsmv.txt" "$work/report.before"
run_step "removal" "$(guide_line '"C:\Program Files\voruvezirud\uninstall.cmd" /qn')" "$reports"
# Wine's cmd holds the script it runs open, so the programs' folder that
# held uninstall.cmd is still in use when msiexec would remove it.
check "the removal removes the programs" test -z "$(ls -A "$programs" 2>/dev/null)" ||
  ls -la "$programs"
check "the removal removes the shortcuts" test -z "$(shortcuts)"
check "the removal removes the Start menu's folder" \
  test -z "$(find "$drive" -path '*/Start Menu/Programs/voruvezirud')"
check "the removal removes the Add/Remove Programs entry" \
  test -z "$(installed_entries DisplayName)"
check "the removal keeps the report folder, the same one" \
  test "$(stat -c %i "$reports" 2>/dev/null)" = "$folder_id"
same_bytes "the report file after the removal" "$work/report.before" "$reports/etohdsmv.txt"
check "the removal keeps the note of the report folder" test "$(noted ReportFolder)" = 'D:\Clinic Reports\'
check "no program or script in the report folder ran (ran: $(planted_runs))" test -z "$(planted_runs)"

# Installed again without REPORTDIR, into another programs' folder, it
# finds the report folder and its groups, so it leaves its permissions
# alone.
run_step "install again" "$upgrade_line INSTALLDIR=\"C:\\Apps\\voruvezirud\"" "$work/first"
programs=$drive/Apps/voruvezirud
check "the install puts the programs in INSTALLDIR" test -f "$programs/voruvezirud.exe"
check "the questionnaire's shortcut starts in the same report folder" \
  grep -qxF 'D:\Clinic Reports\' <(strings -el "$(shortcut 'voruvezirud questionnaire')")
check "the install leaves the report folder's permissions alone" test -z "$(icacls_runs)"

# A newer version keeps the programs' folder without being told it again.
run_step "upgrade to $newer_version" "${upgrade_line//$version/$newer_version}" "$work/newer"
check "Add/Remove Programs lists only the newer version $newer_version" \
  test "$(installed_entries DisplayVersion)" = "$newer_version"
check "the upgrade keeps the programs' folder" \
  test -f "$programs/voruvezirud.exe" -a ! -e "$drive/Program Files/voruvezirud/voruvezirud.exe"
check "the upgrade keeps the report file" test -s "$reports/etohdsmv.txt"
# An older version does not replace it.
printf '@%s\r\n' "$upgrade_line" >"$work/step.cmd"
(cd "$work/first" && "$wine" "$cmd" /c "$("$wine" winepath -w "$work/step.cmd" 2>/dev/null)" \
  </dev/null >/dev/null 2>&1)
check "installing $version over $newer_version fails (status $?)" test $? -ne 0
check "and leaves $newer_version installed" \
  test "$(installed_entries DisplayVersion)" = "$newer_version" -a -f "$programs/voruvezirud.exe"

# A failing icacls fails the install of a new report folder.
run_step "removal" "\"C:\\Apps\\voruvezirud\\uninstall.cmd\" /qn" "$work"
echo 5 >"$drive/windows/system32/icacls.exe.status"
"$wine" msiexec /i "$("$wine" winepath -w "$work/first/voruvezirud-$version-windows-x64.msi" 2>/dev/null)" \
  /qn 'REPORTDIR=D:\Other' </dev/null >/dev/null 2>&1
check "an install whose icacls fails ends with a status other than 0 (got $?)" test $? -ne 0
check "it installs nothing" test -z "$(installed_entries DisplayName)" -a ! -e "$programs/voruvezirud.exe"
check "it keeps the note of the report folder" test "$(noted ReportFolder)" = 'D:\Clinic Reports\'
same_text "the failing install's icacls command lines: the first, with the groups it found" \
  "\"D:\\Other\\\\\" $folder_rights" "$(icacls_runs)"

run_step "forget the folders" "$(guide_line 'reg delete HKLM\Software\voruvezirud')" "$work"
check "the note of the report folder is gone" test -z "$(noted ReportFolder)"
# Then a plain install makes the default report folder for every user of
# the computer, the built-in Users group.
rm -f "$drive/windows/system32/icacls.exe.status"
run_step "install without properties" "$upgrade_line" "$work/first"
check "the default report folder is C:\ProgramData\voruvezirud\reports" \
  test -d "$drive/ProgramData/voruvezirud/reports"
same_text "the default icacls command lines" \
  "$(printf '"C:\\ProgramData\\voruvezirud\\reports\\\\" %s\n' \
    "${folder_rights//CLINIC\\Interviewers/*S-1-5-32-545}" \
    "${file_rights//CLINIC\\Interviewers/*S-1-5-32-545}")" "$(icacls_runs)"
echo "the whole test took $((SECONDS - start)) s after cpack"
finish
