# Helpers shared by the end-to-end scripts. Each script is called as
#   SCRIPT LF|CRLF [ARGS...] -- PROGRAM [PROGRAM ARGS...]
# where LF or CRLF is the line end that the program under test writes for
# "\n", and PROGRAM is the program itself, behind its emulator if it needs one.

set -u

fail_count=0

# Reads the line-end mode and the program from the arguments.
parse_program() {
  line_end=$1
  shift
  while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do shift; done
  [ "$#" -gt 0 ] && shift
  program=("$@")
}

# Prints a file with the program's line ends: every LF becomes CR LF when
# the program writes text files the Windows way.
with_line_ends() {
  if [ "$line_end" = CRLF ]; then
    perl -pe 's/\n/\r\n/' "$1"
  else
    cat "$1"
  fi
}

# Sets "work" to a fresh folder, removed when the script ends, with an empty
# folder "run" in it for the program to run in.
new_workdir() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/voruvezirud-test.XXXXXX")
  cleanup_dirs+=("$work")
  mkdir "$work/run"
}
cleanup_dirs=()
# A script that stops early may leave a file system mounted on "run".
remove_workdirs() {
  local dir
  for dir in "${cleanup_dirs[@]}"; do
    if mountpoint -q "$dir/run"; then umount "$dir/run"; fi
  done
  rm -rf "${cleanup_dirs[@]}"
}
# The test servers that start_test_server started are stopped when the script
# ends, before its folders go.
server_pids=()
stop_servers() {
  if [ "${#server_pids[@]}" -gt 0 ]; then
    kill "${server_pids[@]}" 2>/dev/null || true
    wait "${server_pids[@]}" 2>/dev/null || true
  fi
  remove_workdirs
}
trap stop_servers EXIT

# Starts a test server, the command "$@" after OUT and ERR (node
# tests/fhir/server.mjs with its options, say), in the background with its
# standard output in the file OUT and its standard error in ERR, and waits
# for the first line of its output: its base URL (or whatever it tells
# first), which it sets "base" to. Sets "server_pid" and adds it to
# server_pids; a hangup, Ctrl-C or kill of the script from then on ends it
# by way of its EXIT trap, which stops the servers. A server that ends, or
# tells nothing for 2 minutes, fails the test with what it said.
start_test_server() {
  local out=$1 err=$2 tries
  shift 2
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
  "$@" >"$out" 2>"$err" &
  server_pid=$!
  server_pids+=("$server_pid")
  base=
  for ((tries = 0; tries < 1200; tries++)); do
    # Under set -e too, where the file may not be there yet.
    base=$(head -n 1 "$out" 2>/dev/null || true)
    [ -n "$base" ] && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "FAIL: the test server did not start: $*"
  cat "$err"
  exit 1
}

# Compares two files byte for byte; shows a diff that makes CRs and tabs
# visible when they differ.
same_bytes() {
  local what=$1 expected=$2 actual=$3
  if cmp -s "$expected" "$actual"; then
    return 0
  fi
  echo "FAIL: $what differs (expected $(wc -c <"$expected") bytes, got $(wc -c <"$actual"))"
  diff -u --text --label expected --label actual \
    <(cat -A "$expected") <(cat -A "$actual") | head -n 30
  fail_count=$((fail_count + 1))
  return 1
}

check() {
  local what=$1
  shift
  if "$@"; then return 0; fi
  echo "FAIL: $what"
  fail_count=$((fail_count + 1))
  return 1
}

# Fails the test unless Node.js is there and the npm package $2 is
# installed in the folder $1 by `npm ci`; $3 names what the package is.
need_node_package() {
  if ! command -v node >/dev/null; then
    echo "FAIL: node is not installed (apt-get install nodejs npm, then npm ci in $1)"
    exit 1
  fi
  if [ ! -d "$1/node_modules/$2" ]; then
    echo "FAIL: $3 is not installed: run npm ci in $1"
    exit 1
  fi
}

# Starts "${holder[@]}" (the lock holder) on the file $2 in the folder $1,
# on file descriptor 4 of this shell, and returns once it holds the lock.
# The lock goes when fd 4 is closed; "$holder_pid" is the holder.
hold_lock() {
  rm -f "$1/hold" && mkfifo "$1/hold"
  (cd "$1" && exec "${holder[@]}" "$2" <"$1/hold" >"$1/holder-out" 5>&- 6>&-) &
  holder_pid=$!
  exec 4>"$1/hold"
  while ! grep -q locked "$1/holder-out" 2>/dev/null; do
    kill -0 "$holder_pid" 2>/dev/null || { echo "lock holder failed"; return 1; }
    sleep 0.05
  done
}

