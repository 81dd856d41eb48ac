#!/usr/bin/env bash
# Sends the exporter's FHIR Bundles to a real FHIR server (tests/fhir's
# server.mjs, in memory, with the body and entry limits of real servers) with
# --send, and with the README's curl loop over --output-dir's files, in one
# of the scenarios below, each with servers of its own, so that they can run
# side by side (or all of them, one after another):
#   fhir_send.sh LF|CRLF TESTS_DIR QUESTIONNAIRE SCENARIO FIRST LATER CLIENTS -- EXPORTER...
#   grown      FIRST interviews of CLIENTS clients sent, the same again, and
#              the file sent again once LATER more are appended (and the
#              whole file as one Bundle, refused when it is over the limit)
# and, on the reports of the first 40 interviews:
#   token      no token, a wrong one, then the right one to a busy server
#              (whose Retry-After is 0: the retries are the point, not their
#              pause); the server then stops after two Bundles, and a fresh
#              one, busy now and then with Retry-After: 1, takes the file
#              and a copy with the other line ends
#   refused    an entry refused under HTTP 200
#   https      HTTPS with a CA of the test's own: refused without it,
#              with another CA and for another name, then sent with it;
#              and to servers addressed by IP address, sent or refused by
#              the certificate's IP address entries
#   curl_loop  the Bundles written with --output-dir and sent with curl
#   all        each of these in turn
# The questionnaire runs behind the same emulator as the exporter; the
# server, curl and the checks are Linux programs either way.
here=$(dirname "$0")
. "$here/lib.sh"
parse_program "$@"
questionnaire=("${program[@]:0:${#program[@]}-1}" "$3")
scenario=$4
first=$5
later=$6
clients=$7
small=40
checker=("python3" "$here/fhir_server_check.py")
seed=${FHIR_SERVER_SEED:-20261214}
# The Windows build's default is the console's code page; these words are
# UTF-8.
encoding=(--encoding UTF-8)
scenarios=(grown token refused https curl_loop)
case " ${scenarios[*]} all " in
  *" $scenario "*) ;;
  *) echo "FAIL: no scenario $scenario (${scenarios[*]} or all)"; exit 1 ;;
esac

command -v curl >/dev/null || { echo "FAIL: curl is not installed"; exit 1; }
need_node_package "$here/fhir" @medplum/fhir-router "the FHIR server"

new_workdir
run=$work/run
mkdir "$work/small"

# Starts a server with the options given; sets base and server_log.
servers=0
start_server() {
  servers=$((servers + 1))
  server_log=$work/server$servers.err
  start_test_server "$work/server$servers.out" "$server_log" node "$here/fhir/server.mjs" "$@"
}

"${checker[@]}" interviews "$work" "$seed" "$first" "$later" "$clients" || exit 1

# Sends the report file in folder $1 with the options after it; sets status
# and keeps standard error in $work/send.err.
send() {
  local folder=$1
  shift
  run_to "$work/send.out" "$work/send.err" \
    in_folder "$folder" "${program[@]}" "${encoding[@]}" --format fhir "$@" etohdsmv.txt
}

# The number in the summary line before the words $1.
summary_count() {
  sed -n "s/.*: sent .*[ ,:]\([0-9][0-9]*\) $1.*/\1/p" "$work/send.err" | tail -n 1
}

# Checks a send that must have landed everything: status 0, the server
# holding the first $2 interviews, and $3 entries created.
landed() {
  local label=$1 count=$2 created=$3
  if ! check "$label: exit status is 0 (got $status)" [ "$status" -eq 0 ]; then
    tail -n 5 "$work/send.err"
    tail -n 5 "$server_log"
  fi
  check "$label: $created entries created (summary: $(tail -n 1 "$work/send.err"))" \
    [ "$(summary_count "entries created")" = "$created" ]
  check "$label: the server holds each client once and each report once" \
    env "${check_env[@]}" "${checker[@]}" state "$base" "$work/expected.jsonl" "$count" "$label"
}
# What the checks need that the exporter must not get.
check_env=()

created() { "${checker[@]}" created "$work/expected.jsonl" "$1" "$2" | sed -n 1p; }
held() { env "${check_env[@]}" "${checker[@]}" held "$base" | sed -n 1p; }

