#!/usr/bin/env bash
# The table and the messages read as a viewer that follows Unicode's
# bidirectional algorithm shows them (Debian's fribidi, in a left-to-right
# line): names of Hebrew or Arabic letters, dates in Arabic digits and words
# with a direction control each stay in their column and move no other,
# and every other row is as it always was. The file name in a message is
# isolated likewise.
#   table_bidi.sh LF|CRLF QUESTIONNAIRE -- EXPORTER...
here=$(dirname "$0")
. "$here/lib.sh"
parse_program "$@"
questionnaire=("${program[@]:0:${#program[@]}-1}" "$2")
me=voruvezirud-export
if ! command -v fribidi >/dev/null; then
  echo "FAIL: fribidi is not installed (apt-get install libfribidi-bin)"
  exit 1
fi
new_workdir
run=$work/run

# date|first name|last name|born, one interview each, all with the same four
# yes answers. The words hold (by row) nothing of direction, a Hebrew last
# name, a right-to-left mark and an Arabic letter mark at a name's end,
# Arabic names between dates in Arabic-Indic digits, a right-to-left
# override, and a Hebrew name with an end of an isolate that it never
# opened, which must not end the isolate around it.
cohen=$'\u05db\u05d4\u05df' rlm=$'\u200f' alm=$'\u061c' rlo=$'\u202e'
arabic=$'\u0645\u062d\u0645\u062f|\u0643\u0631\u064a\u0645'
arabic_dates=($'\u0661\u0663/\u0661\u0662/\u0662\u0660\u0662\u0666' $'\u0660\u0662/\u0660\u0665/\u0661\u0669\u0668\u0660')
unopened=$'\u05d0\u2069\u05d1'
cat >"$work/cases" <<CASES
13/12/2026|Anna|Berg|02/05/1980
13/12/2026|Anna|$cohen|02/05/1980
13/12/2026|Anna|Berg$rlm|02/05/1980
13/12/2026|Anna|Berg$alm|02/05/1980
${arabic_dates[0]}|$arabic|${arabic_dates[1]}
13/12/2026|Kim$rlo|Berg|02/05/1980
13/12/2026|Anna|$unopened|02/05/1980
CASES
: >"$work/expected"
while IFS='|' read -r date first last born; do
  printf '%s\n' "$date" "$first" "$last" "$born" y y n n y y n n n n n |
    (cd "$run" && "${questionnaire[@]}" >/dev/null 2>&1)
  python3 -c 'import json, sys; print(json.dumps(dict(zip(("date", "first", "last", "born"), sys.argv[1:]), tail="    4  moderate")))' \
    "$date" "$first" "$last" "$born" >>"$work/expected"
done <"$work/cases"
# The first row, as the table has always shown it.
python3 - "$work/expected" <<'PY'
import json, sys
rows = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
rows[0]["exact"] = "     1  13/12/2026  Anna Berg                       02/05/1980      4  moderate"
open(sys.argv[1], "w", encoding="utf-8").write("".join(json.dumps(r) + "\n" for r in rows))
PY
(cd "$run" && "${program[@]}" --encoding UTF-8) >"$work/table" 2>"$work/err"
status=$?
check "the table: exit status 0 (got $status)" [ "$status" -eq 0 ] || head -n 5 "$work/err"
check "the table: every word in its column" python3 "$here/table_bidi.py" "$work/table" "$work/expected"

# A file name of Hebrew letters and a digit, isolated in its message, the
# message's own words in place around it (the system's reason after it:
# Windows words it in its own way).
(cd "$run" && "${program[@]}" "${cohen}2.txt") >/dev/null 2>"$work/err-raw"
tr -d '\r' <"$work/err-raw" >"$work/err"
said=$(head -n 1 "$work/err")
reason=${said##*$'\u2069': }
check "a Hebrew file name: isolated in its message (said: $said)" \
  [ "$said" = "$me: "$'\u2068'"${cohen}2.txt"$'\u2069'": $reason" ]
shown=$(fribidi --ltr --nopad --nobreak --width 10000 <"$work/err" | head -n 1)
check "a Hebrew file name: the message's words around it in place (shown: $shown)" \
  bash -c '[[ $1 == "$2: "*": $3" ]]' _ "$shown" "$me" "$reason"
finish