# Runs "${questionnaire[@]}" in the folder $1 on the typed interviews
# $work/input$2 up to $work/input$3 (not included), one after another. Each
# is a whole interview, so each must save its report and end with status 0; a
# run that does not is a failure that shows its status and what it said.
# Under Wine alone, a run that failed and left the report file as it was is
# shown and run once more: the emulator can fail to start a process on a
# loaded machine, which says nothing of the program and would otherwise
# fail, by chance, a test of the exporter that needs these reports.
run_interviews() {
  local folder=$1 i status before
  for ((i = $2; i < $3; i++)); do
    before=$({ cksum <"$folder/etohdsmv.txt"; } 2>/dev/null || echo none)
    (cd "$folder" && "${questionnaire[@]}" <"$work/input$i" >/dev/null 2>"$work/interview.err")
    status=$?
    if [ "$status" -ne 0 ] && [ "$line_end" = CRLF ] &&
      [ "$({ cksum <"$folder/etohdsmv.txt"; } 2>/dev/null || echo none)" = "$before" ]; then
      echo "interview $i: status $status under Wine with the report file unchanged; running it again. It said:"
      head -n 5 "$work/interview.err"
      (cd "$folder" && "${questionnaire[@]}" <"$work/input$i" >/dev/null 2>"$work/interview.err")
      status=$?
    fi
    if ! check "interview $i: exit status 0 (got $status)" [ "$status" -eq 0 ]; then
      head -n 5 "$work/interview.err"
    fi
  done
}

# Waits until the file $2 has a line that matches the pattern $1 (grep's
# basic form), for at most a minute, a bound for a loaded machine, not a
# timing; whatever follows checks what it needs.
await_line() {
  local tries
  for ((tries = 0; tries < 1200; tries++)); do
    grep -q -- "$1" "$2" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}

# Runs the command after OUT and ERR with its output in the file OUT, its
# standard error in the file ERR and its exit status in status. Under Wine
# alone, a run that ended with status 1 (what the emulator gives) without a
# byte on either stream is run once more,
# and says so: the programs never fail in silence (each failure is a line
# on standard error), but the emulator can fail to start a process on a
# loaded machine. A program that did fail in silence fails the second run
# too.
run_to() {
  local out=$1 err=$2
  shift 2
  "$@" >"$out" 2>"$err"
  status=$?
  if [ "$status" -eq 1 ] && [ "$line_end" = CRLF ] && [ ! -s "$out" ] && [ ! -s "$err" ]; then
    echo "status $status under Wine without a word: running it again"
    "$@" >"$out" 2>"$err"
    status=$?
  fi
}

# Runs the command after the folder $1 in that folder.
in_folder() {
  local folder=$1
  shift
  (cd "$folder" && exec "$@")
}

# Runs "${program[@]}" in the folder $1 with the arguments after it, as
# run_to does: its output in $work/out, its standard error in $work/err
# (CRs taken off).
run_in() {
  local folder=$1
  shift
  run_to "$work/out" "$work/err-raw" in_folder "$folder" "${program[@]}" "$@"
  tr -d '\r' <"$work/err-raw" >"$work/err"
}

# Makes, in $work, a CA of the tests' own (ca.pem) and a certificate that it
# signed for localhost and 127.0.0.1 (server.key, server.pem), as a clinic's
# own CA would; ends the script when openssl cannot.
make_test_tls() {
  if ! command -v openssl >/dev/null; then
    echo "FAIL: openssl is not installed"
    exit 1
  fi
  (
    cd "$work" &&
      openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
        -subj "/CN=voruvezirud test CA" &&
      openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr \
        -subj "/CN=localhost" &&
      printf 'subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1\nbasicConstraints=CA:FALSE\n' >server.ext &&
      openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial \
        -out server.pem -days 2 -extfile server.ext
  ) >"$work/openssl.log" 2>&1 || { cat "$work/openssl.log"; exit 1; }
}

finish() {
  if [ "$fail_count" -ne 0 ]; then
    echo "$fail_count check(s) failed"
    exit 1
  fi
  echo "all checks passed"
}
