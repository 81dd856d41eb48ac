#!/usr/bin/env bash
# Sends a few reports with --send to a server that misbehaves on purpose
# (tests/fhir/hostile_server.py, on 127.0.0.1), one case per row of the
# table below: replies of the wrong shape, endless and cut replies, huge
# ones, words that would drive the terminal, proxies, and options that must
# be refused before anything is sent.
#   fhir_hostile.sh LF|CRLF TESTS_DIR QUESTIONNAIRE -- EXPORTER...
here=$(dirname "$0")
. "$here/lib.sh"
parse_program "$@"
questionnaire=("${program[@]:0:${#program[@]}-1}" "$3")

new_workdir
log=$work/server.log
: >"$log"
if [ "$line_end" = LF ]; then
  # HTTPS through a CONNECT proxy needs a CA that the exporter can be given;
  # the Windows build takes CAs only from the system's store.
  make_test_tls
  tls=("$work/server.key" "$work/server.pem")
else
  tls=()
fi
# Its first line: the base URL, the proxy's port and the HTTPS base URL.
start_test_server "$work/server.out" "$work/server.err" \
  python3 "$here/fhir/hostile_server.py" "$log" "${tls[@]}"
read -r base proxy_port tls_base <<<"$base"
proxy=http://127.0.0.1:$proxy_port

# Four interviews, one report per Bundle with --bundle-entries 4.
for i in 0 1 2 3; do
  printf '13/12/2026\nAnna%s\nBerg\n02/05/1980\ny\nn\ny\nn\ny\nn\ny\nn\ny\nn\ny\n\n' $((i + 1)) \
    >"$work/input$i"
done
run_interviews "$work/run" 0 4
reports=$(grep -ao 'FIRST NAME:  ' "$work/run/etohdsmv.txt" | wc -l)
[ "$reports" = 4 ] || { echo "FAIL: the four interviews wrote $reports reports"; exit 1; }
printf 'not a certificate\n' >"$work/not.pem"
mkdir "$work/folder.pem"
token=token-$RANDOM$RANDOM

# Runs one case: the name, the status and the most seconds it may take,
# then a pattern that standard error must hold (grep -E; empty for none),
# then the environment and options after "--". Checks that the token is
# never shown and that nothing from the server acts on the terminal.
try() {
  : >"$log.mark" && cp "$log" "$log.before"
  begin "$@"
  wait "$case_pid"
  judge "$@"
  new_requests=$(diff "$log.before" "$log" | grep -c '^>')
}
# Starts a case, as try takes it, in the background; its pid is case_pid.
# Cases that only wait for the server can run side by side, each with its
# own clock.
begin() {
  local name=$1 most=$3
  shift 5
  (
    start=$(date +%s%N)
    # Bounded even for a program that would wait for ever.
    run_to "$work/$name.out" "$work/$name.err" in_folder "$work/run" \
      timeout -k 5 $((most + 10)) env VORUVEZIRUD_FHIR_TOKEN="$token" "$@" etohdsmv.txt
    echo "$status $((($(date +%s%N) - start) / 1000000))" >"$work/$name.result"
  ) &
  case_pid=$!
}
# Checks a case that begin started and that has ended.
judge() {
  local name=$1 want=$2 most=$3 pattern=$4
  local err=$work/$name.err status ms
  read -r status ms <"$work/$name.result"
  printf '%-28s status %s in %5d ms: %s\n' "$name" "$status" "$ms" \
    "$(tail -n 1 "$err" | cut -c 1-150 | tr -d '\r')"
  check "$name: exit status $want (got $status)" [ "$status" -eq "$want" ] ||
    head -n 5 "$err"
  check "$name: done within $most s (took $ms ms)" [ "$ms" -le $((most * 1000)) ]
  if [ -n "$pattern" ]; then
    tr -d '\r' <"$err" >"$err.lf"
    check "$name: standard error says: $pattern" grep -qE -- "$pattern" "$err.lf" || head -n 5 "$err"
  fi
  check "$name: no escape, BEL or lone CR on standard error" \
    perl -ne 'BEGIN { $bad = 0 } $bad = 1 if /[\x1b\x07]|\r(?!\n)/; END { exit $bad }' "$err"
  check "$name: the token is never shown" bash -c "! grep -qF -- '$token' '$err'"
}
# The cases that wait: begun together with side, judged together with
# judge_all.
waiting=() cases=()
side() {
  begin "$@"
  waiting+=("$case_pid")
  cases+=("$(printf '%q ' "$@")")
}
judge_all() {
  wait "${waiting[@]}"
  local entry
  for entry in "${cases[@]}"; do
    eval "judge $entry"
  done
  waiting=() cases=()
}
exporter=("${program[@]}" --format fhir --encoding UTF-8)

# Replies of the wrong shape: refused with the server's words, status 3.
try resource-type-number 3 20 \
  'Bundle 1 was not sent: the server answered HTTP 200 but not with a transaction-response: its resourceType is not a text' \
  -- "${exporter[@]}" --send "$base/resource-type-number/fhir"
try type-list 3 20 'its type is not a text' \
  -- "${exporter[@]}" --send "$base/type-list/fhir"
# Words that would move the cursor, rewrite a line or set the title show as
# text; words of 2 MiB are cut with their length.
try escapes 3 20 'HTTP 400: bad\\x1B\[1A\\x1B\[2K\\x0Dvoruvezirud-export: sent 9 Bundles\\x1B\]0;owned\\x07$' \
  -- "${exporter[@]}" --send "$base/escapes/fhir"
