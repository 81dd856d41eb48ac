#!/usr/bin/env bash
# Runs two builds of the programs on the same inputs and compares every
# output byte for byte: a refactoring that changes no behaviour must leave
# each one as it was.
#   bench/same_outputs.sh OLD_BUILD_DIR NEW_BUILD_DIR
# Each build folder holds voruvezirud and voruvezirud-export (or the
# Windows build's .exe files, which run under Wine, in a Wine prefix of the
# script's own that it starts and stops). Both must be of one kind.
#
# The questionnaire runs on every transcript in tests/transcripts and on a
# caseload of interviews; the exporter on every transcript's report, the
# files in tests/regressions, those reports joined with LF, with CR LF and
# mixed, a file with damage and stray bytes, a file with a corrections file
# beside it, and the caseload, in every format (the table, CSV, FHIR, the
# page with a fixed date, --output-dir, Bundles split by
# --bundle-entries and --bundle-bytes), and on command lines it refuses;
# then --help and --version of both programs and `correct --help`, and
# `correct` adding a line and refusing one; last, the exporter's sends
# (with a token, --state, corrections, a client secret) to a server of the
# script's own on 127.0.0.1 (bench/recording_server.py) that notes every
# request. For each run it compares the exit status, standard output,
# standard error, every file that the run made or changed and every
# request the server got, and prints one line per output: "same" or
# "differs" with the first line that differs. Exits 0 when every output is
# the same, 1 when any differs, 2 when it cannot run.
set -u

if [ "$#" -ne 2 ] || [ ! -d "$1" ] || [ ! -d "$2" ]; then
  echo "usage: $0 OLD_BUILD_DIR NEW_BUILD_DIR" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
transcripts=$here/../tests/transcripts
regressions=$here/../tests/regressions
if ! compgen -G "$transcripts/*/console" >/dev/null || ! compgen -G "$regressions/*" >/dev/null; then
  echo "$0: no transcripts in $transcripts or no files in $regressions" >&2
  exit 2
fi
old_dir=$(cd "$1" && pwd)
new_dir=$(cd "$2" && pwd)
started=$SECONDS
# At most this many programs run at a time (old and new of one run side by
# side count as two).
parallel=4

# "linux" or "windows": the kind of build in folder $1, or nothing.
build_kind() {
  if [ -x "$1/voruvezirud" ] && [ -x "$1/voruvezirud-export" ]; then
    echo linux
  elif [ -f "$1/voruvezirud.exe" ] && [ -f "$1/voruvezirud-export.exe" ]; then
    echo windows
  fi
}
kind=$(build_kind "$old_dir")
if [ -z "$kind" ] || [ "$kind" != "$(build_kind "$new_dir")" ]; then
  echo "$0: $1 and $2 must both hold a build of the two programs, of one kind" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/same-outputs.XXXXXX")
wine=()
exe=
line_end=LF
if [ "$kind" = windows ]; then
  wine64=/usr/lib/wine/wine64
  [ -x "$wine64" ] || wine64=$(command -v wine64 || true)
  wineserver=/usr/lib/wine/wineserver
  [ -x "$wineserver" ] || wineserver=$(command -v wineserver || true)
  if [ -z "$wine64" ] || [ -z "$wineserver" ]; then
    echo "$0: a Windows build needs Wine (wine64 and wineserver)" >&2
    rm -rf "$work"
    exit 2
  fi
  wine=("$wine64")
  exe=.exe
  line_end=CRLF
  export WINEPREFIX=$work/wineprefix WINEDEBUG=-all
fi
# Stops the script's own Wine server, if any, and removes its folders (but
# for the runs' outputs, when some differ).
keep=
recorder=
clean_up() {
  if [ -n "$recorder" ]; then kill "$recorder" 2>/dev/null; fi
  if [ -n "$exe" ]; then "$wineserver" -k 2>/dev/null; fi
  if [ -n "$keep" ]; then
    rm -rf "$work/wineprefix"
  else
    rm -rf "$work"
  fi
}
trap clean_up EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
if [ -n "$exe" ]; then
  mkdir -p "$WINEPREFIX"
  "$wineserver" -p </dev/null >/dev/null 2>&1
  "$wine64" wineboot </dev/null >/dev/null 2>&1