# The first 40 interviews in $work/small, once for every scenario that
# sends them.
small_made=
small_file() {
  [ -n "$small_made" ] && return
  run_interviews "$work/small" 0 "$small"
  small_made=yes
}

# A token for the servers that need one, and for the checks' searches.
token=$(head -c 24 /dev/urandom | base64 | tr '+/' '-_')

scenario_grown() {
  local total=$((first + later))
  run_interviews "$run" 0 "$first"
  # The file as one Bundle is more than the server takes once it holds a
  # few hundred reports.
  start_server
  (cd "$run" && "${program[@]}" "${encoding[@]}" --format fhir --output "$work/one.json" etohdsmv.txt)
  if [ "$(wc -c <"$work/one.json")" -gt 1048576 ]; then
    code=$(curl -s -o /dev/null -w '%{http_code}' -H 'Content-Type: application/fhir+json' \
      --data-binary @"$work/one.json" "$base")
    check "one Bundle of the whole file: refused with 413 (got $code)" [ "$code" = 413 ]
  fi

  SECONDS=0
  send "$run" --send "$base"
  echo "first send: $SECONDS s: $(tail -n 1 "$work/send.err")"
  landed "the first send" "$first" "$(created 0 "$first")"
  send "$run" --send "$base"
  echo "the same again: $(tail -n 1 "$work/send.err")"
  landed "the same again" "$first" 0

  run_interviews "$run" "$first" "$total"
  send "$run" --send "$base"
  echo "the grown file: $(tail -n 1 "$work/send.err")"
  landed "the grown file" "$total" "$(created "$first" "$total")"
}

# The Bundles of 20 entries that the small file makes.
small_bundles() {
  rm -rf "$work/count"
  (cd "$work/small" && "${program[@]}" "${encoding[@]}" --format fhir --bundle-entries 20 \
    --output-dir "$work/count" etohdsmv.txt 2>/dev/null)
  ls "$work/count" | grep -c '^bundle-.*\.json$'
}