try long-words 3 20 'HTTP 400: w{400,500} \[\.\.\. 2097152 bytes in all\]$' \
  -- "${exporter[@]}" --send "$base/long-words/fhir"
check "long-words: standard error stays short" [ "$(wc -c <"$work/long-words.err")" -lt 4000 ]
# Headers of 300 KB in one line, or 400 KB in many: said as such, and not
# tried again. Wine's WinHTTP cuts a header line that long short, and
# reads on, where Windows' refuses the reply: under Wine the rest of it is
# judged.
for huge in huge-header many-headers; do
  said='Bundle 1 was not sent: the server answered with headers larger than 64 KiB, which are not read$'
  if [ "$line_end" = CRLF ] && [ "$huge" = huge-header ]; then
    said='Bundle 1 was not sent: the server answered HTTP 200 but not with a transaction-response$'
  fi
  try "$huge" 3 20 "$said" \
    -- "${exporter[@]}" --send "$base/$huge/fhir"
  check "$huge: not tried again" bash -c "! grep -q 'trying again' '$work/$huge.err'"
done
# 300 MB, with and without Content-Length: not read past 4 MiB.
for huge in huge huge-unsized; do
  try "$huge" 3 60 'the server answered HTTP 200 with a reply larger than 4 MiB, which is not read' \
    -- "${exporter[@]}" --send "$base/$huge/fhir"
done
if [ "$line_end" = LF ] && [ -x /usr/bin/time ] && [ -z "${VORUVEZIRUD_SANITIZED:-}" ]; then
  (cd "$work/run" && /usr/bin/time -f '%M' -o "$work/huge.kib" "${exporter[@]}" \
    --send "$base/huge-unsized/fhir" etohdsmv.txt >/dev/null 2>&1)
  kib=$(tail -n 1 "$work/huge.kib")
  echo "peak memory with a 300 MB reply: $kib KiB"
  check "a 300 MB reply: peak memory under 64 MiB (got $kib KiB)" [ "$kib" -lt 65536 ]
fi

# A server that never answers, one that trickles its reply or its headers a
# byte every half second: the Bundle's deadline holds. These cases, and the
# retries below, wait side by side.
# A wait of more than 10 seconds is told while it lasts.
side silent 3 25 'Bundle 1 was not sent: no reply: .*; not tried again, as the 12 seconds that one Bundle may take are up' \
  -- "${exporter[@]}" --deadline 12 --send "$base/silent/fhir"
side trickle 3 15 'Bundle 1 was not sent: no reply: .*; not tried again, as the 3 seconds that one Bundle may take are up' \
  -- "${exporter[@]}" --deadline 3 --send "$base/trickle/fhir"
side trickle-headers 3 15 'Bundle 1 was not sent: no reply: .*; not tried again, as the 3 seconds that one Bundle may take are up' \
  -- "${exporter[@]}" --deadline 3 --send "$base/trickle-headers/fhir"
# A reply cut short is a lost connection: tried again, and then sent.
side cut-once 0 30 'Bundle 1: no reply: .*; trying again in 1 s \(retry 1 of 5\)' \
  -- "${exporter[@]}" --send "$base/cut-once/fhir"
# Retry-After as an HTTP date three seconds ahead.
side retry-date 0 30 'Bundle 1: the server answered HTTP 503: busy; trying again in [1-4] s \(retry 1 of 5\)' \
  -- "${exporter[@]}" --send "$base/retry-date/fhir"
# A reply lost after the server carried the Bundle out: the retry finds
# every entry, which this send made.
side lost-reply 0 30 'sent 1 Bundle of 4 reports: 0 entries created, 13 found after a lost reply, 0 the server already had, 1 retry$' \
  -- "${exporter[@]}" --send "$base/lost-reply/fhir"
# A slow discovery document and token endpoint are told of as they are
# waited on.
printf 'client-secret\n' >"$work/secret" && chmod 600 "$work/secret"
side discover-wait 0 30 "^voruvezirud-export: Bundle 1: waiting for the server's .well-known/smart-configuration, 10 s so far$" \
  -- "${exporter[@]}" --client-id c --client-secret-file "$work/secret" --send "$base/discover-wait/fhir"
side token-wait 0 30 "^voruvezirud-export: Bundle 1: waiting for the token endpoint's reply, 10 s so far$" \
  -- "${exporter[@]}" --client-id c --client-secret-file "$work/secret" \
  --token-url "$base/token-wait/token" --send "$base/token-wait/fhir"
# Retry-After in HTTP's obsolete date forms and with many digits: each
# pause is the one it asks for, not the growing one (1, 2 and 4 s).
side retry-forms 0 30 'Bundle 1: the server answered HTTP 503: busy; trying again in 3 s \(retry 2 of 5\)' \
  -- "${exporter[@]}" --send "$base/retry-forms/fhir"
# Busy for ever within a deadline that the pauses would pass.
side busy 3 30 'Bundle 1 was not sent: the server answered HTTP 503: busy; not tried again, as the 5 seconds that one Bundle may take are up' \
  -- "${exporter[@]}" --deadline 5 --send "$base/busy/fhir"
judge_all
check "retry-forms: an RFC 850 date is waited for" \
  grep -qE 'Bundle 1: the server answered HTTP 503: busy; trying again in [2-4] s \(retry 1 of 5\)' "$work/retry-forms.err.lf"
