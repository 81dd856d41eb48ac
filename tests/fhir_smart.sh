#!/usr/bin/env bash
# Sending as a record system asks: tokens from the server's own SMART token
# endpoint (tests/fhir/server.mjs with short-lived tokens, so that one send
# needs several), only what is new with --state, and a write quota:
#   fhir_smart.sh LF|CRLF TESTS_DIR QUESTIONNAIRE COUNT CLIENTS LATER -- EXPORTER...
# COUNT interviews of CLIENTS clients are sent with an RSA key, an EC P-384
# key and a client secret, each to a fresh server; an unknown key is
# refused; --state sends them, then only LATER appended; a replaced file
# goes whole; and a quota of writes makes the send wait. The questionnaire runs
# behind the same emulator as the exporter; the server, openssl and the
# checks are Linux programs either way.
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
parse_program "$@"
questionnaire=("${program[@]:0:${#program[@]}-1}" "$3")
count=$4
clients=$5
later=$6
checker=("python3" "$here/fhir_server_check.py")
encoding=(--encoding UTF-8)
# Tokens live this many seconds; the scenarios' servers take a second over
# each Bundle, so that a send of three Bundles outlives a token whatever the
# machine's speed.
life=2

command -v openssl >/dev/null || { echo "FAIL: openssl is not installed"; exit 1; }
need_node_package "$here/fhir" @medplum/fhir-router "the FHIR server"

new_workdir
run=$work/run

# The client's credentials, and an administrator's token for the checks.
client='voruvezirud night'
(
  cd "$work" && umask 077 &&
    openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa.pem &&
    openssl ecparam -name secp384r1 -genkey -noout -out ec.pem &&
    openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out stranger.pem &&
    node "$here/fhir/client_assertion.mjs" jwks rsa-1=rsa.pem ec-1=ec.pem >jwks.json &&
    head -c 24 /dev/urandom | base64 | tr '+/' '-_' >secret.txt
) >"$work/keys.log" 2>&1 || { cat "$work/keys.log"; echo "FAIL: the keys"; exit 1; }
admin=$(head -c 24 /dev/urandom | base64 | tr '+/' '-_')
export FHIR_ADMIN_TOKEN=$admin FHIR_CHECK_TOKEN=$admin
FHIR_CLIENT_SECRET=$(cat "$work/secret.txt")
export FHIR_CLIENT_SECRET

# Starts a server with SMART's token endpoint and the options given; sets
# base and server_log.
servers=0
start_server() {
  servers=$((servers + 1))
  server_log=$work/server$servers.err
  start_test_server "$work/server$servers.out" "$server_log" \
    node "$here/fhir/server.mjs" --client-id "$client" --jwks "$work/jwks.json" \
    --secret-env FHIR_CLIENT_SECRET --token-env FHIR_ADMIN_TOKEN --token-life "$life" "$@"
}

"${checker[@]}" interviews "$work" 20261214 "$count" "$later" "$clients" || exit 1
run_interviews "$run" 0 "$count"
cp "$run/etohdsmv.txt" "$work/first.txt"

# Sends the report file in folder $1 to $base with the options after it;
# sets status, keeps standard error in $work/send.err.
send() {
  local folder=$1
  shift
  log_from=$(($(wc -l <"$server_log") + 1))
  run_to "$work/send.out" "$work/send.err" \
    in_folder "$folder" "${program[@]}" "${encoding[@]}" --format fhir --send "$base" "$@" etohdsmv.txt
}
summary_count() {
  sed -n "s/.*: sent .*[ ,:]\([0-9][0-9]*\) $1.*/\1/p" "$work/send.err" | tail -n 1
}
created() { "${checker[@]}" created "$work/expected.jsonl" "$1" "$2" | sed -n 1p; }
# Lines of the server's log that start with $1, since the last send began.
logged() { tail -n +"$log_from" "$server_log" | grep -c "^$1"; }
# The reports in the server's transactions since the last send began.
reports_posted() {
  tail -n +"$log_from" "$server_log" | sed -n 's/^transaction [0-9]*: [0-9]* entries, \([0-9]*\) reports$/\1/p' |
    awk '{ n += $1 } END { print n + 0 }'
}

