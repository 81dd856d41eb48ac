#!/usr/bin/env bash
# What --output leaves: a new file its owner's alone, an existing one's mode,
# owner and group kept, and after a full disk, a request to end the run or a
# folder that takes no new file, the earlier export exactly as it was, with
# no new file left beside it.
#   export_output.sh LF|CRLF TESTS_DIR -- EXPORTER...
here=$(dirname "$0")
. "$here/lib.sh"
parse_program "$@"
typical=$2/transcripts/typical
me=voruvezirud-export
ulimit -c 0

# N distinct reports (the first name numbered, so that FHIR keeps each one)
# with the program's line ends.
reports() {
  perl -0777 -ne 'for my $i (1 .. '"$1"') {
      (my $r = $_) =~ s/^FIRST NAME:  Anna/FIRST NAME:  Anna$i/; print $r }' \
    "$typical/report" >"$work/plain-reports"
  with_line_ends "$work/plain-reports"
}

# Runs the exporter in the folder $1 with the arguments after it (paths
# relative: Windows takes "/tmp/..." for an option): status and
# standard error (without CRs) in "$work/err".
export_in() {
  local dir=$1
  shift
  (cd "$dir" && exec "${program[@]}" "$@") >/dev/null 2>"$work/err-raw"
  status=$?
  tr -d '\r' <"$work/err-raw" >"$work/err"
}