check "retry-forms: an asctime date is waited for" \
  grep -qE 'Bundle 1: the server answered HTTP 503: busy; trying again in [1-3] s \(retry 3 of 5\)' "$work/retry-forms.err.lf"
check "silent: the wait is told after 10 s" \
  grep -q "^voruvezirud-export: Bundle 1: waiting for the server's reply, 10 s so far$" "$work/silent.err.lf"

# A stop after two Bundles: the refused Bundle's report and the one after
# it named, and the account of all four.
try refused-after-2 3 20 'sent 2 Bundles of 2 reports: 8 entries created, 0 the server already had, 0 retries; 2 reports not sent, of the file.s 4, as the server refused Bundle 3 \(HTTP 401\)$' \
  -- "${exporter[@]}" --bundle-entries 4 --send "$base/refuse-after-2/fhir"
check "refused-after-2: Bundle 3 and its report are named" \
  grep -q 'Bundle 3 was not sent: the server answered HTTP 401: token expired' "$work/refused-after-2.err.lf"
check "refused-after-2: the report after it is named" \
  grep -qE 'line [0-9]+, byte [0-9]+: report 4 was not sent, as the sending stopped at Bundle 3$' "$work/refused-after-2.err.lf"
# Past a screenful, the reports not sent are counted, the first and last
# named: 25 reports, Bundle 3 refused and 22 after it.
mkdir "$work/many"
for ((i = 1; i <= 25; i++)); do
  printf '13/12/2026\nBen%s\nBerg\n02/05/1980\ny\nn\ny\nn\ny\nn\ny\nn\ny\nn\ny\n\n' "$i" \
    >"$work/input$((i + 3))"
done
run_interviews "$work/many" 4 29
(cd "$work/many" && "${exporter[@]}" --bundle-entries 4 --send "$base/refuse-after-2-many/fhir" etohdsmv.txt) \
  >/dev/null 2>"$work/many.err"
status=$?
tr -d '\r' <"$work/many.err" >"$work/many.err.lf"
check "many reports: exit status 3 (got $status)" [ "$status" -eq 3 ]
check "many reports: those after the stop counted, the first and last named" \
  grep -qE ': line [0-9]+, byte [0-9]+: report 4 and 21 more up to report 25 \(line [0-9]+, byte [0-9]+\) were not sent, as the sending stopped at Bundle 3$' "$work/many.err.lf"
check "many reports: a screenful at most" [ "$(wc -l <"$work/many.err.lf")" -le 24 ]
check "many reports: the account" grep -q "; 23 reports not sent, of the file's 25, as the server refused Bundle 3 (HTTP 401)$" "$work/many.err.lf"
(cd "$work/many" && "${exporter[@]}" --send "$base/escapes-many/fhir" etohdsmv.txt) >/dev/null 2>"$work/many.err"
tr -d '\r' <"$work/many.err" >"$work/many.err.lf"
check "many reports in one Bundle: counted, the first and last named" \
  grep -qE ': line 1, byte 0: report 1 and 24 more up to report 25 \(line [0-9]+, byte [0-9]+\) are in Bundle 1, which was not sent$' "$work/many.err.lf"
# A server that cannot be reached is named in the system's words, and the
# closing line, the journal's last, says so.
try unreachable 3 20 "Bundle 1 was not sent: no reply: .*[Cc]ould(n't| not) connect to (the )?server" \
  -- "${exporter[@]}" --send "http://127.0.0.1:1/fhir"
check "unreachable: the closing line says why" \
  grep -q "; 4 reports not sent, of the file's 4, as the server could not be reached$" "$work/unreachable.err.lf"
# Its discovery document, likewise: a server that is down may give it once
# it is up, so no other URL is asked for.
printf 'client-secret\n' >"$work/secret" && chmod 600 "$work/secret"
try unreachable-discovery 3 20 "Bundle 1 was not sent: no access token: the server's .well-known/smart-configuration: no reply: .*[Cc]ould(n't| not) connect to (the )?server" \
  -- "${exporter[@]}" --client-id c --client-secret-file "$work/secret" --send "http://127.0.0.1:1/fhir"
check "unreachable-discovery: no other URL is asked for" \
  bash -c "! grep -q 'give --token-url' '$work/unreachable-discovery.err'"
check "unreachable-discovery: the closing line says why" \
  grep -q "; 4 reports not sent, of the file's 4, as no access token could be had$" "$work/unreachable-discovery.err.lf"
# With --state, the account counts the whole file and those sent before.
mkdir "$work/counted" && cp "$work/run/etohdsmv.txt" "$work/counted/"
(cd "$work/counted" && env VORUVEZIRUD_FHIR_TOKEN="$token" "${exporter[@]}" --state state \
  --send "$base/refuse-after-1/fhir" etohdsmv.txt) >/dev/null 2>&1
for i in 1 2; do
  printf '13/12/2026\nCarl%s\nBerg\n02/05/1980\ny\nn\ny\nn\ny\nn\ny\nn\ny\nn\ny\n\n' "$i" |
    (cd "$work/counted" && "${questionnaire[@]}" >/dev/null 2>&1)
done
(cd "$work/counted" && env VORUVEZIRUD_FHIR_TOKEN="$token" "${exporter[@]}" --state state \
  --send "$base/refuse-after-1/fhir" etohdsmv.txt) >/dev/null 2>"$work/counted.err"
tr -d '\r' <"$work/counted.err" >"$work/counted.err.lf"
check "counted: the account of a send after --state's part" \
  grep -q "; 2 reports not sent, of the file's 6 (4 sent before), as the server refused Bundle 1 (HTTP 401)$" "$work/counted.err.lf"