# A server that needs a token: none, a wrong one, then the right one while
# the server is busy; then it stops after two Bundles more, and a fresh one
# takes the file.
scenario_token() {
  small_file
  local bundles
  bundles=$(small_bundles)
  export FHIR_TEST_TOKEN=$token FHIR_CHECK_TOKEN=$token
  # The busy answers come at once: what counts here is that each is tried
  # again, and counted.
  start_server --token-env FHIR_TEST_TOKEN --busy 3 --retry-after 0 \
    --exit-after $((bundles + 2))
  unset FHIR_TEST_TOKEN
  (unset VORUVEZIRUD_FHIR_TOKEN; send "$work/small" --send "$base"; exit "$status")
  status=$?
  check "no token: exit status 3 (got $status)" [ "$status" -eq 3 ]
  check "no token: the server's 401 is named" grep -q "Bundle 1 was not sent: the server answered HTTP 401" "$work/send.err"
  check "no token: nothing was sent" [ "$(held)" = "0 0 0 0" ]
  (umask 077 && echo "not-the-token" >"$work/wrong-token")
  send "$work/small" --send "$base" --token-file "$work/wrong-token"
  check "wrong token: exit status 3 (got $status)" [ "$status" -eq 3 ]
  check "wrong token: the server's 403 is named" grep -q "HTTP 403" "$work/send.err"
  check "wrong token: nothing was sent" [ "$(held)" = "0 0 0 0" ]
  local busy_before retries busy
  busy_before=$(grep -c '^busy' "$server_log")
  VORUVEZIRUD_FHIR_TOKEN=$token send "$work/small" --send "$base" --bundle-entries 20
  retries=$(summary_count retr)
  busy=$(($(grep -c '^busy' "$server_log") - busy_before))
  echo "busy server: $(tail -n 1 "$work/send.err")"
  landed "busy server" "$small" "$(created 0 "$small")"
  check "busy server: the $busy busy answers are the $retries retries counted" \
    [ "$retries" = "$busy" -a "$busy" -gt 0 ]
  check "the token is never shown" bash -c "! grep -qF -- '$token' '$work/send.err' '$work/send.out'"

  # The same server stops after two Bundles of this send.
  VORUVEZIRUD_FHIR_TOKEN=$token send "$work/small" --send "$base" --bundle-entries 20
  check "stopped server: exit status 3 (got $status)" [ "$status" -eq 3 ]
  check "stopped server: Bundle 3 is named as not sent" grep -q "Bundle 3 was not sent: no reply" "$work/send.err"
  check "stopped server: its reports are named with line and byte" grep -q "line [0-9]*, byte [0-9]*: report [0-9]* is in Bundle 3, which was not sent" "$work/send.err"
  check "stopped server: two Bundles counted as sent" grep -q ": sent 2 Bundles of" "$work/send.err"
  unset FHIR_CHECK_TOKEN

  # A fresh server, busy (503, then 429) at the Bundle before the last, with
  # Retry-After: 1: each busy answer is a pause of a second before the
  # Bundle goes again.
  start_server --busy $((bundles - 1))
  local start end
  start=$(date +%s%N)
  send "$work/small" --send "$base" --bundle-entries 20
  end=$(date +%s%N)
  retries=$(summary_count retr)
  busy=$(grep -c '^busy' "$server_log")
  echo "after a restart: $(((end - start) / 1000000)) ms: $(tail -n 1 "$work/send.err")"
  landed "after a restart" "$small" "$(created 0 "$small")"
  check "after a restart: the $busy busy answers are the $retries retries counted" \
    [ "$retries" = "$busy" -a "$busy" -gt 0 ]
  check "after a restart: each retry waited the second of Retry-After ($retries retries in $(((end - start) / 1000000)) ms)" \
    [ $(((end - start) / 1000000)) -ge $((retries * 1000)) ]

  # A copy with the other line ends (CR LF, or LF of the Windows build's
  # file) is the same file.
  mkdir "$work/copy"
  if [ "$line_end" = CRLF ]; then
    perl -pe 's/\r\n/\n/' "$work/small/etohdsmv.txt" >"$work/copy/etohdsmv.txt"
  else
    perl -pe 's/\n/\r\n/' "$work/small/etohdsmv.txt" >"$work/copy/etohdsmv.txt"
  fi
  send "$work/copy" --send "$base"
  echo "the copy with other line ends: $(tail -n 1 "$work/send.err")"
  landed "the copy with other line ends" "$small" 0
}

# A server that refuses one client's Patient inside an HTTP 200.
scenario_refused() {
  small_file
  start_server --refuse-family Berg
  send "$work/small" --send "$base" --bundle-entries 20
  check "refused entry: exit status 3 (got $status)" [ "$status" -eq 3 ]
  check "refused entry: the Bundle and the server's words are named" \
    grep -q "Bundle [0-9]* was not sent: the server answered HTTP 200, but its entry [0-9]* failed (422 Unprocessable Entity): Patient Berg is refused" "$work/send.err"
  local failed
  failed=$(sed -n 's/.*Bundle \([0-9]*\) was not sent.*/\1/p' "$work/send.err")
  check "refused entry: only the Bundles before it count as sent" \
    grep -q ": sent $((failed - 1)) Bundles\? of" "$work/send.err"
}