fi

# What the runs see: a fixed page date and correction date, no token.
export VORUVEZIRUD_PAGE_DATE=10/01/2027 VORUVEZIRUD_CORRECTION_DATE=04/01/2027 TZ=UTC
unset VORUVEZIRUD_FHIR_TOKEN

# The fixtures, shared by both sides; each run copies those it needs.
fixtures=$work/fixtures
mkdir -p "$fixtures"
# Prints a file with the build's line ends.
native() {
  if [ "$line_end" = CRLF ]; then perl -pe 's/\n/\r\n/' "$1"; else cat "$1"; fi
}
crlf() { perl -pe 's/\n/\r\n/' "$1"; }
# The report file that transcript $1's run leaves, with LF line ends.
transcript_report() {
  cat "$transcripts/$1/report.before" "$transcripts/$1/report" 2>/dev/null
}

# Runs ------------------------------------------------------------------
# Every run is a number; its folder on each side, $work/SIDE/N, holds run/
# (where the program runs, with the fixtures copied in), stdout, stderr and
# status. labels[N] names it.
labels=()

# The runs' background jobs (the recording server is another).
run_pids=()
# Waits until fewer than $parallel programs run.
throttle() {
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n; done
}

# The environment of each run besides the script's own (NAME=VALUE ...).
run_env=()
# Set while runs send to the recording server: they then run one at a
# time, and each takes the requests that the server noted meanwhile.
serial=

# run_program INPUT OUT ERR COMMAND...: runs COMMAND with standard input
# from the file INPUT (or closed), its output in OUT and ERR, and returns
# its status. Under Wine a run that failed without a byte on either stream
# runs once more: neither program fails in silence, but the emulator can
# fail to start a process on a loaded machine.
run_program() {
  local input=$1 out=$2 err=$3 status
  shift 3
  for _ in 1 2; do
    if [ "$input" = closed ]; then
      "$@" <&- >"$out" 2>"$err"
    else
      "$@" <"$input" >"$out" 2>"$err"
    fi
    status=$?
    if [ "$status" -eq 0 ] || [ -z "$exe" ] || [ -s "$out" ] || [ -s "$err" ]; then
      break
    fi
  done
  return "$status"
}

