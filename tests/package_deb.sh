#!/usr/bin/env bash
# The Debian package and the install, from the build folder: cpack makes the
# package, lintian finds no error in it, and unpacked into a temporary folder
# its two programs run (an interview, then its export) and man reads both
# manual pages without a warning. Its postinst, run into that folder as
# DPKG_ROOT, makes the nightly send's account and folders, in which an
# interviewer's report is the send's to read and no one else's, and the
# shared report file cannot be taken from the others. The nightly send is set
# up as docs/fhir.md says and its unit's command runs as the unit would run
# it, with and without a clinic's CA, within what the unit allows; the units
# pass systemd-analyze. The postrm's purge keeps the clinic's files and says
# so. `cmake --install` under another prefix puts the same files in the same
# places.
#   package_deb.sh BUILD_DIR VERSION
source "$(dirname "$0")/lib.sh" || exit 1
build=$1
version=$2

here=$(cd "$(dirname "$0")" && pwd)
for tool in cpack lintian dpkg-deb dpkg-shlibdeps man scdoc systemd-analyze \
  systemd-sysusers systemd-tmpfiles systemctl chattr lsattr; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
new_workdir
# The report files that systemd-tmpfiles made append-only would outlast the
# test's folder.
lift_attributes() {
  chattr -R -a "$work/root/var/lib/voruvezirud" "$work/fresh/var/lib/voruvezirud" \
    "$work/fresh-bare/var/lib/voruvezirud" 2>/dev/null
  stop_servers
}
trap lift_attributes EXIT