# Checks the folder $2 holds the files $3... and no others (no new file left
# beside the output), for the case $1.
only_files() {
  local what=$1 dir=$2
  shift 2
  local found expected
  found=$(cd "$dir" && ls -A | sort | tr '\n' ' ')
  expected=$( (($# > 0)) && printf '%s\n' "$@" | sort | tr '\n' ' ')
  check "$what: the folder holds $expected(got $found)" [ "$found" = "$expected" ]
}

# The line that names the output and the system's reason; under Wine the
# reason is Windows' own words, so only its presence is checked.
expect_reason() {
  local what=$1 name=$2 reason=$3 line
  line=$(head -n 1 "$work/err")
  if [ "$line_end" = LF ]; then
    check "$what: says why (got '$line')" [ "$line" = "$me: $name: $reason" ]
  else
    check "$what: says why (got '$line')" [ "${line#"$me: $name: "}" != "$line" ]
  fi
  check "$what: one line on standard error" [ "$(wc -l <"$work/err")" -eq 1 ]
}

# --- Who may read the output -------------------------------------------------
# name | owner:group and mode before (none: no file) | umask | after
mode_cases=(
  "new file|none|022|root:root 600"
  "new file under a umask that takes the owner's write|none|277|root:root 600"
  "a group's file|root:daemon 640|022|root:daemon 640"
  "another user's file, replaced by root|nobody:daemon 660|022|nobody:daemon 660"
)
if [ "$line_end" = CRLF ]; then
  echo "skipped under Wine: modes, owners and groups (a Windows program's new file takes its folder's permissions)"
  mode_cases=("file replaced under Wine|root:root 644|022|")
fi
new_workdir
reports 3 >"$work/three.txt"
(cd "$work/run" && "${program[@]}" --format csv ../three.txt) >"$work/expected-csv"
for entry in "${mode_cases[@]}"; do
  IFS='|' read -r name before mask after <<<"$entry"
  rm -f "$work/run/out.csv"
  if [ "$before" != none ]; then
    printf 'an earlier export\n' >"$work/run/out.csv"
    chown "${before% *}" "$work/run/out.csv"
    chmod "${before#* }" "$work/run/out.csv"
  fi
  (cd "$work/run" && umask "$mask" && exec "${program[@]}" --format csv --output out.csv ../three.txt) \
    >/dev/null 2>"$work/err"
  status=$?
  check "$name: exit status is 0 (got $status)" [ "$status" -eq 0 ] || cat "$work/err"
  same_bytes "$name: the whole export" "$work/expected-csv" "$work/run/out.csv"
  if [ -n "$after" ]; then
    got=$(stat -c '%U:%G %a' "$work/run/out.csv")
    check "$name: $after under umask $mask (got $got)" [ "$got" = "$after" ]
  fi
  only_files "$name" "$work/run" out.csv
done

# A symbolic link leads to the file to replace, and stays; one that leads
# nowhere is refused.
if [ "$line_end" = LF ]; then
  rm -f "$work/run/out.csv"
  printf 'an earlier export\n' >"$work/run/target.csv"
  chmod 640 "$work/run/target.csv"
  ln -s target.csv "$work/run/link.csv"
  export_in "$work/run" --format csv --output link.csv ../three.txt
  check "link: exit status is 0 (got $status)" [ "$status" -eq 0 ] || cat "$work/err"
  check "link: still a link" [ -L "$work/run/link.csv" ]
  same_bytes "link: the file it leads to" "$work/expected-csv" "$work/run/target.csv"
  check "link: the file keeps its mode" [ "$(stat -c %a "$work/run/target.csv")" = 640 ]
  ln -s missing/out.csv "$work/run/nowhere.csv"
  export_in "$work/run" --format csv --output nowhere.csv ../three.txt
  check "link to nowhere: exit status is 2 (got $status)" [ "$status" -eq 2 ]
  expect_reason "link to nowhere" nowhere.csv "No such file or directory"
  check "link to nowhere: still a link" [ -L "$work/run/nowhere.csv" ]
  only_files "links" "$work/run" link.csv nowhere.csv target.csv
fi

# --- A full disk ------------------------------------------------------------
# A small tmpfs holds a good export; filled up, it has no room for a larger
# one, which must fail without touching the good one.
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=1000k voruvezirud-test "$work/run" 2>/dev/null; then
  reports 20 >"$work/small.txt"
  reports 300 >"$work/large.txt"
  export_in "$work/run" --format fhir --output out.json ../small.txt
  check "full disk: the earlier export succeeds (got $status)" [ "$status" -eq 0 ] || cat "$work/err"
  cp "$work/run/out.json" "$work/good.json"
  # What stays free is less than the larger export takes.
  { head -c $((1000 * 1024 - 600 * 1024 - $(wc -c <"$work/good.json"))) /dev/zero >"$work/run/filler"; } 2>/dev/null
  export_in "$work/run" --format fhir --output out.json ../large.txt
  check "full disk: exit status is 2 (got $status)" [ "$status" -eq 2 ]
  expect_reason "full disk" out.json "No space left on device"
  same_bytes "full disk: the earlier export" "$work/good.json" "$work/run/out.json"
  only_files "full disk" "$work/run" filler out.json
  umount "$work/run"
else
  echo "skipped: a full disk (mounting a small tmpfs needs root, or a container that allows it)"
fi

# --- A request to end the run -----------------------------------------------
# The reports come through a pipe that the test keeps open, so the export is
# surely under way, its new file part written, when the signal comes, and
# cannot end by itself meanwhile.
signal_cases=("INT|earlier" "TERM|earlier" "HUP|none" "QUIT|earlier")
if [ "$line_end" = CRLF ]; then
  echo "skipped under Wine: SIGTERM, SIGHUP and SIGQUIT, which Wine acts on itself" \
    "without telling the program (as TerminateProcess would on Windows)"
  signal_cases=("INT|earlier" "INT|none")
fi
# More than the 64 KiB that the exporter writes at a time.
feed_reports=$work/feed-reports
reports 1000 >"$feed_reports"
for entry in "${signal_cases[@]}"; do
  IFS='|' read -r sig before <<<"$entry"
  name="SIG$sig, $before file before"
  new_workdir
  files=()
  if [ "$before" = earlier ]; then
    printf 'an earlier export\n' >"$work/run/out.csv"
    cp "$work/run/out.csv" "$work/earlier"
    files=(out.csv)
  fi
  mkfifo "$work/feed"
  (cd "$work/run" && exec "${program[@]}" --format csv --output out.csv - <"$work/feed" \
    >/dev/null 2>"$work/err-raw") &
  pid=$!
  exec 5>"$work/feed"
  cat "$feed_reports" >&5
  # Until the new file has its first part.
  for _ in $(seq 600); do
    compgen -G "$work/run/out.csv.??????" >/dev/null &&
      [ -s "$(compgen -G "$work/run/out.csv.??????" | head -n 1)" ] && break
    sleep 0.05
  done
  check "$name: a new file was being written" [ -s "$(compgen -G "$work/run/out.csv.??????" | head -n 1)" ]
  kill -s "$sig" "$pid"
  # Quietly: the shell would announce the death by a signal.
  wait "$pid" 2>/dev/null
  status=$?
  exec 5>&-
  tr -d '\r' <"$work/err-raw" >"$work/err"
  if [ "$line_end" = LF ]; then
    check "$name: ended by the signal (got status $status)" [ "$status" -eq $((128 + $(kill -l "$sig"))) ]
  else
    check "$name: not a success (got status $status)" [ "$status" -ne 0 ]
  fi
  check "$name: says so (got '$(cat "$work/err")')" \
    [ "$(cat "$work/err")" = "$me: out.csv: not written: the export was stopped" ]
  [ "$before" = earlier ] && same_bytes "$name: the earlier export" "$work/earlier" "$work/run/out.csv"
  only_files "$name" "$work/run" "${files[@]}"
done

# --- A folder that takes no new file ----------------------------------------
# The earlier export may be writable, but only a new file beside it can land
# whole: the export fails and leaves it. Root may write in any folder, so
# the exporter runs as nobody; a read-only file system stops root too.
new_workdir
reports 3 >"$work/run/reports.txt"
printf 'an earlier export\n' >"$work/run/out.csv"
cp "$work/run/out.csv" "$work/earlier"
chmod 755 "$work" "$work/run"
chmod 644 "$work/run/reports.txt"
if [ "$line_end" = LF ] && [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null &&
  chown nobody "$work/run/out.csv" &&
  setpriv --reuid=nobody --regid=nogroup --clear-groups "${program[@]}" --version >/dev/null 2>&1; then
  (cd "$work/run" && exec setpriv --reuid=nobody --regid=nogroup --clear-groups \
    "${program[@]}" --format csv --output out.csv reports.txt) >/dev/null 2>"$work/err"
  status=$?
  check "folder not writable: exit status is 2 (got $status)" [ "$status" -eq 2 ]
  expect_reason "folder not writable" out.csv "Permission denied"
  same_bytes "folder not writable: the earlier export" "$work/earlier" "$work/run/out.csv"
  only_files "folder not writable" "$work/run" out.csv reports.txt
else
  echo "skipped: a folder the user may not write in (needs Linux, root and setpriv to run as nobody)"
fi
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=256k voruvezirud-test "$work/run" 2>/dev/null; then
  cp "$work/earlier" "$work/run/out.csv"
  reports 3 >"$work/run/reports.txt"
  mount -o remount,ro "$work/run"
  export_in "$work/run" --format csv --output out.csv reports.txt
  check "read-only file system: exit status is 2 (got $status)" [ "$status" -eq 2 ]
  expect_reason "read-only file system" out.csv "Read-only file system"
  same_bytes "read-only file system: the earlier export" "$work/earlier" "$work/run/out.csv"
  only_files "read-only file system" "$work/run" out.csv reports.txt
  umount "$work/run"
else
  echo "skipped: a read-only file system (mounting a tmpfs needs root)"
fi

# --- --output-dir and the Bundles of an earlier export -----------------------
# What the folder holds before | whether the export writes into it. Any
# bundle-*.json is refused, as the curl loop would send it with the new ones.
dir_cases=(
"bundle-000002.json bundle-000003.json|refused"
"bundle-000001.json|refused"
"bundle-old.json|refused"
"notes.txt bundle.json bundle-000001.json.reply|written"
)
mkdir -p "$work/dirs"
reports 3 >"$work/dirs/reports.txt"
for row in "${dir_cases[@]}"; do
  files=${row%%|*}
  want=${row##*|}
  rm -rf "$work/dirs/out" && mkdir "$work/dirs/out"
  for f in $files; do printf 'stale\n' >"$work/dirs/out/$f"; done
  export_in "$work/dirs" --format fhir --output-dir out reports.txt
  if [ "$want" = refused ]; then
    check "--output-dir holding $files: exit status is 2 (got $status)" [ "$status" -eq 2 ]
    check "--output-dir holding $files: says why" \
      grep -q "^$me: out: already holds the Bundles of an earlier export (bundle-.*\.json \.\.\.): remove them, or name another folder$" "$work/err"
    only_files "--output-dir holding $files" "$work/dirs/out" $files
  else
    check "--output-dir holding $files: exit status is 0 (got $status)" [ "$status" -eq 0 ] || cat "$work/err"
    only_files "--output-dir holding $files" "$work/dirs/out" $files bundle-000001.json
  fi
done
finish