# Checks a send that must have landed the first $2 interviews, $3 entries
# created, with tokens from the endpoint that the exporter counted too.
landed() {
  local label=$1 held=$2 made=$3 tokens
  if ! check "$label: exit status is 0 (got $status)" [ "$status" -eq 0 ]; then
    grep -E "was not sent:|trying again" "$work/send.err"
    tail -n 5 "$work/send.err"
    tail -n 5 "$server_log"
  fi
  check "$label: $made entries created (summary: $(grep ': sent ' "$work/send.err" | tail -n 1))" \
    [ "$(summary_count "entries created")" = "$made" ]
  check "$label: the server holds each client once and each report once" \
    "${checker[@]}" state "$base" "$work/expected.jsonl" "$held" "$label"
  tokens=$(logged "token [0-9]* issued")
  check "$label: the exporter counts the $tokens tokens that the server issued" \
    grep -q "asked for $tokens access tokens\?.\?$" "$work/send.err"
  check "$label: no token, key or secret is shown" \
    bash -c "! grep -qF -e '$FHIR_CLIENT_SECRET' -e 'PRIVATE' -e 'eyJ' '$work/send.err' '$work/send.out'"
}

# Options that do not go together (status 64), and key and secret files
# that hold none (status 2): the reason, before anything is sent (to a port
# where nothing listens), and never a word of the files.
printf 'line one\x1b[2J\n' >"$work/control-secret.txt"
base=http://127.0.0.1:9/fhir
server_log=/dev/null
while IFS='|' read -r want said args; do
  eval "set -- $args"
  send "$run" "$@"
  check "refused: $args: status $want (got $status)" [ "$status" -eq "$want" ]
  check "refused: $args: says \"$said\"" grep -qF -- "$said" "$work/send.err" || cat "$work/send.err"
done <<CASES
64|--client-id needs --private-key or --client-secret-file|--client-id c
64|--private-key requires --key-id|--client-id c --private-key $work/rsa.pem
64|--key-id requires --private-key|--client-id c --client-secret-file $work/secret.txt --key-id k
64|--private-key excludes --client-secret-file|--client-id c --private-key $work/rsa.pem --key-id k --client-secret-file $work/secret.txt
64|--token-file excludes --client-id|--client-id c --token-file $work/secret.txt --client-secret-file $work/secret.txt
64|--scope requires --client-id|--scope system/Patient.write
2|--client-secret-file: $work/none.txt: No such file or directory|--client-id c --client-secret-file $work/none.txt
2|--client-secret-file: $work/control-secret.txt: holds a control character, which no client secret has|--client-id c --client-secret-file $work/control-secret.txt
2|--private-key: $work/jwks.json: holds no PEM private key|--client-id c --private-key $work/jwks.json --key-id k
64|--token-url: credentials and tokens go only over https://|--client-id c --client-secret-file $work/secret.txt --token-url http://example.org/token
CASES
"${program[@]}" --format fhir --send "$base" --state "$work/s" --client-id c \
  --client-secret-file "$work/secret.txt" - <"$run/etohdsmv.txt" >/dev/null 2>"$work/send.err"
status=$?
check "usage: --state of standard input: status 64 (got $status)" [ "$status" -eq 64 ]
check "usage: --state of standard input: says why" \
  grep -qF -- "--state: needs a report file, not standard input" "$work/send.err"
check "usage: no secret shown" bash -c "! grep -qF -e 'line one' -e '$FHIR_CLIENT_SECRET' '$work/send.err'"

