#!/usr/bin/env bash
# The exporter, once it sends, is not dumpable: Linux then gives its /proc
# files to root, so a crash hands its memory (a token, a key) to no crash
# collector that core_pattern pipes to, and no other process of its user
# may read that memory. Run as another user where the test runs as root,
# whose own processes' files are root's anyway. Linux only.
#   export_no_dump.sh LF -- EXPORTER...
here=$(dirname "$0")
. "$here/lib.sh"
parse_program "$@"

new_workdir
if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null || { echo "FAIL: setpriv is not installed"; exit 1; }
  uid=65534
  as=(setpriv --reuid="$uid" --regid="$uid" --clear-groups)
  # A copy that the other user may run, wherever the build is.
  mkdir "$work/bin"
  chmod 711 "$work" && chmod 755 "$work/bin"
  cp "${program[0]}" "$work/bin/"
  program[0]=$work/bin/$(basename "${program[0]}")
else
  uid=$(id -u)
  as=()
fi

# The send reads its reports from standard input, which stays open and
# empty until the check is done: the exporter waits there, in its send.
mkfifo "$work/reports"
"${as[@]}" "${program[@]}" --format fhir --send http://127.0.0.1:9/fhir - \
  <"$work/reports" >"$work/out" 2>"$work/err" &
pid=$!
exec 3>"$work/reports"

# Until the exporter itself runs (setpriv's own change of user makes its
# process undumpable for a moment) and has made itself undumpable, for at
# most 10 seconds.
name=$(basename "${program[-1]}")
owner=
for ((tries = 0; tries < 200; tries++)); do
  if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "${name:0:15}" ]; then
    owner=$(stat -c %u "/proc/$pid/status")
    [ "$owner" = 0 ] && break
  fi
  sleep 0.05
done
check "the sending exporter runs as user $uid" \
  grep -Eq "^Uid:[[:space:]]+$uid[[:space:]]" "/proc/$pid/status"
check "the sending exporter's /proc files are root's, as it is not dumpable (owner: ${owner:-none})" \
  [ "$owner" = 0 ]

exec 3>&-
wait "$pid"
status=$?
check "the send of no reports ends with status 0 (got $status)" [ "$status" -eq 0 ] ||
  cat "$work/err"
finish