# HTTPS with a clinic's own CA, made here: refused without --ca-file, with
# another CA's file and by a server whose certificate from that CA is for
# another name, each before anything is sent; taken with --ca-file. The
# test's CA is nowhere but in its files, on Windows too.
scenario_https() {
  make_test_tls
  small_file
  # Another CA, and a certificate of the test's CA for another name.
  (
    cd "$work" &&
      openssl req -x509 -newkey rsa:2048 -nodes -keyout other-ca.key -out other-ca.pem \
        -days 2 -subj "/CN=another CA" &&
      openssl req -newkey rsa:2048 -nodes -keyout elsewhere.key -out elsewhere.csr \
        -subj "/CN=elsewhere.example" &&
      printf 'subjectAltName=DNS:elsewhere.example\n' >elsewhere.ext &&
      openssl x509 -req -in elsewhere.csr -CA ca.pem -CAkey ca.key -CAcreateserial \
        -out elsewhere.pem -days 2 -extfile elsewhere.ext
  ) >>"$work/openssl.log" 2>&1 || { cat "$work/openssl.log"; exit 1; }
  start_server --tls-key "$work/elsewhere.key" --tls-cert "$work/elsewhere.pem"
  local elsewhere=$base
  start_server --tls-key "$work/server.key" --tls-cert "$work/server.pem"
  check_env=(SSL_CERT_FILE="$work/ca.pem")
  local label url ca
  while IFS='|' read -r label url ca; do
    if [ -n "$ca" ]; then
      send "$work/small" --send "$url" --ca-file "$work/$ca"
    else
      send "$work/small" --send "$url"
    fi
    check "HTTPS $label: exit status 3 (got $status)" [ "$status" -eq 3 ]
    # Wine's WinHTTP names no certificate where the system's store has no CA.
    check "HTTPS $label: the certificate is named" \
      grep -q "Bundle 1 was not sent: no reply: .*\(certificate\|secure channel\)" "$work/send.err" ||
      cat "$work/send.err"
    # The other name's server cannot be asked: its name is wrong.
    [ "$url" = "$base" ] && check "HTTPS $label: nothing was sent" [ "$(held)" = "0 0 0 0" ]
  done <<EOF
without the CA|$base|
with another CA|$base|other-ca.pem
for another name|$elsewhere|ca.pem
EOF
  send "$work/small" --send "$base" --ca-file "$work/ca.pem"
  echo "HTTPS: $(tail -n 1 "$work/send.err")"
  landed "HTTPS with --ca-file" "$small" "$(created 0 "$small")"
  check_env=()
  https_addresses
}

# A server addressed by its IP address, with the test's CA: sent to where
# the certificate holds the address as an IP address entry (server.pem, for
# both loopback addresses), refused with no Bundle posted (the Windows
# build's HEAD request, which carries nothing, may go) where it holds the
# address only in its CN (with no subjectAltName), only as DNS entries, or
# other addresses. All are sent side by side, to tls_names_server.py,
# which serves each certificate at a port of its own on 127.0.0.1 and ::1.
# Wine's WinHTTP does not connect to [::1] (WinHTTP error 12029), so the
# Windows build is tried with 127.0.0.1 alone (its unit test takes [::1]).
https_addresses() {
  local name subject extension
  while IFS='|' read -r name subject extension; do
    (
      cd "$work" &&
        openssl req -new -key server.key -subj "$subject" -out "$name.csr" &&
        printf '%s\n' "$extension" >"$name.ext" &&
        openssl x509 -req -in "$name.csr" -CA ca.pem -CAkey ca.key -CAcreateserial \
          -out "$name.pem" -days 2 -extfile "$name.ext"
    ) >>"$work/openssl.log" 2>&1 || { cat "$work/openssl.log"; exit 1; }
  done <<EOF
in-cn-4|/CN=127.0.0.1|basicConstraints=CA:FALSE
in-cn-6|/CN=::1|basicConstraints=CA:FALSE
as-dns|/CN=127.0.0.1|subjectAltName=DNS:127.0.0.1,DNS:::1
others|/CN=localhost|subjectAltName=DNS:localhost,IP:127.0.0.2,IP:::2
EOF
  local log=$work/names.log certificates=(server in-cn-4 in-cn-6 as-dns others)
  local files=() certificate
  for certificate in "${certificates[@]}"; do files+=("$work/$certificate.pem"); done
  : >"$log"
  start_test_server "$work/names.out" "$work/names.err" python3 "$here/fhir/tls_names_server.py" \
    "$log" "$work/server.key" "${files[@]}"
  local -A port
  local ports i
  read -r -a ports <<<"$base"
  for i in "${!certificates[@]}"; do port[${certificates[$i]}]=${ports[$i]}; done
  local cases=() pids=() want host
  [ "${ports[-1]}" = ipv6 ] || echo "HTTPS to [::1]: not tried, as this computer has no IPv6 loopback"
  while read -r certificate host want; do
    [ "$host" = "[::1]" ] && { [ "$line_end" = CRLF ] || [ "${ports[-1]}" != ipv6 ]; } && continue
    cases+=("$certificate $host $want")
    (cd "$work/small" && "${program[@]}" "${encoding[@]}" --format fhir \
      --send "https://$host:${port[$certificate]}/fhir" --ca-file "$work/ca.pem" etohdsmv.txt) \
      >/dev/null 2>"$work/address-${#cases[@]}.err" &
    pids+=($!)
  done <<EOF
server 127.0.0.1 sent
server [::1] sent
in-cn-4 127.0.0.1 refused
in-cn-6 [::1] refused
as-dns 127.0.0.1 refused
as-dns [::1] refused
others 127.0.0.1 refused
others [::1] refused
EOF
  local status err posts
  for i in "${!cases[@]}"; do
    read -r certificate host want <<<"${cases[$i]}"
    wait "${pids[$i]}"
    status=$?
    err=$work/address-$((i + 1)).err
    posts=$(grep -c "^$certificate.pem ${host//[][]/} POST " "$log")
    echo "HTTPS to $host, $certificate.pem: status $status: $(tail -n 1 "$err" | tr -d '\r')"
    if [ "$want" = sent ]; then
      check "HTTPS to $host with $certificate.pem: exit status 0 (got $status)" [ "$status" -eq 0 ] ||
        head -n 3 "$err"
      check "HTTPS to $host with $certificate.pem: the Bundle was posted" [ "$posts" -ge 1 ]
    else
      check "HTTPS to $host with $certificate.pem: exit status 3 (got $status)" [ "$status" -eq 3 ]
      # libcurl's words from OpenSSL, or the Windows build's own.
      check "HTTPS to $host with $certificate.pem: refused as not for the address" \
        grep -Fq -e "Bundle 1 was not sent: no reply: SSL certificate problem: IP address mismatch" \
        -e "Bundle 1 was not sent: no reply: the server's certificate is not for $host" "$err" ||
        head -n 3 "$err"
      check "HTTPS to $host with $certificate.pem: nothing was posted" [ "$posts" -eq 0 ]
    fi
  done
}