# The files that the install and the package hold, below their prefix (the
# package's settings in /etc, the rest under /usr).
expected_files=(
  bin/voruvezirud
  bin/voruvezirud-export
  share/man/man1/voruvezirud.1.gz
  share/man/man1/voruvezirud-export.1.gz
  share/doc/voruvezirud/README.md
  share/doc/voruvezirud/copyright
  share/doc/voruvezirud/changelog.gz
  share/doc/voruvezirud/docs/interviewing.md
  share/doc/voruvezirud/docs/exporting.md
  share/doc/voruvezirud/docs/fhir.md
  share/doc/voruvezirud/docs/sample-page.png
  lib/systemd/system/voruvezirud-send.service
  lib/systemd/system/voruvezirud-send.timer
  lib/voruvezirud/send-nightly
  lib/sysusers.d/voruvezirud.conf
  lib/tmpfiles.d/voruvezirud.conf
  etc/voruvezirud/send.conf
)
# Each expected file is there, below $1 and the prefix $2 (etc/ below $1
# alone when $2 is usr/), and nothing else: no developers' guide, no design
# notes, no screenshots.
has_files() {
  local root=$1 prefix=$2 file ok=0 wanted=()
  for file in "${expected_files[@]}"; do
    if [ "$prefix" = usr/ ] && [ "${file#etc/}" != "$file" ]; then
      wanted+=("$file")
    else
      wanted+=("$prefix$file")
    fi
  done
  for file in "${wanted[@]}"; do
    [ -f "$root/$file" ] || { echo "missing: $root/$file"; ok=1; }
  done
  while IFS= read -r file; do
    printf '%s\n' "${wanted[@]}" | grep -qxF "$file" ||
      { echo "not expected: $root/$file"; ok=1; }
  done < <(cd "$root" && find . -type f | sed 's|^\./||')
  return "$ok"
}

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" ||
  { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
check "cmake --install puts every file under its prefix" has_files "$work/prefix" ""

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/cpack") \
  >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$work/cpack/voruvezirud_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls "$work/cpack"; echo "FAIL: no package $deb"; exit 1; }

# Depends must come from dpkg-shlibdeps: the C library, and libcrypto's
# package for the exporter; and must hold both programs that the postinst
# runs, from systemd or the packages of each alone, never from elsewhere.
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
check "Depends names the C library" grep -q 'libc6 (>=' <<<"$depends"
check "Depends names libcrypto's package" grep -q 'libssl' <<<"$depends"
for tool in sysusers tmpfiles; do
  check "Depends holds systemd-$tool" \
    grep -qE "(^|, )systemd \| systemd-standalone-$tool(,|$)" <<<"$depends"
done
check "the package's settings are a conffile" \
  test "$(dpkg-deb --ctrl-tarfile "$deb" | tar -xOf - ./conffiles)" = /etc/voruvezirud/send.conf

# lintian prints every tag; any error fails.
lintian --fail-on error --display-info "$deb" >"$work/lintian.log" 2>&1
lintian_status=$?
echo "lintian output:"
sed 's/^/  /' "$work/lintian.log"
check "lintian finds no error" test "$lintian_status" -eq 0
# The programs are built with Debian's hardening flags (FORTIFY, BIND_NOW).
for tag in hardening-no-bindnow hardening-no-fortify-functions; do
  check "lintian finds no $tag" test "$(grep -c ": $tag " "$work/lintian.log")" -eq 0
done

dpkg-deb -x "$deb" "$work/root"
check "the package puts every file under /usr, its settings in /etc" has_files "$work/root" usr/
bin=$work/root/usr/bin

# An interview with the unpacked questionnaire, then its export.
mkdir "$work/interview"
printf '%s\n' 13/12/2026 Anna Berg 02/05/1980 y n y n n y n n n y n |
  (cd "$work/interview" && "$bin/voruvezirud" >/dev/null)
check "the questionnaire saves its report" test $? -eq 0 -a -s "$work/interview/etohdsmv.txt"
table=$(cd "$work/interview" && "$bin/voruvezirud-export")
check "the exporter reads the report back" \
  grep -q '^     1  13/12/2026  Anna Berg .* 4  moderate$' <<<"$table"
check "the exporter names its version" \
  test "$("$bin/voruvezirud-export" --version)" = "voruvezirud-export $version"

# Each page renders with every section, and groff has nothing to say of it.
for page in voruvezirud voruvezirud-export; do
  file=$work/root/usr/share/man/man1/$page.1.gz
  MANWIDTH=80 man --warnings -l "$file" >"$work/$page.txt" 2>"$work/$page.err"
  check "man -l renders $page.1" test $? -eq 0
  check "man -l gives no warning for $page.1" test ! -s "$work/$page.err" ||
    cat "$work/$page.err"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    check "$page.1 has the section $section" grep -q "^$section\$" "$work/$page.txt"
  done
  # The page names the docs where the package puts them.
  check "$page.1 names the docs folder" grep -q '/usr/share/doc/voruvezirud/' "$work/$page.txt"
  # Names that readers copy (VORUVEZIRUD_FHIR_TOKEN, --ca-file) break at no
  # hyphen, even on a narrow terminal where groff hyphenates English.
  for width in 50 60 70; do
    LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 MANWIDTH=$width man -l "$file" \
      >"$work/$page.$width.txt" 2>/dev/null
    check "$page.1 ends no line in a hyphen at $width columns" \
      test "$(grep -cE '[[:alnum:]_]-$' "$work/$page.$width.txt")" -eq 0 ||
      grep -E '[[:alnum:]_]-$' "$work/$page.$width.txt"
  done
done

# The postinst, run as dpkg would run it into the unpacked root: the
# account and its group, and the folders with their owners and modes. It
# starts nothing, so it needs no running systemd.
dpkg-deb -e "$deb" "$work/control"
DPKG_ROOT=$work/root sh "$work/control/postinst" configure >"$work/postinst.log" 2>&1
check "the postinst runs (status $?)" test $? -eq 0 || cat "$work/postinst.log"
account=$(grep '^voruvezirud:' "$work/root/etc/passwd")
check "the postinst makes the account voruvezirud, at home in /var/lib/voruvezirud, with no login" \
  grep -q '^voruvezirud:x:[0-9]*:[0-9]*:[^:]*:/var/lib/voruvezirud:/usr/sbin/nologin$' <<<"$account" ||
  echo "got: $account"
uid=$(cut -d: -f3 <<<"$account")
gid=$(grep '^voruvezirud:' "$work/root/etc/group" | cut -d: -f3)
check "the postinst makes the group voruvezirud" test -n "$gid"
while read -r mode owner path; do
  [ "$owner" = voruvezirud ] && owner=$uid:$gid
  [ "$owner" = root ] && owner=0:0
  check "the postinst makes $path, $mode $owner (got $(stat -c '%a %u:%g' "$work/root$path" 2>&1))" \
    test "$(stat -c '%a %u:%g' "$work/root$path" 2>/dev/null)" = "$mode $owner"
done <<'MODES'
710 voruvezirud /var/lib/voruvezirud
3770 voruvezirud /var/lib/voruvezirud/reports
660 voruvezirud /var/lib/voruvezirud/reports/etohdsmv.txt
700 root /etc/voruvezirud
MODES
home=$work/root/var/lib/voruvezirud
reports=$home/reports
shared=$reports/etohdsmv.txt
# Whether the file is append-only. Where the file system has no such
# attribute, what needs it is left out, and the test says so.
append_only() { lsattr -d "$1" 2>/dev/null | grep -q '^[^ ]*a'; }
: >"$work/attribute-probe"
if chattr +a "$work/attribute-probe" 2>/dev/null; then
  chattr -a "$work/attribute-probe"
  attributes=yes
  check "the postinst makes the shared report file append-only" append_only "$shared"
else
  attributes=no
  echo "the report file's append-only attribute is not tried: this file system has none"
fi
# An upgrade from a version whose report folder was 2770 and whose file
# could be emptied runs the postinst again, which mends both.
chmod 2770 "$reports"
if [ "$attributes" = yes ]; then chattr -a "$shared"; fi
DPKG_ROOT=$work/root sh "$work/control/postinst" configure 1.0.0 >"$work/postinst.log" 2>&1
check "the postinst of an upgrade makes the report folder sticky again (got $(stat -c %a "$reports"))" \
  test $? -eq 0 -a "$(stat -c %a "$reports")" = 3770 || cat "$work/postinst.log"
if [ "$attributes" = yes ]; then
  check "the postinst of an upgrade makes the report file append-only again" append_only "$shared"
fi

# Runs an interview of the client $2 $3 as the interviewer $1 of the group in
# the shared folder, with the questionnaire's standard error in
# $work/interviewer.err; the status is the questionnaire's.
interview_as() {
  printf '%s\n' 13/12/2026 "$2" "$3" 02/05/1980 y n y n n y n n n y n |
    (cd "$reports" && setpriv --reuid="$1" --regid=5000 --groups="$gid" \
      "$bin/voruvezirud" >/dev/null 2>"$work/interviewer.err")
}
# Prints the number of reports that the send's account reads in the shared
# file; what the exporter said goes to $work/export.err, its status to
# $work/export.status.
reports_read() {
  setpriv --reuid="$uid" --regid="$gid" --clear-groups "$bin/voruvezirud-export" \
    --format csv "$shared" 2>"$work/export.err" >"$work/export.csv"
  echo $? >"$work/export.status"
  grep -c ',13/12/2026,' "$work/export.csv"
}

# Interviewers of the group add their reports to the shared file, the send's
# account reads them all and writes in its own folder, and someone outside
# the group cannot read them. No interviewer can take the file from the
# others: rename it, remove it or empty it. Other users need root to be had.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  chmod 755 "$work" "$work/root"
  for who in "5001 Anna Berg" "5002 Li Wang"; do
    set -- $who
    interview_as "$1" "$2" "$3"
    check "interviewer $1 of the group saves a report in the shared file" test $? -eq 0 ||
      cat "$work/interviewer.err"
  done
  setpriv --reuid="$uid" --regid="$gid" --clear-groups \
    "$bin/voruvezirud-export" --format csv --output "$home/reports.csv" \
    "$shared" >"$work/export.err" 2>&1
  check "the send's account reads both reports and writes in its folder" \
    test "$(grep -c ',13/12/2026,' "$home/reports.csv" 2>/dev/null)" -eq 2 ||
    cat "$work/export.err"
  rm -f "$home/reports.csv"
  setpriv --reuid=5003 --regid=5003 --clear-groups cat "$shared" >/dev/null 2>&1
  check "someone outside the group cannot read the reports" test $? -ne 0

  before=$(cksum <"$shared")
  attempts=("mv etohdsmv.txt mine.txt" "rm -f etohdsmv.txt")
  [ "$attributes" = yes ] && attempts+=(": >etohdsmv.txt")
  for attempt in "${attempts[@]}"; do
    (cd "$reports" && setpriv --reuid=5001 --regid=5000 --groups="$gid" sh -c "$attempt") 2>/dev/null
    check "an interviewer cannot take the shared file from the others: $attempt" \
      test $? -ne 0 -a "$(cksum <"$shared")" = "$before" -a ! -e "$reports/mine.txt"
  done
  interview_as 5002 Ida Holm
  check "the next interview, by another interviewer, saves into the shared file" \
    test $? -eq 0 -a "$(reports_read)" -eq 3

  # A save that fails (here at a size limit) in the append-only file cannot
  # be cut back: the questionnaire says that the file now ends with part of
  # its report, which the send's account reads as damaged.
  if [ "$attributes" = yes ]; then
    blocks=$(($(stat -c %s "$shared") / 1024 + 1))
    printf '%s\n' 13/12/2026 Eva Lind 02/05/1980 y n y n n y n n n y n |
      (cd "$reports" && ulimit -f "$blocks" &&
        setpriv --reuid=5001 --regid=5000 --groups="$gid" "$bin/voruvezirud" \
          >/dev/null) 2>"$work/interviewer.err"
    status=$?
    check "a save that the append-only file cannot cut back fails (status $status)" test "$status" -eq 1
    check "the questionnaire says that the file ends with part of its report" \
      grep -qx 'voruvezirud: etohdsmv.txt now ends with an incomplete copy of this report: Operation not permitted' \
      "$work/interviewer.err" || head -n 2 "$work/interviewer.err"
    count=$(reports_read)
    check "the send's account reads the three reports and names the fragment (status $(cat "$work/export.status"))" \
      test "$count" -eq 3 -a "$(cat "$work/export.status")" -eq 1 -a -s "$work/export.err" ||
      cat "$work/export.err"
  fi

  # The guide's rotation: root lifts the attribute and moves the file away;
  # an interview meanwhile makes a new one in the setgid folder, the folder's
  # group's too, so that the others save to it as well; systemd-tmpfiles
  # makes it the package's again.
  if [ "$attributes" = yes ]; then chattr -a "$shared"; fi
  mv "$shared" "$work/etohdsmv-2026-12.txt"
  interview_as 5002 Li Wang
  check "an interview after the rotation makes the file for the folder's group (got $(stat -c '%a %g' "$shared" 2>&1))" \
    test $? -eq 0 -a "$(stat -c '%a %g' "$shared")" = "660 $gid"
  interview_as 5001 Anna Berg
  check "another interviewer saves into the new file" test $? -eq 0 || cat "$work/interviewer.err"
  systemd-tmpfiles --root="$work/root" --create voruvezirud.conf >"$work/tmpfiles.log" 2>&1
  check "systemd-tmpfiles makes the new file the package's again (got $(stat -c '%a %u:%g' "$shared"))" \
    test $? -eq 0 -a "$(stat -c '%a %u:%g' "$shared")" = "660 $uid:$gid" || cat "$work/tmpfiles.log"
  if [ "$attributes" = yes ]; then
    check "systemd-tmpfiles makes the new file append-only" append_only "$shared"
  fi
  check "the new file holds the two reports" test "$(reports_read)" -eq 2
else
  echo "the interviewers' and the send's access to the folders is not tried: it needs root and setpriv"
fi

# The nightly send's units verify, with the unpacked script in ExecStart and
# the exporter's manual page for Documentation=; systemd-analyze says what it
# ignores on standard error but still exits 0, so any word fails.
units=$work/units
mkdir "$units"
installed=$work/root/usr/lib/systemd/system
check "the service runs the package's script" \
  grep -qx 'ExecStart=/usr/lib/voruvezirud/send-nightly' "$installed/voruvezirud-send.service"
sed "s|^ExecStart=/usr/|ExecStart=$work/root/usr/|" \
  "$installed/voruvezirud-send.service" >"$units/voruvezirud-send.service"
cp "$installed/voruvezirud-send.timer" "$units/"
(cd "$units" && MANPATH=$work/root/usr/share/man SYSTEMD_LOG_LEVEL=notice \
  systemd-analyze verify ./voruvezirud-send.service ./voruvezirud-send.timer) \
  >"$work/verify.log" 2>&1
verify_status=$?
check "systemd-analyze verify passes the units (status $verify_status)" test "$verify_status" -eq 0
check "systemd-analyze verify has nothing to say of them" test ! -s "$work/verify.log" ||
  cat "$work/verify.log"
# The service's exposure, as systemd-analyze rates it from the unit alone.
exposure=$(systemd-analyze security --offline=yes "$installed/voruvezirud-send.service" 2>&1 |
  sed -n 's/^→ Overall exposure level for voruvezirud-send.service: \([0-9.]*\) .*/\1/p')
echo "the service's exposure: $exposure"
check "systemd-analyze security rates the service 3.0 or below (got ${exposure:-nothing})" \
  awk -v e="$exposure" 'BEGIN { exit !(e != "" && e + 0 <= 3.0) }'
# The package leaves the timer disabled; the administrator enables it.
wants=$work/root/etc/systemd/system/timers.target.wants/voruvezirud-send.timer
check "the package leaves the timer disabled" test ! -e "$wants" -a ! -L "$wants"
systemctl --root="$work/root" enable voruvezirud-send.timer >"$work/enable.log" 2>&1
check "systemctl enable finds the installed timer" \
  test "$(readlink "$wants")" = /usr/lib/systemd/system/voruvezirud-send.timer ||
  cat "$work/enable.log"

# Prints what, in the strace log $1 of a send, the unit $2 would refuse: a
# system call outside its filter, a socket outside its address families,
# memory both writable and executable, a file written outside the send's
# own folder, /proc beyond the process's own. The filter is the unit's
# SystemCallFilter= lines, an allow list and then what each later line adds
# or takes away, with systemd-analyze's groups.
refused_by_unit() {
  python3 -c '
import re, sys
trace = open(sys.argv[1]).read()
home = sys.argv[2]
groups, current = {}, None
for line in sys.stdin:
    word = line.strip()
    if not word or word.startswith("#"):
        continue
    if line[0].isspace():
        current.append(word)
    else:
        current = groups.setdefault(word, [])
def calls(group):
    found = set()
    for member in groups.get(group, []):
        found |= calls(member) if member.startswith("@") else {member}
    return found
def named(words):
    found = set()
    for word in words.split():
        found |= calls(word) if word.startswith("@") else {word}
    return found
filters = re.findall(r"^SystemCallFilter=(.*)$", open(sys.argv[3]).read(), re.M)
allowed = named(filters[0])
for line in filters[1:]:
    if line.startswith("~"):
        allowed -= named(line[1:])
    else:
        allowed |= named(line)
used = set(re.findall(r"^\d+ +([a-z0-9_]+)\(", trace, re.M))
for call in sorted(used - allowed):
    print("system call outside the filter:", call)
families = re.findall(r"^RestrictAddressFamilies=(.*)$", open(sys.argv[3]).read(), re.M)
for family in re.findall(r"\bsocket\((AF_[A-Z0-9]+)", trace):
    if family not in " ".join(families).split():
        print("socket of", family)
for line in re.findall(r"^.*\b(?:mmap|mprotect|pkey_mprotect)\(.*$", trace, re.M):
    if "PROT_WRITE" in line and "PROT_EXEC" in line:
        print("writable and executable memory:", line)
for path, flags in re.findall(r"open(?:at)?\((?:AT_FDCWD, )?\"([^\"]*)\", ([A-Z_|]+)", trace):
    ours = path.startswith(home + "/") and not path.startswith(home + "/reports/")
    if re.search("O_WRONLY|O_RDWR|O_CREAT", flags) and path != "/dev/null" and not ours:
        print("written outside the send\x27s folder:", path)
    if path.startswith("/proc/") and not re.match(r"/proc/(self|thread-self|\d+)/", path):
        print("/proc beyond the process\x27s own:", path)
' "$1" "$home" "$2" < <(systemd-analyze syscall-filter 2>/dev/null)
}

# The nightly send, set up as docs/fhir.md says (the key, the settings),
# then its unit's command run as its account, in its folder and with its
# umask, its settings in the environment and its credentials laid out as
# systemd lays them out: a folder of the account's own in
# $CREDENTIALS_DIRECTORY with a copy of the key, and one of the clinic's CA
# or, where there is none, "none" (the unit's SetCredential=). Without a CA
# it sends to a server on this computer over HTTP, with one over HTTPS to a
# server whose certificate that CA issued. Under strace, to show that the
# send needs nothing that the unit refuses.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  for tool in openssl strace; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
  done
  need_node_package "$here/fhir" @medplum/fhir-router "the FHIR server"
  etc=$work/root/etc/voruvezirud
  (umask 077 && openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-384 \
    -out "$etc/fhir-key.pem") >"$work/key.log" 2>&1 ||
    { cat "$work/key.log"; echo "FAIL: the key"; exit 1; }
  node "$here/fhir/client_assertion.mjs" jwks night-1="$etc/fhir-key.pem" >"$work/jwks.json"
  make_test_tls
  start_test_server "$work/plain.out" "$work/plain.err" node "$here/fhir/server.mjs" \
    --client-id voruvezirud-night --jwks "$work/jwks.json"
  plain=$base
  start_test_server "$work/tls.out" "$work/tls.err" node "$here/fhir/server.mjs" \
    --client-id voruvezirud-night --jwks "$work/jwks.json" \
    --tls-key "$work/server.key" --tls-cert "$work/server.pem"
  tls=$base
  # The unit's script, with the unpacked exporter and folders in place of
  # the installed ones.
  sed -e "s|/usr/bin/voruvezirud-export|$bin/voruvezirud-export|" \
    -e "s|/var/lib/voruvezirud|$home|g" "$work/root/usr/lib/voruvezirud/send-nightly" \
    >"$work/send-nightly"
  chmod 755 "$work/send-nightly"
  while IFS='|' read -r label url ca log; do
    # The administrator's settings, as an editor would leave them.
    sed -i -e "s|^VORUVEZIRUD_SEND_URL=.*|VORUVEZIRUD_SEND_URL=$url|" "$etc/send.conf"
    if [ -n "$ca" ]; then cp "$work/$ca" "$etc/clinic-ca.pem"; fi
    credentials=$(mktemp -d "$work/credentials.XXXXXX")
    cp "$etc/fhir-key.pem" "$credentials/fhir-key.pem"
    if [ -f "$etc/clinic-ca.pem" ]; then
      cp "$etc/clinic-ca.pem" "$credentials/clinic-ca.pem"
    else
      printf none >"$credentials/clinic-ca.pem"
    fi
    chown -R "$uid:$gid" "$credentials"
    chmod 400 "$credentials"/*
    chmod 500 "$credentials"
    mapfile -t settings < <(grep -E '^[A-Z_]+=' "$etc/send.conf")
    trace=$(mktemp -d "$work/trace.XXXXXX")
    chown "$uid" "$trace"
    (cd "$home" && umask 077 && env -i PATH=/usr/bin:/bin CREDENTIALS_DIRECTORY="$credentials" \
      "${settings[@]}" setpriv --reuid="$uid" --regid="$gid" --clear-groups \
      strace -f -o "$trace/log" "$work/send-nightly") >/dev/null 2>"$work/send.err"
    status=$?
    echo "the send $label: status $status"
    check "the send $label: status 0 (got $status)" test "$status" -eq 0 || cat "$work/send.err"
    check "the send $label: the server took the file's two reports" \
      grep -qx 'transaction 1: [0-9]* entries, 2 reports' <(grep '^transaction ' "$work/$log") ||
      cat "$work/$log"
    check "the send $label: the state is in the account's folder" \
      test -s "$home/etohdsmv.send-state"
    refused_by_unit "$trace/log" "$installed/voruvezirud-send.service" >"$work/refused.txt"
    check "the send $label needs nothing that the unit refuses" test ! -s "$work/refused.txt" ||
      cat "$work/refused.txt"
  done <<SENDS
without a clinic's CA|$plain||plain.err
with a clinic's CA|$tls|ca.pem|tls.err
SENDS
fi

# The postrm's purge, run as dpkg runs it (once it has removed the
# conffile): where the send has run, it keeps the reports, the state, the
# key and the account, and says so, and removes the timer's enabling and its
# stamp; in a fresh install, it removes the empty report file and the
# package's folders as well.
mkdir -p "$work/root/var/lib/systemd/timers"
: >"$work/root/var/lib/systemd/timers/stamp-voruvezirud-send.timer"
fresh=$work/fresh
dpkg-deb -x "$deb" "$fresh"
# Where an earlier version's example unit was copied into /etc, the
# postinst says that it hides the package's.
mkdir -p "$fresh/etc/systemd/system"
cp "$fresh/usr/lib/systemd/system/voruvezirud-send.service" "$fresh/etc/systemd/system/"
DPKG_ROOT=$fresh sh "$work/control/postinst" configure >"$work/postinst.log" 2>&1 ||
  { cat "$work/postinst.log"; echo "FAIL: the postinst in a fresh root"; exit 1; }
check "the postinst says that a copy of the service in /etc hides the package's" \
  grep -q "^voruvezirud: /etc/systemd/system/voruvezirud-send.service hides the package's " \
  "$work/postinst.log" || cat "$work/postinst.log"
rm "$fresh/etc/systemd/system/voruvezirud-send.service"
kept_everything="/var/lib/voruvezirud/reports|/etc/voruvezirud|the account and group voruvezirud"
[ -e "$home/etohdsmv.send-state" ] &&
  kept_everything="/var/lib/voruvezirud/reports|/var/lib/voruvezirud/etohdsmv.send-state|/etc/voruvezirud|the account and group voruvezirud"
# A purge that finds e2fsprogs removed already cannot lift the attribute:
# its PATH holds the programs that the postrm runs but chattr and lsattr.
bare=$work/fresh-bare
dpkg-deb -x "$deb" "$bare"
DPKG_ROOT=$bare sh "$work/control/postinst" configure >"$work/postinst.log" 2>&1 ||
  { cat "$work/postinst.log"; echo "FAIL: the postinst in a fresh root"; exit 1; }
mkdir "$work/bin"
for tool in sh ls grep rm rmdir getent; do
  ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
# Whether the path $1 stays with what the purge says it keeps ($2, a list
# split by |): it is kept, or lies in a kept folder, or holds a kept file.
kept_with() {
  local item items
  IFS='|' read -ra items <<<"$2"
  for item in "${items[@]}"; do
    case $1 in "$item" | "$item"/*) return 0 ;; esac
    case $item in "$1"/*) return 0 ;; esac
  done
  return 1
}
while IFS='|' read -r label root path kept; do
  rm "$root/etc/voruvezirud/send.conf"
  DPKG_ROOT=$root PATH=$path sh "$work/control/postrm" purge >"$work/postrm.out" 2>"$work/postrm.err"
  check "the purge $label runs (status $?)" test $? -eq 0 || cat "$work/postrm.err"
  said=$(sed -n 's/^voruvezirud: purge keeps \([^:]*\): .*/\1/p' "$work/postrm.err" | paste -sd '|')
  check "the purge $label says that it keeps ${kept//|/, }" test "$said" = "$kept" ||
    cat "$work/postrm.err"
  for file in /var/lib/voruvezirud/reports /var/lib/voruvezirud/reports/etohdsmv.txt \
    /var/lib/voruvezirud/etohdsmv.send-state /etc/voruvezirud; do
    if kept_with "$file" "$kept"; then
      check "the purge $label keeps $file" test -e "$root$file"
    else
      check "the purge $label leaves no $file" test ! -e "$root$file"
    fi
  done
  for file in /etc/systemd/system/timers.target.wants/voruvezirud-send.timer \
    /var/lib/systemd/timers/stamp-voruvezirud-send.timer; do
    check "the purge $label removes $file" test ! -e "$root$file" -a ! -L "$root$file"
  done
done <<PURGES
where the send has run|$work/root|$PATH|$kept_everything
of a fresh install|$fresh|$PATH|the account and group voruvezirud
of a fresh install without e2fsprogs|$bare|$work/bin|/var/lib/voruvezirud/reports/etohdsmv.txt|the account and group voruvezirud
PURGES
check "the purge of a fresh install leaves nothing of the package's folders" \
  test ! -e "$fresh/var/lib/voruvezirud" -a ! -e "$fresh/etc/voruvezirud"
finish
