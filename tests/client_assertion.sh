#!/usr/bin/env bash
# The exporter's client assertions, checked by an outside verifier (Node's
# crypto in tests/fhir/client_assertion.mjs): keys of each kind and PEM form
# that a clinic may be given sign JWTs that verify, and keys that cannot
# sign RS384 or ES384 are refused with the reason:
#   client_assertion.sh LF|CRLF TESTS_DIR -- CLIENT_ASSERTION...
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
parse_program "$@"
tool=("${program[@]}")
verifier=(node "$here/fhir/client_assertion.mjs")
command -v openssl >/dev/null || { echo "FAIL: openssl is not installed"; exit 1; }
command -v node >/dev/null || { echo "FAIL: node is not installed"; exit 1; }

new_workdir
cd "$work" || exit 1
token_url=http://127.0.0.1:9/token
client='clinic-7 "night"'

openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa.pem 2>/dev/null
openssl pkey -in rsa.pem -traditional -out rsa-pkcs1.pem
openssl ecparam -name secp384r1 -genkey -noout -out ec.pem
openssl pkcs8 -topk8 -nocrypt -in ec.pem -out ec-pkcs8.pem
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out rsa1024.pem 2>/dev/null
openssl ecparam -name prime256v1 -genkey -noout -out p256.pem
openssl genpkey -algorithm ed25519 -out ed25519.pem
openssl pkcs8 -topk8 -in ec.pem -passout pass:secret -out encrypted.pem
openssl req -x509 -key rsa.pem -subj /CN=clinic -days 1 -out cert.pem 2>/dev/null

# Each key signs three assertions; the verifier knows every good key by kid
# and must take each once (a new jti each time) with the key's algorithm and
# a 5-minute life.
verify=()
for kid in rsa rsa-pkcs1 ec ec-pkcs8; do verify+=("$kid=$kid.pem"); done
while read -r kid alg; do
  if ! "${tool[@]}" "$kid.pem" "$kid" "$client" "$token_url" 3 >"$kid.jwt" 2>"$kid.err"; then
    # Wine 8's bcrypt imports no P-384 private key ("algorithm 14 does not
    # yet support importing blob of type ECCPRIVATEBLOB"); Windows' does.
    if [ "$line_end" = CRLF ] && [ "$alg" = ES384 ] &&
      [ "$(tr -d '\r' <"$kid.err")" = "holds an EC key that CNG does not take" ]; then
      echo "SKIP: $kid: Wine's CNG cannot import a P-384 private key"
      continue
    fi
    check "$kid: signs (said: $(cat "$kid.err"))" false
    continue
  fi
  verdicts=$("${verifier[@]}" "${verify[@]}" -- "$client" "$token_url" <"$kid.jwt" | sort | uniq -c | sed 's/^ *//')
  check "$kid: three assertions verify with $alg, each 300 s (got: $verdicts)" \
    [ "$verdicts" = "3 ok $alg 300" ]
done <<'CASES'
rsa RS384
rsa-pkcs1 RS384
ec ES384
ec-pkcs8 ES384
CASES

# The verifier itself refuses what it must: an assertion sent twice, one for
# another client or token URL, and one whose signature
# is another message's.
first=$(head -n 1 rsa.jwt)
verdict() { printf '%s\n' "$@" | "${verifier[@]}" "${verify[@]}" -- "$client" "$token_url" | tail -n 1; }
check "an assertion sent twice is refused" [ "$(verdict "$first" "$first")" = "the jti was used before" ]
check "another client is refused" \
  [ "$(printf '%s\n' "$first" | "${verifier[@]}" "${verify[@]}" -- other "$token_url")" = "iss and sub must be the client id" ]
check "another token URL is refused" \
  [ "$(printf '%s\n' "$first" | "${verifier[@]}" "${verify[@]}" -- "$client" http://127.0.0.1:9/other)" = "aud must be http://127.0.0.1:9/other" ]
swapped=$(sed -n 2p rsa.jwt | cut -d. -f1-2).$(head -n 1 rsa.jwt | cut -d. -f3)
check "a signature from another message does not verify" [ "$(verdict "$swapped")" = "the signature does not verify" ]

# Keys that cannot sign RS384 or ES384, and files that hold none.
printf 'not a key\n' >junk.pem
while IFS='|' read -r file reason; do
  "${tool[@]}" "$file" kid "$client" "$token_url" 1 >"$file.jwt" 2>"$file.err"
  status=$?
  said=$(tr -d '\r' <"$file.err")
  check "$file: refused with status 2 (got $status)" [ "$status" -eq 2 ]
  check "$file: said \"$reason\" (got \"$said\")" [ "$said" = "$reason" ]
  check "$file: nothing signed" [ ! -s "$file.jwt" ]
done <<'CASES'
rsa1024.pem|holds an RSA key of fewer than 2048 bits
p256.pem|holds an EC key on a curve other than P-384
encrypted.pem|holds an encrypted key: give the key without a password, in a file that only this account can read
CASES
for file in ed25519.pem junk.pem cert.pem; do
  "${tool[@]}" "$file" kid "$client" "$token_url" 1 >"$file.jwt" 2>"$file.err"
  status=$?
  check "$file: refused with status 2 (got $status), nothing signed" \
    sh -c '[ "$1" -eq 2 ] && [ ! -s "$2" ]' _ "$status" "$file.jwt"
done
finish