# An RSA key, an EC P-384 key and a client secret: each lands the file with
# several tokens in the one send, to a fresh server, in Bundles of 20
# entries, so that there are several to renew tokens between. The three
# sends, which mostly wait for their servers, run side by side.
declare -A begun_base begun_log begun_pid
# Starts a send, as send takes it, in the background, to the server that
# start_server started last; LABEL names its files.
send_begin() {
  local label=$1 folder=$2
  shift 2
  begun_base[$label]=$base
  begun_log[$label]=$server_log
  (
    started=$SECONDS
    run_to "$work/$label.out" "$work/$label.err" \
      in_folder "$folder" "${program[@]}" "${encoding[@]}" --format fhir --send "$base" "$@" etohdsmv.txt
    echo "$((SECONDS - started))" >"$work/$label.seconds"
    exit "$status"
  ) &
  begun_pid[$label]=$!
}
# Waits for a send that send_begin started and makes it the last send:
# base, server_log, status and send.err are then its own.
send_end() {
  local label=$1
  base=${begun_base[$label]} server_log=${begun_log[$label]} log_from=1
  wait "${begun_pid[$label]}"
  status=$?
  cp "$work/$label.out" "$work/send.out" && cp "$work/$label.err" "$work/send.err"
}
# Starts a scenario's server and its send.
scenario_begin() {
  local label=$1 early=$2
  shift 2
  if [ "$early" = early ]; then
    start_server --pause 1 --expires-in 300
  else
    start_server --pause 1
  fi
  send_begin "$label" "$run" --client-id "$client" --bundle-entries 20 "$@"
}
# Waits for a scenario's send and checks what it did.
scenario_end() {
  local label=$1 proof=$2 early=$3
  send_end "$label"
  if [ "$label" = ec ] && [ "$line_end" = CRLF ] &&
    grep -q "holds an EC key that CNG does not take" "$work/send.err"; then
    # Wine 8's bcrypt imports no P-384 private key; Windows' CNG does.
    echo "SKIP: ec: Wine's CNG cannot import a P-384 private key"
    return
  fi
  echo "$label: $(cat "$work/$label.seconds") s, $(logged "token [0-9]* issued") tokens," \
    "$(logged "401: expired") Bundles answered 401 for an expired one: $(grep ': sent ' "$work/send.err")"
  landed "$label" "$count" "$(created 0 "$count")"
  check "$label: several tokens in the one send" [ "$(logged "token [0-9]* issued")" -ge 2 ]
  if [ "$early" = early ]; then
    check "$label: each token that the server ended early was renewed on its 401" \
      [ "$(logged "401: expired")" -eq "$(($(logged "token [0-9]* issued") - 1))" ]
  fi
  check "$label: each token proved with $proof" \
    [ "$(logged "token [0-9]* issued ($proof")" = "$(logged "token [0-9]* issued")" ]
}
scenario_begin rsa renewed --private-key "$work/rsa.pem" --key-id rsa-1
scenario_begin ec renewed --private-key "$work/ec.pem" --key-id ec-1
# This server says its tokens live 5 minutes and ends them after 2 seconds:
# only its 401s tell.
scenario_begin secret early --client-secret-file "$work/secret.txt"
scenario_end rsa "private_key_jwt RS384" renewed
scenario_end ec "private_key_jwt ES384" renewed
scenario_end secret client_secret_basic early

# A key that the server does not know, and a wrong secret: status 3 with the
# endpoint's own words, and nothing sent: the first Bundle asks for the first
# token. The server is the last one.
while IFS='|' read -r label said; do
  case $label in
    stranger) send "$run" --client-id "$client" --private-key "$work/stranger.pem" --key-id stranger-1 ;;
    forged) send "$run" --client-id "$client" --private-key "$work/stranger.pem" --key-id rsa-1 ;;
    secret) send "$run" --client-id "$client" --client-secret-file "$work/keys.log" ;;
  esac
  check "$label: exit status 3 (got $status)" [ "$status" -eq 3 ]
  check "$label: the endpoint's words: $said" \
    grep -qF "etohdsmv.txt: Bundle 1 was not sent: no access token: the token endpoint refused: $said" "$work/send.err" ||
    cat "$work/send.err"
  check "$label: nothing was sent" [ "$(logged transaction)" -eq 0 ]