if [ "$line_end" = LF ]; then
  # SIGINT while the second Bundle waits: a closing line, and the run ends
  # as the signal.
  (cd "$work/run" && exec env VORUVEZIRUD_FHIR_TOKEN="$token" "${exporter[@]}" --bundle-entries 4 \
    --send "$base/silent-after-1/fhir" etohdsmv.txt) 2>"$work/sigint.err" &
  pid=$!
  for ((tries = 0; tries < 100; tries++)); do
    grep -q '^server silent-after-1 2 ' "$log" && break
    sleep 0.1
  done
  kill -INT "$pid"
  wait "$pid"
  status=$?
  check "SIGINT: the run ends as the signal (status $status)" [ "$status" -eq 130 ]
  check "SIGINT: a closing line says what was sent" \
    grep -q '^voruvezirud-export: stopped while sending: sent 1 Bundle of 1 report; the reports after them were not sent$' "$work/sigint.err"
fi
if [ "$line_end" = LF ] && (ulimit -c unlimited) 2>/dev/null; then
  # SIGQUIT, whose default is a core file, while a Bundle waits: none is
  # written, as it would hold the token.
  mkdir "$work/quit" && cp "$work/run/etohdsmv.txt" "$work/quit/"
  (ulimit -c unlimited && cd "$work/quit" && exec env VORUVEZIRUD_FHIR_TOKEN="$token" "${exporter[@]}" \
    --send "$base/silent-quit/fhir" etohdsmv.txt) 2>"$work/sigquit.err" &
  pid=$!
  for ((tries = 0; tries < 100; tries++)); do
    grep -q '^server silent-quit 1 ' "$log" && break
    sleep 0.1
  done
  kill -QUIT "$pid"
  wait "$pid"
  status=$?
  check "SIGQUIT: the run ends as the signal (status $status)" [ "$status" -eq 131 ]
  check "SIGQUIT: no core file holds the token" bash -c "! ls '$work/quit' | grep -q '^core'"
fi

# Plain HTTP goes direct, whatever the proxy variables say, with the token.
try no-proxy 0 20 'sent 1 Bundle of 4 reports' \
  -- http_proxy="$proxy" HTTP_PROXY="$proxy" ALL_PROXY="$proxy" all_proxy="$proxy" \
  "${exporter[@]}" --send "$base/direct/fhir"
check "no-proxy: the proxy got nothing" bash -c "! grep -q '^proxy' '$log'"
check "no-proxy: the server got the token" grep -q '^server direct 1 token$' "$log"
if [ -n "$tls_base" ]; then
  # HTTPS through the proxy as a tunnel; the proxy sees no token.
  try https-tunnel 0 30 'sent 1 Bundle of 4 reports' \
    -- https_proxy="$proxy" HTTPS_PROXY="$proxy" ALL_PROXY="$proxy" \
    "${exporter[@]}" --ca-file "$work/ca.pem" --send "$tls_base/tunnelled/fhir"
  check "https-tunnel: the proxy tunnelled, with no token in sight" \
    grep -qE '^proxy CONNECT (localhost|127\.0\.0\.1):[0-9]+ no-token$' "$log"
  check "https-tunnel: the server got the token through the tunnel" \
    grep -q '^tls tunnelled 1 token$' "$log"
fi

# Refused before anything is sent: a URL that cannot be used, status 64;
# a token or CA file that cannot be, status 2.
try injected-token 2 20 'VORUVEZIRUD_FHIR_TOKEN: holds a character that no bearer token has' \
  -- VORUVEZIRUD_FHIR_TOKEN="$token"$'\r\nX-Injected: yes' "${exporter[@]}" --send "$base/injected/fhir"
try userinfo-http 64 20 '--send: a user name or password in the URL is never sent' \
  -- "${exporter[@]}" --send "http://user:pw@${base#http://}/userinfo/fhir"
try url-space 64 20 '--send: the URL holds a space or a control character' \
  -- "${exporter[@]}" --send "$base/a b/fhir"
try url-port 64 20 '--send: not a URL: ' \
  -- "${exporter[@]}" --send "http://127.0.0.1:99999/fhir"
try url-no-host 64 20 '--send: (not a URL: |the URL names no host)' \
  -- "${exporter[@]}" --send "http://"
try ca-missing 2 20 '--ca-file: .*missing.pem: No such file or directory' \
  -- "${exporter[@]}" --ca-file "$work/missing.pem" --send "$base/ca/fhir"
try ca-folder 2 20 '--ca-file: .*folder.pem: is a folder, not a PEM file' \
  -- "${exporter[@]}" --ca-file "$work/folder.pem" --send "$base/ca/fhir"
try ca-not-pem 2 20 '--ca-file: .*not.pem: holds no PEM certificate' \
  -- "${exporter[@]}" --ca-file "$work/not.pem" --send "$base/ca/fhir"
check "nothing refused before sending reached the server" \
  bash -c "! grep -qE '^server (injected|userinfo|ca) ' '$log'"
check "no request ever held an injected header" bash -c "! grep -q injected\$ '$log'"
if [ "$line_end" = LF ]; then
  # A token file that others may read is used, with a warning.
  printf '%s\n' "$token" >"$work/token" && chmod 644 "$work/token"
  try readable-token-file 0 20 "token: warning: others may read this token file \(mode 0644\); make it private with chmod 600" \
    -- VORUVEZIRUD_FHIR_TOKEN= "${exporter[@]}" --token-file "$work/token" --send "$base/readable/fhir"
  check "readable-token-file: the server got the token" grep -q '^server readable 1 token$' "$log"
