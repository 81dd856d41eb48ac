#!/usr/bin/env bash
# A report may take at most 1 MiB from its start to the end of its last
# word, wherever that limit falls: in one of the four words, in the fixed
# text before a word, or after the last word (in an answer, which is then
# within the rule). A table of reports whose piece ends a few bytes before
# the limit, exactly at it or past it, alone or with a second long piece
# after it, each followed by an ordinary report: every export ends with
# status 0 or 1, names what is too long (or damaged) where it is, and
# exports the ordinary report.
#   export_report_limit.sh LF|CRLF TESTS_DIR -- EXPORTER...
here=$(dirname "$0")
. "$here/lib.sh"
parse_program "$@"
typical=$2/transcripts/typical
me=voruvezirud-export
limit=$((1024 * 1024))
second_length=2000000

new_workdir
with_line_ends "$typical/report" >"$work/ordinary"

# Writes run/limit.txt: the typical report with the piece $1 (first, last,
# date, birth: a word; answer: the first answer) grown, or moved by a longer
# first name, so that it ends $2 bytes past the limit from the report's
# start (before it when negative); when $3 is 1 the next typed piece (the
# word after it, or the next answer) is 2,000,000 bytes long. Then the
# ordinary report. Prints the place LINE,OFFSET where each of the four
# words starts and the offset where it ends, the place of a long answer's
# second byte (0,0 for none) and the place of the ordinary report.
make_case() {
  perl -0777 -e '
    my ($piece, $delta, $second, $limit, $long) = @ARGV;
    my $r = <STDIN>;
    our $out = "";
    # The line and offset of a byte already in $out.
    sub place { my $n = substr($out, 0, $_[0]) =~ tr/\n//; ($n + 1) . ",$_[0]" }
    $r =~ /^FIRST NAME:  (\S+)\t LAST NAME:  (\S+)\tTODAYS DATE:  (\S+)\t Clients Date Of Birth:  (\S+)/
      or die "not a report";
    my @pieces = map { [$-[$_], $+[$_] - $-[$_]] } 1 .. 4;
    push @pieces, [$-[1], 1] while $r =~ /Answer:  (\S)/g;
    my $i = {first => 0, last => 1, date => 2, birth => 3, answer => 4}->{$piece};
    my @length = map { $_->[1] } @pieces;
    $length[$i < 4 ? $i : 0] += $limit + $delta - ($pieces[$i][0] + $pieces[$i][1]);
    $length[$i + 1] = $long if $second;
    my ($from, @places, $answer) = (0);
    for my $k (0 .. $#pieces) {
      my ($at, $was) = @{$pieces[$k]};
      $out .= substr($r, $from, $at - $from);
      push @places, place(length($out)), length($out) + $length[$k] if $k < 4;
      $answer = place(length($out) + 1) if $k >= 4 && $length[$k] > 1;
      $out .= $length[$k] == $was ? substr($r, $at, $was) : ($k < 4 ? "a" : "y") x $length[$k];
      $from = $at + $was;
    }
    $out .= substr($r, $from);
    print STDOUT $out, $r;
    print STDERR "@places ", $answer // "0,0", " ", place(length($out)), "\n";
  ' "$1" "$2" "$3" "$limit" "$second_length" <"$work/ordinary" 2>&1 >"$work/run/limit.txt"
}

# The place LINE,OFFSET $1 as the exporter names it.
named() { echo "line ${1%,*}, byte ${1#*,}"; }

# What a word is called in the messages, in the report's order.
names=("first name" "last name" "assessment date" "date of birth")
declare -A after=([first]="a long last name" [last]="a long assessment date"
                  [date]="a long date of birth" [birth]="a long first answer"
                  [answer]="a long second answer")

for piece in first last date birth answer; do
  for delta in -3 0 1; do
    for second in 0 1; do
      what="$piece ending at the limit"
      [ "$delta" -lt 0 ] && what="$piece ending ${delta#-} bytes before the limit"
      [ "$delta" -gt 0 ] && what="$piece ending $delta byte past the limit"
      [ "$second" = 1 ] && what="$what, ${after[$piece]} after it"
      read -r -a places < <(make_case "$piece" "$delta" "$second")
      # What the rule makes of it: the first word that ends past the limit
      # makes the report too long; else a long answer is damage, as its
      # second byte is not the line end after an answer.
      expected_status=0
      for k in 0 1 2 3; do
        if [ "${places[2 * k + 1]}" -gt "$limit" ]; then
          expected_status=1
          message="report 1 is too long to export: its ${names[k]} takes it past 1 MiB"
          at=$(named "${places[2 * k]}")
          break
        fi
      done
      if [ "$expected_status" = 0 ] && [ "${places[8]}" != 0,0 ]; then
        expected_status=1
        message="report 1 is damaged: expected \""
        at=$(named "${places[8]}")
      fi
      (cd "$work/run" && "${program[@]}" --format csv limit.txt) >"$work/out" 2>"$work/err-raw"
      status=$?
      tr -d '\r' <"$work/err-raw" >"$work/err"
      echo "--- $what: status $status, $(head -c 160 "$work/err")"
      check "$what: exit status is $expected_status (got $status)" [ "$status" -eq "$expected_status" ] ||
        head -c 300 "$work/err"
      if [ "$expected_status" = 0 ]; then
        check "$what: nothing on standard error" [ ! -s "$work/err" ]
        check "$what: the long report is exported" grep -q '^1,1,0,' "$work/out"
      else
        expected="$me: limit.txt: $at: $message"
        check "$what: one line, $expected" \
          [ "$(wc -l <"$work/err")" -eq 1 -a "$(head -c ${#expected} "$work/err")" = "$expected" ] ||
          head -c 300 "$work/err"
      fi
      check "$what: the ordinary report after it is exported" \
        grep -q "^2,${places[9]},13/12/2026,Anna,Berg," "$work/out"
    done
  done
done
finish