done <<'CASES'
stranger|HTTP 400: invalid_client: no key with kid stranger-1 is registered for this client
forged|HTTP 400: invalid_client: the signature does not verify
secret|HTTP 401: invalid_client: the client id or secret is not known here
CASES

# A quota of writes that a send of the first file meets: Bundles of 25
# entries, of which one fits in the 40 writes of 6 seconds. Everything
# lands, and each 429 the quota gave is a retry that the summary counts.
# The send mostly waits out the quota, so it runs beside the --state sends
# below and is checked after them.
credentials=(--client-id "$client" --client-secret-file "$work/secret.txt")
start_server --write-quota 40 --quota-window 6
mkdir "$work/quota" && cp "$work/first.txt" "$work/quota/etohdsmv.txt"
send_begin quota "$work/quota" "${credentials[@]}" --bundle-entries 25

# --state: a first send, LATER interviews appended, a second send that posts
# only those reports; then a replaced file with the same state goes whole,
# and the server still holds each report once.
state=$work/run/etohdsmv.send-state
start_server
send "$run" "${credentials[@]}" --state "$state"
check "state, first send: says it sends the whole file" \
  grep -q "etohdsmv.send-state does not exist yet: sending the whole file" "$work/send.err"
landed "state, first send" "$count" "$(created 0 "$count")"
# A new file is private on POSIX; on Windows it has its folder's permissions.
if [ "$line_end" = LF ]; then
  check "state, first send: the state is private" [ "$(stat -c %a "$state")" = 600 ]
fi
run_interviews "$run" "$count" "$((count + later))"
send "$run" "${credentials[@]}" --state "$state"
check "state, $later appended: says it sends only what follows the sent part" \
  grep -q "the first $(stat -c %s "$work/first.txt") bytes were sent before, as .*etohdsmv.send-state says: sending only the reports after them" "$work/send.err"
echo "state, $later appended: $(reports_posted) reports posted: $(grep ': sent ' "$work/send.err")"
landed "state, $later appended" "$((count + later))" "$(created "$count" "$((count + later))")"
check "state, $later appended: the server got the entries of those $later reports alone (got $(reports_posted))" \
  [ "$(reports_posted)" -eq "$later" ]
send "$run" "${credentials[@]}" --state "$state"
check "state, nothing new: no report posted (got $(reports_posted))" [ "$(reports_posted)" -eq 0 ]
check "state, nothing new: no token asked for" grep -q "asked for 0 access tokens" "$work/send.err"
landed "state, nothing new" "$((count + later))" 0
# The file replaced by one without its first report (as an edit, or a
# rotation that kept the rest, would leave it): sent whole, nothing new made.
perl -0777 -pe 's/\AFIRST NAME:.*?(?=FIRST NAME:)//s' "$run/etohdsmv.txt" >"$work/edited.txt"
mv "$work/edited.txt" "$run/etohdsmv.txt"
send "$run" "${credentials[@]}" --state "$state"
check "state, file replaced: says it sends the whole file" \
  grep -q "which .*etohdsmv.send-state says were sent, have changed (the file was replaced, edited or rotated): sending the whole file" "$work/send.err"
check "state, file replaced: every report but the first posted (got $(reports_posted))" \
  [ "$(reports_posted)" -eq "$((count + later - 1))" ]
echo "state, file replaced: $(reports_posted) reports posted: $(grep ': sent ' "$work/send.err")"
landed "state, file replaced" "$((count + later))" 0

# The quota's send, begun before the --state sends, which it runs beside.
send_end quota
quota=$(logged "quota: 429")
echo "quota: $(cat "$work/quota.seconds") s, $quota answers 429: $(grep ': sent ' "$work/send.err")"
landed "quota" "$count" "$(created 0 "$count")"
check "quota: the $quota answers 429 are the $(summary_count retr) retries counted" \
  [ "$(summary_count retr)" = "$quota" -a "$quota" -gt 0 ]
finish