# run LABEL PROGRAM STDIN FIXTURE... -- ARGS...: runs PROGRAM
# (questionnaire or exporter) of each build with ARGS in a folder holding
# the FIXTUREs (files in $fixtures, each as its own name or as SRC:NAME,
# or +N: every file that run N left on the same side), with standard
# input from the file STDIN in $fixtures, or none (closed) or null
# (/dev/null); or, as PROGRAM interviews, the questionnaire once for each
# file in the folder STDIN of $fixtures, in name order. Both sides run in
# the background.
run() {
  local label=$1 program=$2 stdin=$3 n=${#labels[@]} side fixture file
  shift 3
  local copies=()
  while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do copies+=("$1"); shift; done
  shift
  labels+=("$label")
  for side in old new; do
    local dir=$work/$side/$n build=$old_dir
    [ "$side" = new ] && build=$new_dir
    mkdir -p "$dir/run"
    : >"$dir/fixtures"
    echo "$label" >"$dir/label"
    for fixture in "${copies[@]}"; do
      if [[ "$fixture" == +* ]]; then
        local from=$work/$side/${fixture#+}/run
        cp -a "$from/." "$dir/run" || exit 2
        while read -r file; do
          echo "$file $from/$file" >>"$dir/fixtures"
        done < <(cd "$from" && find . -type f -printf '%P\n')
        continue
      fi
      cp "$fixtures/${fixture%%:*}" "$dir/run/${fixture#*:}" || exit 2
      echo "${fixture#*:} $fixtures/${fixture%%:*}" >>"$dir/fixtures"
    done
    local command=(env "${run_env[@]}" timeout 120 "${wine[@]}" "$build/voruvezirud$exe")
    [ "$program" = exporter ] && command=(env "${run_env[@]}" timeout 120 "${wine[@]}" "$build/voruvezirud-export$exe")
    throttle
    (
      cd "$dir/run" || exit
      if [ "$program" = interviews ]; then
        # One interview after another into one report file, a status each.
        for input in "$fixtures/$stdin"/*; do
          run_program "$input" ../out ../err "${command[@]}" "$@"
          echo $? >>../status
          cat ../out >>../stdout && cat ../err >>../stderr && rm ../out ../err
        done
        exit
      fi
      case $stdin in
        closed) input=closed ;;
        null) input=/dev/null ;;
        *) input=$fixtures/$stdin ;;
      esac
      run_program "$input" ../stdout ../stderr "${command[@]}" "$@"
      echo $? >../status
    ) &
    run_pids+=("$!")
    if [ -n "$serial" ]; then
      wait "$!"
      # The run's requests, numbered from 1.
      mkdir "$dir/received"
      local k=0
      for file in "$received"/*; do
        [ -e "$file" ] || continue
        k=$((k + 1))
        mv "$file" "$dir/received/$(printf '%06d' "$k")"
      done
    fi
  done
}

# Comparison ------------------------------------------------------------
outputs=0
differing=0

# Line $2 of file $1, control characters shown, cut at 100 bytes.
line_of() {
  sed -n "${2}{p;q}" "$1" | head -c 100 | cat -v
}

# compare WHAT OLD_FILE NEW_FILE: one line, "same" or "differs" with the
# first line that differs (a file missing on one side differs too).
compare() {
  outputs=$((outputs + 1))
  if [ -f "$2" ] && [ -f "$3" ] && cmp -s "$2" "$3"; then
    echo "same     $1"
    return
  fi
  differing=$((differing + 1))
  if [ ! -f "$2" ]; then
    echo "differs  $1: only the new build writes it"
    return
  elif [ ! -f "$3" ]; then
    echo "differs  $1: only the old build writes it"
    return
  fi
  # "differ: byte B, line L", "EOF on F after byte B, line L" (after L
  # whole lines), "EOF on F after byte B, in line L" or "EOF on F which
  # is empty".
  local said line
  said=$(cmp "$2" "$3" 2>&1)
  line=${said##* line }
  case $said in
    *"which is empty") line=1 ;;
    *"after byte"*", line "*) line=$((line + 1)) ;;
  esac
  echo "differs  $1: line $line: old \"$(line_of "$2" "$line")\", new \"$(line_of "$3" "$line")\""
}

# Whether file $1 of run folder $2 is a fixture left as it was copied.
unchanged_fixture() {
  local name source
  while read -r name source; do
    if [ "$name" = "$1" ]; then
      cmp -s "$2/run/$name" "$source"
      return
    fi
  done <"$2/fixtures"
  return 1
}

# Compares every output of run N.
compare_run() {
  local n=$1 label=${labels[$1]} old=$work/old/$1 new=$work/new/$1 file
  compare "$label: status" "$old/status" "$new/status"
  compare "$label: standard output" "$old/stdout" "$new/stdout"
  compare "$label: standard error" "$old/stderr" "$new/stderr"
  # The names and modes of the files and folders the run leaves.
  for side in old new; do
    (cd "$work/$side/$n/run" && find . -mindepth 1 -printf '%M %P\n' | LC_ALL=C sort) \
      >"$work/$side/$n/listing"
  done
  compare "$label: files" "$old/listing" "$new/listing"
  while read -r file; do
    if unchanged_fixture "$file" "$old" && unchanged_fixture "$file" "$new"; then
      continue
    fi
    compare "$label: $file" "$old/run/$file" "$new/run/$file"
  done < <({
    (cd "$old/run" && find . -type f -printf '%P\n')
    (cd "$new/run" && find . -type f -printf '%P\n')
  } | LC_ALL=C sort -u)
  # What the recording server got, request by request.
  [ -d "$old/received" ] || [ -d "$new/received" ] || return
  while read -r file; do
    compare "$label: request $file" "$old/received/$file" "$new/received/$file"
  done < <(find "$old/received" "$new/received" -type f -printf '%P\n' 2>/dev/null | LC_ALL=C sort -u)
}

# Waits for every run, then compares them all in order.
compare_all() {
  [ "${#run_pids[@]}" -eq 0 ] || wait "${run_pids[@]}"
  run_pids=()
  local n
  for ((n = compared; n < ${#labels[@]}; n++)); do compare_run "$n"; done
  compared=${#labels[@]}
}
compared=0

# The questionnaire ---------------------------------------------------
for case_dir in "$transcripts"/*/; do
  name=$(basename "$case_dir")
  copies=()
  if [ -f "$case_dir/report.before" ]; then
    native "$case_dir/report.before" >"$fixtures/before-$name"
    copies=("before-$name:etohdsmv.txt")
  fi
  stdin=closed
  if [ -f "$case_dir/input" ]; then
    cp "$case_dir/input" "$fixtures/input-$name"
    stdin=input-$name
  fi
  run "questionnaire $name" questionnaire "$stdin" "${copies[@]}" --
done
run "questionnaire --help" questionnaire null -- --help
run "questionnaire --version" questionnaire null -- --version
run "questionnaire --bogus" questionnaire null -- --bogus

# A caseload for the page: courses with relapses, gaps, two assessments of
# one day, a client lost to follow-up and one due, dates that are no dates
# or implausible, possible duplicates and namesakes, interviews that ended
# early, hostile, right-to-left and very long names. DATE|FIRST|LAST|BORN|
# ANSWERS, where ANSWERS is a number of yes answers (the rest no) or the
# answers as typed; the input ends after the last field given.
mkdir "$fixtures/caseload-inputs"
k=0
long_name=$(printf 'a%.0s' {1..2000})
override=$'\xe2\x80\xae'
while IFS='|' read -r -a fields; do
  answers=${fields[4]-}
  if [[ "$answers" =~ ^[0-9]+$ ]]; then
    yes=$answers answers=
    for ((i = 0; i < 11; i++)); do
      if ((i < yes)); then answers+=y; else answers+=n; fi
    done
  fi
  {
    printf '%s\n' "${fields[@]:0:4}"
    for ((i = 0; i < ${#answers}; i++)); do printf '%s\n' "${answers:i:1}"; done
  } >"$fixtures/caseload-inputs/$(printf '%03d' $k)"
  k=$((k + 1))
done <<EOF
10/01/2026|Anna|Berg|02/05/1980|7
07/02/2026|Anna|Berg|02/05/1980|5
07/03/2026|Anna|Berg|02/05/1980|3
04/04/2026|Anna|Berg|02/05/1980|1
02/05/2026|Anna|Berg|02/05/1980|0
30/05/2026|Anna|Berg|02/05/1980|6
27/06/2026|Anna|Berg|02/05/1980|4
06/01/2027|Anna|Berg|02/05/1980|2
15/08/2026|anna|berg|02/05/1980|3
12/09/2026|Anna|Berg|05/02/1980|2
20/12/2026|Anna|Berg|15/01/1990|1
03/03/2025|Li|deVries|11/11/1971|9
10/04/2025|Li|deVries|11/11/1971|8
10/03/2021|Ida|Quist|04/04/1964|6
12/03/2026|Ida|Quist|04/04/1964|3
12/03/2026|Ida|Quist|04/04/1964|5
31/02/2026|Zoë|Ødegård|29/02/1984|5
10/03/2062|Zoë|Ødegård|29/02/1984|4
01/12/2026|Zoë|Ødegård|29/02/1984|2
2026-11-20|Zoe|Odegard|29/02/1984|3
01/11/2026|Kim|Park|03/03/1983|yyn
08/11/2026|Kim|Park|03/03/1983|5
15/11/2026|Kim|Park|03/03/1983|11
22/11/2026|Kim|Park
01/12/2026|Lea|Vogel|01/01/2027|3
02/12/2026|Otto|Alt|01/01/1890|1
05/10/2026|Tom|Lind|14/07/1975|9
12/10/2026|Tom|Lind|14/07/1975|8
19/10/2026|Tom|Lind|14/07/1975|8
26/10/2026|Tom|Lind|14/07/1975|6
02/11/2026|Tom|Lind|14/07/1975|yyxnnYnn-nn
09/11/2026|Tom|Lind|14/07/1975|2
03/01/2027|"><img/src=x/onerror=alert(1)>|<script>alert(1)</script>|01/01/1990|4
04/01/2027|כהן|Anna$override|02/02/1992|5
05/01/2027|$long_name|Lind|14/07/1975|7
EOF
caseload_run=${#labels[@]}
run "questionnaire caseload" interviews caseload-inputs --
compare_all

# The exporter's fixtures ---------------------------------------------
# The caseload as the old build's questionnaire wrote it.
cp "$work/old/$caseload_run/run/etohdsmv.txt" "$fixtures/caseload"
reports=()
for case_dir in "$transcripts"/*/; do
  name=$(basename "$case_dir")
  [ -f "$case_dir/report" ] || continue
  transcript_report "$name" >"$work/lf-$name"
  native "$work/lf-$name" >"$fixtures/transcript-$name"
  reports+=("$name")
done
for file in "$regressions"/*; do
  cp "$file" "$fixtures/regression-$(basename "$file")"
done
for name in "${reports[@]}"; do cat "$work/lf-$name"; done >"$fixtures/joined-lf"
crlf "$fixtures/joined-lf" >"$fixtures/joined-crlf"
native "$fixtures/joined-lf" >"$work/joined"
{
  cat "$work/lf-typical"
  crlf "$work/lf-mild_score_2"
  cat "$work/lf-odd_bytes"
  crlf "$work/lf-all_yes_score_11"
} >"$fixtures/mixed"
# Junk before the first report, a report cut short, stray bytes, a report
# whose stated score is not its answers', NUL bytes and a report cut at
# the file's end.
{
  printf 'saved by hand\n'
  native "$work/lf-typical"
  native "$work/lf-mild_score_2" | head -c 900
  printf '\377\376\001\033[31m\n'
  native "$work/lf-all_yes_score_11" | sed 's/score is:  11 /score is:  10 /'
  native "$work/lf-odd_bytes"
  head -c 300 /dev/zero
  native "$work/lf-upper_case_answers_score_3" | head -c 200
} >"$fixtures/damaged"
# Corrections of every kind, a later one over an earlier, a withdrawal, a
# line that names no report and a line that does not parse.
key_of() { sha256sum "$work/lf-$1" | cut -c1-12; }
anna=$(printf '4:Anna,4:Berg,10:02/05/1980,' | sha256sum | cut -c1-12)
carl=$(printf '4:Carl,4:Dahl,10:30/01/1975,' | sha256sum | cut -c1-12)
line() { printf '04/01/2027\truth\tDr Ruth Ellis\t%s\t%s\t%s\t%s\n' "$@"; }
{
  line birth-date "client:$anna" 02/05/1981 "birth year"
  line last-name "report:$(key_of typical)" Bergström spelling
  line assessment-date "report:$(key_of mild_score_2)" 14/12/2026 "typed the day before"
  line first-name "client:$carl" Karl spelling
  line birth-date "report:$(key_of one_yes_score_1)" 03/05/1980 "another birth date"
  line void "report:$(key_of all_yes_score_11)" "" "another client's interview"
  line withdraw line:2 "" "the spelling was right"
  line void report:000000000000 "" "no such report"
  printf 'not a correction\n'
  line last-name "report:$(key_of upper_case_answers_score_3)" $'Berg\x01' "control character"
} >"$fixtures/corrections"
cp "$work/joined" "$fixtures/joined"
for fixture in "$fixtures"/{caseload,joined*,mixed,damaged,corrections,transcript-*,regression-*}; do
  if [ ! -s "$fixture" ]; then
    echo "$0: could not make the fixture $fixture" >&2
    exit 2
  fi
done

# The exporter --------------------------------------------------------
forms=(
  "table|"
  "csv|--format csv"
  "fhir|--format fhir"
  "html|--format html"
  "output-dir|--format fhir --output-dir bundles"
  "split|--format fhir --output-dir bundles --bundle-entries 10 --bundle-bytes 20000"
)
# exports FIXTURE EXTRA_FIXTURE...: the file in every form.
exports() {
  local fixture=$1 form
  shift
  for form in "${forms[@]}"; do
    # shellcheck disable=SC2086
    run "export $fixture ${form%%|*}" exporter null "$fixture:etohdsmv.txt" "$@" -- ${form#*|}
  done
}
for name in "${reports[@]}"; do exports "transcript-$name"; done
for file in "$regressions"/*; do exports "regression-$(basename "$file")"; done
for fixture in joined-lf joined-crlf mixed damaged caseload; do exports "$fixture"; done
exports joined corrections:etohdsmv.txt.corrections
run "export joined --corrections, csv" exporter null joined:etohdsmv.txt corrections:fixes.txt -- \
  --format csv --corrections fixes.txt
run "export joined --corrections, fhir" exporter null joined:etohdsmv.txt corrections:fixes.txt -- \
  --format fhir --corrections fixes.txt
run "export caseload, html with --page-date and --overdue-days" exporter null caseload:etohdsmv.txt -- \
  --format html --page-date 01/06/2026 --overdue-days 30
run "export caseload, split with a report left out" exporter null caseload:etohdsmv.txt -- \
  --format fhir --output-dir bundles --bundle-bytes 11000
run "export caseload, html --output" exporter null caseload:etohdsmv.txt -- \
  --format html --output page.html
run "export joined, csv --output" exporter null joined:etohdsmv.txt -- --format csv --output out.csv
run "export joined, csv from standard input" exporter joined -- --format csv -
# The Windows build reads the console's code page unless told otherwise.
run "export caseload, html in UTF-8" exporter null caseload:etohdsmv.txt -- --format html --encoding UTF-8
run "export joined, csv in UTF-8" exporter null joined:etohdsmv.txt -- --format csv --encoding UTF-8
run "export damaged, csv in CP1252" exporter null damaged:etohdsmv.txt -- --format csv --encoding CP1252
run "export no such file" exporter null -- missing.txt
# Command lines that the exporter refuses.
while IFS= read -r args; do
  eval "set -- $args"
  run "export refuses $args" exporter null joined:etohdsmv.txt -- "$@"
done <<'EOF'
--bogus
--format xml
--format html --page-date 31/02/2026
--format html --overdue-days 0
--overdue-days 30
--page-date 01/06/2026
--format csv --bundle-entries 4
--format csv --output-dir bundles
--format fhir --output-dir bundles --bundle-entries 2
--client-id me
--format fhir --send http://127.0.0.1:9/fhir --token-file t --client-id me
--format fhir --send http://127.0.0.1:9/fhir --private-key k
--state s
--encoding NO-SUCH-CODE
--output ''
--output etohdsmv.txt
--corrections missing.corrections
etohdsmv.txt more.txt
EOF
run "export --help" exporter null -- --help
run "export --version" exporter null -- --version
run "export correct --help" exporter null -- correct --help
run "export correct adds a void" exporter null joined:etohdsmv.txt -- \
  correct void "report:$(key_of typical)" --by "Dr Ruth Ellis" --reason "another client's interview"
run "export correct adds to corrections" exporter null joined:etohdsmv.txt corrections:etohdsmv.txt.corrections -- \
  correct first-name "client:$anna" Ann --by "Dr Ruth Ellis" --reason "her name"
run "export correct refuses a date" exporter null joined:etohdsmv.txt -- \
  correct birth-date "client:$anna" 31/02/1980 --by "Dr Ruth Ellis" --reason "birth date"
run "export correct refuses no --by" exporter null joined:etohdsmv.txt -- \
  correct void "report:$(key_of typical)" --reason why
compare_all

# The exporter's sends ------------------------------------------------
# To a server of the script's own that notes every request; both sides
# send to the same URL, one run at a time.
received=$work/received
mkdir "$received"
python3 "$here/recording_server.py" "$work/recorder.log" "$received" \
  >"$work/recorder.out" 2>"$work/recorder.err" &
recorder=$!
base=
for ((tries = 0; tries < 100; tries++)); do
  base=$(head -n 1 "$work/recorder.out" 2>/dev/null)
  [ -n "$base" ] && break
  sleep 0.1
done
if [ -z "$base" ]; then
  echo "$0: the recording server did not start: $(cat "$work/recorder.err")" >&2
  exit 2
fi
printf 'token-from-a-file\n' >"$fixtures/token"
printf 'the-clinics-secret\n' >"$fixtures/secret"
serial=yes
run_env=(VORUVEZIRUD_FHIR_TOKEN=token-from-the-environment)
run "send joined" exporter null joined:etohdsmv.txt -- --format fhir --send "$base"
first=${#labels[@]}
run "send joined with --state" exporter null joined:etohdsmv.txt -- \
  --format fhir --send "$base" --state sent.state
run "send joined with --state again" exporter null "+$first" -- \
  --format fhir --send "$base" --state sent.state
run "send joined with --state after corrections" exporter null "+$((first + 1))" \
  corrections:etohdsmv.txt.corrections -- --format fhir --send "$base" --state sent.state
run "send caseload in Bundles of 10 entries" exporter null caseload:etohdsmv.txt -- \
  --format fhir --send "$base" --bundle-entries 10
run "send damaged" exporter null damaged:etohdsmv.txt -- --format fhir --send "$base"
run_env=()
run "send with --token-file" exporter null joined:etohdsmv.txt token:token.txt -- \
  --format fhir --send "$base" --token-file token.txt
run "send with a client secret" exporter null joined:etohdsmv.txt secret:secret.txt -- \
  --format fhir --send "$base" --client-id clinic --client-secret-file secret.txt
run "send with a client secret and --token-url" exporter null joined:etohdsmv.txt secret:secret.txt -- \
  --format fhir --send "$base" --client-id clinic --client-secret-file secret.txt \
  --token-url "${base%/fhir}/token" --scope system/Patient.write
run "send without a token" exporter null joined:etohdsmv.txt -- --format fhir --send "$base"
run "send refuses a URL with a user" exporter null joined:etohdsmv.txt token:token.txt -- \
  --format fhir --send "http://user:pass@${base#http://}" --token-file token.txt
run "send refuses ftp" exporter null joined:etohdsmv.txt token:token.txt -- \
  --format fhir --send "ftp://${base#http://}" --token-file token.txt
serial=
compare_all

if [ "$differing" -eq 0 ]; then
  echo "all $outputs outputs the same ($((SECONDS - started)) s)"
  exit 0
fi
keep=yes
echo "$differing of $outputs outputs differ ($((SECONDS - started)) s); each run's are in $work/old/N and $work/new/N"
exit 1