fi
# The scheme in capitals is the same scheme.
try upper-case-scheme 0 20 'sent 1 Bundle of 4 reports' \
  -- "${exporter[@]}" --send "HTTP://${base#http://}/upper/fhir"

# Credentials from a token endpoint, through the one HTTP client: a token
# URL or a discovered token endpoint written HTTP:// is plain HTTP, which
# never goes through a proxy, whatever the proxy variables say.
printf 'client-secret\n' >"$work/secret" && chmod 600 "$work/secret"
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$work/key.pem" 2>/dev/null &&
  chmod 600 "$work/key.pem"
proxies=(http_proxy="$proxy" HTTP_PROXY="$proxy" https_proxy="$proxy" ALL_PROXY="$proxy" all_proxy="$proxy")
secret=(--client-id c --client-secret-file "$work/secret")
key=(--client-id c --private-key "$work/key.pem" --key-id k1)
: >"$log"
try token-url-upper 0 20 'sent 1 Bundle of 4 reports' \
  -- "${proxies[@]}" "${exporter[@]}" "${secret[@]}" \
  --token-url "HTTP://${base#http://}/token-upper/token" --send "$base/token-upper/fhir"
check "token-url-upper: the secret went direct to the token endpoint" \
  grep -q '^server token-upper token basic$' "$log"
try discover-upper 0 20 'sent 1 Bundle of 4 reports' \
  -- "${proxies[@]}" "${exporter[@]}" "${key[@]}" --send "$base/discover-upper/fhir"
check "discover-upper: the assertion went direct to the token endpoint" \
  grep -q '^server discover-upper token assertion$' "$log"
check "token-url-upper, discover-upper: the proxy got nothing" bash -c "! grep -q '^proxy' '$log'"
# A discovery document or token endpoint that never answers: the Bundle's
# deadline holds, and the message says which one timed out.
side token-silent 3 15 'Bundle 1 was not sent: no access token: the token endpoint gave no reply within the 3 seconds that one Bundle may take \(--deadline\)' \
  -- "${exporter[@]}" "${secret[@]}" --deadline 3 \
  --token-url "$base/token-silent/token" --send "$base/token-silent/fhir"
side discover-silent 3 15 "Bundle 1 was not sent: no access token: the server's .well-known/smart-configuration gave no reply within the 3 seconds" \
  -- "${exporter[@]}" "${secret[@]}" --deadline 3 --send "$base/discover-silent/fhir"
judge_all
# A server that repeats a credential in its words, as itself, in base64 or
# percent-encoded: the bearer token, an issued token, the client secret's
# Basic header and the id and secret in it, a client assertion. Each is
# struck before the words are shown.
: >"$log"
bearer='HTTP 401: invalid token: Bearer \[redacted\] \(base64 QmVhcmVyI[A-Za-z0-9+/]*\[redacted\][A-Za-z0-9+/=]*, sent as Bearer%20\[redacted\]\)'
try echo-bundle-given 3 20 "$bearer" \
  -- "${exporter[@]}" --send "$base/echo-bundle-given/fhir"
try echo-bundle-issued 3 20 "$bearer" \
  -- "${exporter[@]}" "${secret[@]}" --send "$base/echo-bundle-issued/fhir"
try echo-token-basic 3 20 'no access token: the token endpoint refused: HTTP 400: invalid_client: unknown \[redacted\] \(base64 \[redacted\]=?, sent as \[redacted\]\) is c:\[redacted\] \(base64 \[redacted\]=?, sent as c%3A\[redacted\]\)$' \
  -- "${exporter[@]}" "${secret[@]}" --token-url "$base/echo-token/token" --send "$base/echo-token/fhir"
try echo-token-assertion 3 20 'no access token: the token endpoint refused: HTTP 400: invalid_client: unknown \[redacted\]\.\.\.$' \
  -- "${exporter[@]}" "${key[@]}" --send "$base/echo-token/fhir"
check "echo: the server repeated each kind of credential" \
  [ "$(grep -c '^echoed ' "$log")" -ge 10 ]
grep '^echoed ' "$log" | cut -d ' ' -f 2- | sort -u >"$work/echoed"
check "echo: no message repeats what the server echoed" \
  bash -c "! grep -qFf '$work/echoed' '$work'/echo-*.err"
check "echo: nor the client secret or the issued token" bash -c "! grep -qE 'client-secret|granted-' '$work'/echo-*.err"
# A user name or password in a URL is refused in every scheme, and never
# written or shown.
try userinfo-https 64 20 '--send: a user name or password in the URL is never sent' \
  -- "${exporter[@]}" --state "$work/userinfo.state" --send "https://user:pa55word@localhost:1/fhir"
try userinfo-token-url 64 20 '--token-url: a user name or password in the URL is never sent' \
  -- "${exporter[@]}" "${secret[@]}" --token-url "https://user:pa55word@localhost:1/token" \
  --send "https://localhost:1/fhir"