# The Bundles written to files and sent with the README's curl loop, to a
# server that needs a token.
scenario_curl_loop() {
  small_file
  export FHIR_TEST_TOKEN=$token FHIR_CHECK_TOKEN=$token
  start_server --token-env FHIR_TEST_TOKEN
  unset FHIR_TEST_TOKEN
  rm -rf "$work/small/bundles"
  (cd "$work/small" && "${program[@]}" "${encoding[@]}" --format fhir --bundle-entries 20 --output-dir bundles etohdsmv.txt 2>/dev/null)
  status=$?
  check "--output-dir: exit status 0 (got $status)" [ "$status" -eq 0 ]
  check "--output-dir: several Bundles" [ -f "$work/small/bundles/bundle-000002.json" ]
  export VORUVEZIRUD_FHIR_TOKEN=$token
  url=$base
  local loop_failed=0 reply
  (
    cd "$work/small" || exit 1
    umask 077 && printf 'Authorization: Bearer %s\n' "$VORUVEZIRUD_FHIR_TOKEN" >auth.txt
    for f in bundles/bundle-*.json; do
      curl -sS --fail-with-body -H 'Content-Type: application/fhir+json' -H @auth.txt \
        --data-binary @"$f" "$url" >"$f.reply" || exit 1
    done
    rm auth.txt
  ) || loop_failed=1
  unset VORUVEZIRUD_FHIR_TOKEN
  check "curl loop: every Bundle taken" [ "$loop_failed" -eq 0 ]
  for reply in "$work"/small/bundles/*.reply; do
    check "curl loop: every entry of $(basename "$reply") succeeded" "${checker[@]}" reply "$reply" >/dev/null
  done
  check "curl loop: the server holds each client once and each report once" \
    "${checker[@]}" state "$base" "$work/expected.jsonl" "$small" "curl loop"
  unset FHIR_CHECK_TOKEN
}

if [ "$scenario" = all ]; then
  for scenario in "${scenarios[@]}"; do
    echo "--- $scenario"
    "scenario_$scenario"
  done
else
  "scenario_$scenario"
fi
finish
