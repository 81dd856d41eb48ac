#!/usr/bin/env bash
# The ZIP's double-click to the HTML page, under Wine: open-reports-page.cmd,
# started from another folder as Explorer may, writes reports.html beside
# itself from the etohdsmv.txt there and opens it in the default browser,
# also when some report is damaged (status 1). When the export fails, the
# window stays open with the reason until a key is pressed, and nothing is
# opened.
#   open_reports_page.sh CRLF TESTS_DIR CMD_FILE QUESTIONNAIRE -- WINE EXPORTER
# Wine's browser is set, in the Wine prefix, to a script that notes what it
# is asked to open.
here=$(dirname "$0")
. "$here/lib.sh"
parse_program "$@"
cmd_file=$3
questionnaire=$4
wine=${program[0]}
exporter=${program[1]}

new_workdir
run=$work/run
cp "$cmd_file" "$run/open-reports-page.cmd"
cp "$exporter" "$run/"
opened=$work/opened
cat >"$work/browser" <<EOF
#!/bin/sh
echo "\$@" >>"$opened"
EOF
chmod +x "$work/browser"
"$wine" reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /d "$work/browser" /f \
  >/dev/null 2>&1 || { echo "FAIL: could not set Wine's browser"; exit 1; }

for who in "Anna Berg" "Li Wang"; do
  printf '%s\n' 13/12/2026 $who 02/05/1980 y n y n n y n n n y n |
    (cd "$run" && "$wine" "$questionnaire" >/dev/null)
done
script=$("$wine" winepath -w "$run/open-reports-page.cmd" 2>/dev/null)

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

# A whole file, then the same with junk after its last report.
for tail in "" "junk"; do
  printf '%s' "$tail" >>"$run/etohdsmv.txt"
  rm -f "$run/reports.html" "$opened"
  (cd "$work" && "$wine" cmd /c "$script" </dev/null >"$work/console" 2>&1)
  status=$?
  expected_status=0
  [ -n "$tail" ] && expected_status=1
  check "status $expected_status with '$tail' at the end (console: $(tr -d '\r' <"$work/console"))" \
    test "$status" -eq "$expected_status"
  check "the page is written beside the script" grep -q 'Li Wang\|Wang' "$run/reports.html"
  check "the page is opened in the browser" wait_opened
  check "the browser is asked for that page" \
    grep -q "^file://$run/reports.html\$" "$opened"
done

# A failed export: no report file. The window must wait for a key with the
# exporter's reason on it, and open nothing.
rm -f "$run/etohdsmv.txt" "$run/reports.html" "$opened"
mkfifo "$work/keys"
(cd "$work" && exec "$wine" cmd /c "$script" <"$work/keys" >"$work/console" 2>&1) &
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
  grep -q '^voruvezirud-export: etohdsmv.txt: [A-Z]' "$work/console"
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