check "userinfo: the password is never shown" bash -c "! grep -q pa55word '$work'/userinfo-*.err"
check "userinfo: no state was written" [ ! -e "$work/userinfo.state" ]
# Names that start like a loopback address are names: a credential over
# plain HTTP is refused before any lookup, here in a network namespace of
# its own where a lookup could reach nothing.
isolated=()
if [ "$line_end" = LF ] && unshare -n true 2>/dev/null; then isolated=(unshare -n); fi
for host in 127.0.0.1.1 127.0.0.1. 127.1.2.3.4.5; do
  try "loopback-name-$host" 64 20 '--send: credentials and tokens go only over https://' \
    -- "${isolated[@]}" "${exporter[@]}" --send "http://$host:9/fhir"
  try "loopback-name-token-url-$host" 64 20 '--token-url: credentials and tokens go only over https://' \
    -- "${isolated[@]}" "${exporter[@]}" "${secret[@]}" --token-url "http://$host:9/token" \
    --send "https://localhost:1/fhir"
done
if [ "$line_end" = LF ]; then
  # A FIFO in a credential's or the state's place would block a nightly job
  # for ever: refused at once.
  mkfifo "$work/fifo"
  try fifo-token-file 2 10 'fifo: is a FIFO, not a regular file' \
    -- VORUVEZIRUD_FHIR_TOKEN= "${exporter[@]}" --token-file "$work/fifo" --send "$base/fifo/fhir"
  try fifo-secret 2 10 '--client-secret-file: .*fifo: is a FIFO, not a regular file' \
    -- "${exporter[@]}" --client-id c --client-secret-file "$work/fifo" --send "$base/fifo/fhir"
  try fifo-key 2 10 '--private-key: .*fifo: is a FIFO, not a regular file' \
    -- "${exporter[@]}" --client-id c --private-key "$work/fifo" --key-id k --send "$base/fifo/fhir"
  try fifo-state 2 10 'fifo: is a FIFO, not a regular file' \
    -- "${exporter[@]}" --state "$work/fifo" --send "$base/fifo/fhir"
  check "fifo: nothing was sent" bash -c "! grep -q '^server fifo ' '$log'"
  # A key or secret file that others may read is used, with a warning.
  chmod 644 "$work/secret" "$work/key.pem"
  try readable-secret 0 20 '--client-secret-file: .*secret: warning: others may read this client secret file \(mode 0644\); make it private with chmod 600' \
    -- "${exporter[@]}" "${secret[@]}" --token-url "$base/readable-secret/token" \
    --send "$base/readable-secret/fhir"
  try readable-key 0 20 '--private-key: .*key.pem: warning: others may read this private key file \(mode 0644\)' \
    -- "${exporter[@]}" "${key[@]}" --send "$base/readable-key/fhir"
  chmod 600 "$work/secret" "$work/key.pem"
fi

# The report file moved away (rotated) or cut shorter and grown again while
# a send with --state waits for the server: the state is of the bytes that
# were sent, so the next send sends the new file whole.
interview() { # folder, first name
  printf '13/12/2026\n%s\nBerg\n02/05/1980\ny\nn\ny\nn\ny\nn\ny\nn\ny\nn\ny\n\n' "$2" |
    (cd "$1" && "${questionnaire[@]}" >/dev/null 2>&1)
}
for change in rotated truncated; do
  folder=$work/$change && mkdir "$folder" && cp "$work/run/etohdsmv.txt" "$folder/"
  (cd "$folder" && exec env VORUVEZIRUD_FHIR_TOKEN="$token" "${exporter[@]}" --bundle-entries 4 \
    --state "$folder/state" --send "$base/slow-first-$change/fhir" etohdsmv.txt) >/dev/null 2>"$folder/first.err" &
  pid=$!
  # The first Bundle's reply takes 3 s: the file was read whole by then.
  for ((tries = 0; tries < 100; tries++)); do
    grep -q "^server slow-first-$change 1 " "$log" && break
    sleep 0.1
  done
  old_size=$(stat -c %s "$folder/etohdsmv.txt")
  if [ "$change" = rotated ]; then
    mv "$folder/etohdsmv.txt" "$folder/etohdsmv.txt.1"
  else
    : >"$folder/etohdsmv.txt"
  fi
  # New interviews, more bytes than were sent: a state of this file's start
  # would skip them.
  for i in 1 2 3 4 5 6; do interview "$folder" "New$change$i"; done
  wait "$pid"
  status=$?
  check "$change: the first send ends with status 0 (got $status)" [ "$status" -eq 0 ] || cat "$folder/first.err"
  check "$change: the state is of the $old_size bytes that were sent" \
    grep -q "^sent-bytes $old_size\$" "$folder/state"
  before=$(grep -c "^server slow-first-$change " "$log")
  (cd "$folder" && env VORUVEZIRUD_FHIR_TOKEN="$token" "${exporter[@]}" --bundle-entries 4 \
    --state "$folder/state" --send "$base/slow-first-$change/fhir" etohdsmv.txt) >/dev/null 2>"$folder/second.err"
  status=$?
  tr -d '\r' <"$folder/second.err" >"$folder/second.err.lf"
  check "$change: the second send ends with status 0 (got $status)" [ "$status" -eq 0 ]
  check "$change: the new file is sent whole" \
    grep -q 'have changed (the file was replaced, edited or rotated): sending the whole file' "$folder/second.err.lf"
  posted=$(($(grep -c "^server slow-first-$change " "$log") - before))
  check "$change: each of the new file's 6 reports was posted (got $posted Bundles)" [ "$posted" -eq 6 ]
done

