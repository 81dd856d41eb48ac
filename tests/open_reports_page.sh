#!/usr/bin/env bash
# The ZIP's double-click to the HTML page, under Wine, laid out as the guide
# says: open-reports-page.cmd with the exporter in a programs' folder, the
# reports in a report folder apart. Given the report folder, or finding it
# where the guide's reg lines note it, the script writes reports.html in the
# user's own folder (%LOCALAPPDATA%\voruvezirud) and opens it in the default
# browser, also when some report is damaged (status 1). It is started in
# the report folder, the worst place, where an interviewer has put a
# program of each name that it and `start` may run, and scripts of the same
# names: none of them runs. When the export fails, the window stays open
# with the reason until a key is pressed, and nothing is opened; without a
# report folder it says how to give one (status 64).
#   open_reports_page.sh CRLF TESTS_DIR CMD_FILE QUESTIONNAIRE RECORD_RUN GUIDE -- WINE EXPORTER
# Wine's browser is set, in the Wine prefix, to a script that notes what it
# is asked to open.
here=$(dirname "$0")
. "$here/lib.sh"
parse_program "$@"
cmd_file=$3
questionnaire=$4
record_run=$5
guide=$6
wine=${program[0]}
exporter=${program[1]}

new_workdir
# The reports in "run", the programs apart.
run=$work/run
programs=$work/programs
mkdir "$programs"
cp "$cmd_file" "$exporter" "$programs/"
opened=$work/opened
cat >"$work/browser" <<EOF
#!/bin/sh
echo "\$@" >>"$opened"
EOF
chmod +x "$work/browser"
"$wine" reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /d "$work/browser" /f \
  >/dev/null 2>&1 || { echo "FAIL: could not set Wine's browser"; exit 1; }
# No note of a report folder from an earlier run.
"$wine" reg delete 'HKLM\Software\voruvezirud' /f >/dev/null 2>&1

for who in "Anna Berg" "Li Wang"; do
  printf '%s\n' 13/12/2026 $who 02/05/1980 y n y n n y n n n y n |
    (cd "$run" && "$wine" "$questionnaire" >/dev/null)
done
winpath() { "$wine" winepath -w "$1" 2>/dev/null; }
script=$(winpath "$programs/open-reports-page.cmd")
reports=$(winpath "$run")
# Explorer starts a script with the system's cmd, by its full path.
cmd='C:\windows\system32\cmd.exe'
page=$("$wine" winepath -u "$("$wine" "$cmd" /c echo %LOCALAPPDATA% </dev/null | tr -d '\r')" \
  2>/dev/null)/voruvezirud/reports.html

# What an interviewer may put in the report folder: the exporter, the
# system's commands and start's helpers, as programs and as scripts.
for name in voruvezirud-export reg cmd start winebrowser rundll32 explorer; do
  cp "$record_run" "$run/$name.exe"
  printf '@echo %%~f0>>"%%~f0.log"\r\n' >"$run/$name.cmd"
done
planted_runs() {
  (cd "$run" && ls -- *.log 2>/dev/null)
}

# Waits up to 20 seconds for the browser to be asked to open something:
# `start` returns before it is.
wait_opened() {
  local i
  for i in $(seq 200); do
    [ -s "$opened" ] && return 0
    sleep 0.1
  done
  return 1
}
# Runs the script in the report folder with the arguments given; sets
# "status".
open_page() {
  rm -f "$page" "$opened"
  (cd "$run" && "$wine" "$cmd" /c "$script" "$@" </dev/null >"$work/console" 2>&1)
  status=$?
}

# A whole file, then the same with junk after its last report.
for tail in "" "junk"; do
  printf '%s' "$tail" >>"$run/etohdsmv.txt"
  open_page "$reports"
  expected_status=0
  [ -n "$tail" ] && expected_status=1
  check "status $expected_status with '$tail' at the end (console: $(tr -d '\r' <"$work/console"))" \
    test "$status" -eq "$expected_status"
  check "the page is written in the user's own folder" grep -q 'Wang' "$page"
  check "the page is opened in the browser" wait_opened
  check "the browser is asked for that page" grep -qxF "file://$page" "$opened"
done
check "nothing is written in the report folder" test ! -e "$run/reports.html"

# Without a report folder the script says how to give one.
open_page
check "without a report folder, status 64 (got $status)" test "$status" -eq 64
check "it says how to give the report folder" \
  grep -q '^  open-reports-page.cmd "D:\\Clinic Reports"' <(tr -d '\r' <"$work/console")
# The guide's notes of the folders, for a copy of the ZIP, with this test's
# folders in place of the guide's.
mapfile -t notes < <(tr -d '\r' <"$guide" | sed -n 's/^  \(reg add HKLM\\Software\\voruvezirud .*\)/\1/p')
check "the guide notes two folders" test "${#notes[@]}" -eq 2
for note in "${notes[@]}"; do
  note=${note//D:\\Clinic Reports/$reports}
  note=${note//C:\\Program Files\\voruvezirud/$(winpath "$programs")}
  printf '@%s\r\n' "$note" >"$work/note.cmd"
  "$wine" "$cmd" /c "$(winpath "$work/note.cmd")" </dev/null >/dev/null 2>&1
  check "'$note' ends with status 0" test $? -eq 0
done
open_page
check "with the folder noted, the page is written without being told it (status $status)" \
  grep -q 'Wang' "$page"
"$wine" reg delete 'HKLM\Software\voruvezirud' /f >/dev/null 2>&1
check "no program or script in the report folder ran (ran: $(planted_runs))" test -z "$(planted_runs)"

# A failed export: no report file. The window must wait for a key with the
# exporter's reason on it, and open nothing.
rm -f "$run/etohdsmv.txt" "$page" "$opened"
mkfifo "$work/keys"
(cd "$work" && exec "$wine" "$cmd" /c "$script" "$reports" <"$work/keys" >"$work/console" 2>&1) &
pid=$!
exec 5>"$work/keys"
waiting() {
  local i
  for i in $(seq 300); do
    grep -q 'Press any key' "$work/console" && return 0
    sleep 0.1
  done
  return 1
}
check "the window asks for a key" waiting
sleep 2
check "the window stays open until the key" kill -0 "$pid"
check "the window shows the exporter's reason" \
  grep -q '^voruvezirud-export: .*etohdsmv.txt: [A-Z]' "$work/console"
printf 'x\r\n' >&5
exec 5>&-
wait "$pid"
status=$?
check "the window closes after the key, with the exporter's status 2 (got $status)" \
  test "$status" -eq 2
sleep 1
check "nothing is opened" test ! -e "$opened"
cat "$work/console"
finish