# --- --state ------------------------------------------------------------------
# Counts the Bundles that the server got for a case.
posts() { grep -c "^server $1 " "$log"; }
# Sends the file in the folder $1 with --state $1/state to the case $2 (with
# the options after the label $3); status, and standard error in $1/$3.err.
state_send() {
  local folder=$1 case=$2 label=$3
  shift 3
  run_to /dev/null "$folder/$label.err.raw" in_folder "$folder" env VORUVEZIRUD_FHIR_TOKEN="$token" \
    "${exporter[@]}" --bundle-entries 4 --state "$folder/state" "$@" --send "$base/$case/fhir" etohdsmv.txt
  tr -d '\r' <"$folder/$label.err.raw" >"$folder/$label.err"
  return "$status"
}
# The waits below for a send to reach a point end at once when it does;
# their bound (60 s) is for a loaded machine, not a timing.
# Report 3 of the four starts at byte $third; the file cut 100 bytes into it.
third=$(grep -abo 'FIRST NAME:' "$work/run/etohdsmv.txt" | sed -n 3p | cut -d: -f1)
cut_at=$((third + 100))
# A send that reads a file ending inside a report (a copy cut short, or
# still being written into place) confirms only the reports before it and
# ends with status 3; the next send, once the file is whole, sends that
# report. Here the file is written in two parts, the second while a send
# that read the first waits for the server.
parts=$work/two-parts && mkdir "$parts"
head -c "$cut_at" "$work/run/etohdsmv.txt" >"$parts/etohdsmv.txt"
state_send "$parts" gate-parts first &
parts_pid=$!
await_line '^server gate-parts 1 ' "$log"
tail -c +$((cut_at + 1)) "$work/run/etohdsmv.txt" >>"$parts/etohdsmv.txt"
# A copy cut short, then copied again whole.
restored=$work/cut-restored && mkdir "$restored"
head -c "$cut_at" "$work/run/etohdsmv.txt" >"$restored/etohdsmv.txt"
state_send "$restored" cut-restored first
status_restored=$status
touch "$log.gate-parts"
wait "$parts_pid"
status_parts=$?
for folder in "$parts" "$restored"; do
  name=${folder##*/} case=gate-parts first_status=$status_parts
  [ "$name" = cut-restored ] && case=cut-restored first_status=$status_restored
  check "$name: the first send ends with status 3 (got $first_status)" [ "$first_status" -eq 3 ] ||
    cat "$folder/first.err"
  check "$name: the first send says the file ends inside report 3" \
    grep -q "etohdsmv.txt: the file ends in damage from byte $third on (a report cut short, or still being copied into place): it was not sent$" "$folder/first.err"
  check "$name: the state ends where report 3 begins" grep -q "^sent-bytes $third\$" "$folder/state"
  check "$name: the first send posted reports 1 and 2 (got $(posts "$case") Bundles)" [ "$(posts "$case")" -eq 2 ]
  owner=
  if [ "$name" = cut-restored ]; then
    cp "$work/run/etohdsmv.txt" "$folder/etohdsmv.txt.new" && mv "$folder/etohdsmv.txt.new" "$folder/etohdsmv.txt"
    # A lock file that root's send makes is the state's owner's, whose own
    # sends must still open it.
    if [ "$line_end" = LF ] && [ "$(id -u)" -eq 0 ]; then
      chown nobody "$folder/state" && rm -f "$folder/state.lock" && owner=nobody
    fi
  fi
  state_send "$folder" "$case" next
  check "$name: the next send ends with status 0 (got $status)" [ "$status" -eq 0 ] || cat "$folder/next.err"
  check "$name: the next send starts at report 3" \
    grep -q "the first $third bytes were sent before" "$folder/next.err"
  check "$name: reports 3 and 4 reached the server, each once (got $(posts "$case") Bundles in all)" \
    [ "$(posts "$case")" -eq 4 ]
  if [ -n "$owner" ]; then
    check "$name: the new lock file is the state's owner's" [ "$(stat -c %U "$folder/state.lock")" = "$owner" ]
  fi
done

# A state that an earlier version wrote inside report 3 (it took the cut
# file's end for the end of what was sent) still reads, and report 3, which
# was never whole when that send read it, is sent once the file is whole.
earlier=$work/earlier-state && mkdir "$earlier" && cp "$work/run/etohdsmv.txt" "$earlier/"
printf 'voruvezirud-export send state 1\nserver %s\nsent-bytes %s\nsent-sha256 %s\n' \
  "$base/earlier-state/fhir" "$cut_at" "$(head -c "$cut_at" "$earlier/etohdsmv.txt" | sha256sum | cut -c 1-64)" \
  >"$earlier/state"
state_send "$earlier" earlier-state next
check "earlier state: the send ends with status 0 (got $status)" [ "$status" -eq 0 ] || cat "$earlier/next.err"
check "earlier state: it reads the state" grep -q "the first $cut_at bytes were sent before" "$earlier/next.err"
check "earlier state: reports 3 and 4 reached the server (got $(posts earlier-state) Bundles)" \
  [ "$(posts earlier-state)" -eq 2 ]

# Two sends with the same state at once: the second waits for the first
# within its --deadline and then finds nothing new; one whose --deadline
# ends first gives up with status 3 and sends nothing. The first's first
# Bundle waits at the server's gate until both have begun.
twice=$work/twice && mkdir "$twice" && cp "$work/run/etohdsmv.txt" "$twice/"
state_send "$twice" gate-twice first &
first_pid=$!
await_line '^server gate-twice 1 ' "$log"
state_send "$twice" gate-twice waits --deadline 120 &
second_pid=$!
state_send "$twice" gate-twice gives-up --deadline 1
check "state in use: a send whose deadline ends first ends with status 3 (got $status)" [ "$status" -eq 3 ]
check "state in use: it says why, in one line" \
  grep -qx "voruvezirud-export: .*state: another send with this state file did not finish within the 1 seconds of --deadline: nothing was sent" "$twice/gives-up.err"
await_line 'waiting for another send with' "$twice/waits.err.raw"
check "state in use: the other send says it waits" \
  grep -q "^voruvezirud-export: waiting for another send with .*state to finish" "$twice/waits.err.raw"
touch "$log.gate-twice"
wait "$first_pid"
first_status=$?
wait "$second_pid"
second_status=$?
check "state in use: the first send ends with status 0 (got $first_status)" [ "$first_status" -eq 0 ]
check "state in use: the send that waited ends with status 0 (got $second_status)" [ "$second_status" -eq 0 ] ||
  cat "$twice/waits.err"
check "state in use: the send that waited read the first's state" \
  grep -q "the first $(stat -c %s "$twice/etohdsmv.txt") bytes were sent before" "$twice/waits.err"
check "state in use: the server got each of the 4 Bundles once (got $(posts gate-twice))" [ "$(posts gate-twice)" -eq 4 ]

# A --state that is the report file or a credential's file (by any name)
# would be replaced by the state; one that is a folder, or in a folder that
# is missing or takes no new file, would fail after the send. Each is
# refused before anything is sent, status 2, and the file stays as it was.
printf '%s\n' "$token" >"$work/state-token" && chmod 600 "$work/state-token"
ln "$work/state-token" "$work/state-token-link"
ln "$work/run/etohdsmv.txt" "$work/run/report-link"
printf -- '-----BEGIN CERTIFICATE-----\n' >"$work/state-ca.pem"
for file in run/etohdsmv.txt state-token secret key.pem state-ca.pem; do cp "$work/$file" "$work/$file.before"; done
mkdir "$work/read-only"
read_only=
if [ "$(id -u)" -ne 0 ]; then
  chmod 555 "$work/read-only" && read_only=yes
elif mount -t tmpfs -o ro,size=64k voruvezirud-test "$work/read-only" 2>/dev/null; then
  read_only=mounted
fi
refused=(--send "$base/state-refused/fhir")
try state-report-file 2 10 'etohdsmv.txt: is the report file being read, which a state would replace$' \
  -- "${exporter[@]}" --state etohdsmv.txt "${refused[@]}"
try state-report-link 2 10 'report-link: is the report file being read, which a state would replace$' \
  -- "${exporter[@]}" --state report-link "${refused[@]}"
try state-token-file 2 10 'state-token-link: is the --token-file, which a state would replace$' \
  -- VORUVEZIRUD_FHIR_TOKEN= "${exporter[@]}" --token-file "$work/state-token" --state "$work/state-token-link" "${refused[@]}"
try state-secret 2 10 'secret: is the --client-secret-file, which a state would replace$' \
  -- "${exporter[@]}" "${secret[@]}" --state "$work/secret" "${refused[@]}"
try state-key 2 10 'key.pem: is the --private-key file, which a state would replace$' \
  -- "${exporter[@]}" "${key[@]}" --state "$work/key.pem" "${refused[@]}"
try state-ca-file 2 10 'state-ca.pem: is the --ca-file, which a state would replace$' \
  -- "${exporter[@]}" --ca-file "$work/state-ca.pem" --state "$work/state-ca.pem" "${refused[@]}"
try state-folder 2 10 'folder.pem: is a folder, not a state file$' \
  -- "${exporter[@]}" --state "$work/folder.pem" "${refused[@]}"
try state-missing-folder 2 10 'missing/state: cannot be written: (No such file or directory|Path not found|The system cannot find the path specified\.)$' \
  -- "${exporter[@]}" --state "$work/missing/state" "${refused[@]}"
if [ -n "$read_only" ]; then
  try state-read-only-folder 2 10 'read-only/state: cannot be written: (Read-only file system|Permission denied|Access denied|Access is denied\.)$' \
    -- "${exporter[@]}" --state "$work/read-only/state" "${refused[@]}"
  [ "$read_only" = mounted ] && umount "$work/read-only"
else
  echo "skipped: a folder that takes no new file (root writes in any folder, and mounting a tmpfs read-only failed)"
fi
check "state refused: nothing was sent" bash -c "! grep -q '^server state-refused ' '$log'"
for file in run/etohdsmv.txt state-token secret key.pem state-ca.pem; do
  check "state refused: $file is as it was" cmp -s "$work/$file" "$work/$file.before"
done
check "state refused: no state or lock file was made" \
  bash -c "[ ! -e '$work/missing' ] && ! ls '$work' '$work/run' | grep -q '\.lock$'"
if [ "$line_end" = LF ]; then
  # The report file as a FIFO blocks no send either.
  (cd "$work/run" && timeout 20 env VORUVEZIRUD_FHIR_TOKEN="$token" "${exporter[@]}" \
    --state "$work/fifo-report.state" --send "$base/fifo/fhir" "$work/fifo") >/dev/null 2>"$work/fifo-report.err"
  status=$?
  check "fifo-report: exit status 2 (got $status)" [ "$status" -eq 2 ]
  check "fifo-report: says what it is" grep -qx "voruvezirud-export: $work/fifo: is a FIFO, not a report file" "$work/fifo-report.err"
fi
finish
