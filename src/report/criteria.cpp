/*
 * Holds the fixed wording of the criteria and derives from it a plain version without the report's
 * layout. Each table entry pairs a console text, wrapped where it is long, with a report text that
 * ends in an answer label. plainCriterion cuts the report text at that label, passes each line
 * through collapsedSpaces and the first line with words through withoutNumber. criterionText does
 * this for the whole table on its first call and afterwards answers from the stored results.
 */
#include "report/criteria.h"

#include <string_view>

#include "platform/text.h"

namespace voruvezirud {

// An entry's position ties it to the answer with the same index in AssessmentRecord, so reordering
// entries would put answers under the wrong criteria. The plain texts depend on the shape of the
// report form: a leading number with a full stop, and "Answer:" after the criterion's last word. A
// wording change has to be made in both forms.
const CriteriaCatalogue kCriteria = {{
    {"\n 1.\tAlcohol is often taken in larger amounts or over a longer period "
     "than\n     was intended. \n",
     "\n 1.\tAlcohol is often taken in larger amounts or over a longer period "
     "than was intended. \t Answer:  "},
    {"\n 2.\tThere is a persistent desire or unsuccessful efforts to cut down "
     "or\n     control alcohol use.\n ",
     "\n 2.\tThere is a persistent desire or unsuccessful efforts to cut down "
     "or control alcohol use.\t Answer:  "},
    {"\n 3.\tA great deal of time is spent in activities necessary to obtain "
     "alcohol,\n     use alcohol, or recover from its effects. \n",
     "\n 3.\tA great deal of time is spent in activities necessary to obtain "
     "alcohol, use alcohol, or recover from its effects. \t Answer:  "},
    {"\n 4.\tCraving, or a strong desire or urge to use alcohol. \n",
     "\n 4.\tCraving, or a strong desire or urge to use alcohol. \t Answer:  "},
    {"\n 5.\tRecurrent alcohol use resulting in a failure to fulfil major "
     "role\n     obligations at work, school, or home. \n",
     "\n 5.\tRecurrent alcohol use resulting in a failure to fulfil major role "
     "obligations at work, school, or home. \t Answer:  "},
    {"\n 6.\tContinued alcohol use despite having persistent or recurrent "
     "social\n     or interpersonal problems caused or exacerbated by the "
     "effects of alcohol.\n",
     "\n 6.\tContinued alcohol use despite having persistent or recurrent "
     "social or interpersonal problems caused or exacerbated by the effects "
     "of alcohol.\t Answer:  "},
    {"\n 7.\tImportant social, occupational, or recreational activities are "
     "given up\n     or reduced because of alcohol use. \n",
     "\n 7.\tImportant social, occupational, or recreational activities are "
     "given up or reduced because of alcohol use. \t Answer:  "},
    {"\n 8.\tRecurrent alcohol use in situations in which it is physically "
     "hazardous. \n",
     "\n 8.\tRecurrent alcohol use in situations in which it is physically "
     "hazardous. \t Answer:  "},
    {"\n 9.\tAlcohol use is continued despite knowledge of having a "
     "persistent or\n     recurrent physical or psychological problem that is "
     "likely to have been\n     caused or exacerbated by alcohol. \n",
     "\n 9.\tAlcohol use is continued despite knowledge of having a "
     "persistent or recurrent physical or psychological problem that is "
     "likely to have been caused or exacerbated by alcohol. \t Answer:  "},
    {"\n 10. Tolerance, as defined by either of the following: \n"
     "a.\tA need for markedly increased amounts of alcohol to achieve\n"
     "        intoxication or desired effect\n"
     "b.\tA markedly diminished effect with continued use of the\n"
     "        same amount of alcohol is taken to relieve or avoid\n"
     "        withdrawal symptoms.\n\n",
     "\n 10. Tolerance, as defined by either of the following: \n"
     "a.\tA need for markedly increased amounts of alcohol to achieve "
     "intoxication or desired effect\n"
     "b.\tA markedly diminished effect with continued use of the same amount "
     "of alcohol is taken to relieve or avoid withdrawal symptoms.\n"
     "        Answer:  \t"},
    {"\n 11. Withdrawal, as manifested by either of the following: \n"
     "a.\tThe characteristic withdrawal syndrome for alcohol \n"
     "b.\tAlcohol (or a closely related substance, such as benzodiazepine)\n"
     "        is taken to relieve or avoid withdrawal symptoms.\n\n",
     "\n 11. Withdrawal, as manifested by either of the following: \n"
     "a.\tThe characteristic withdrawal syndrome for alcohol \n"
     "b.\tAlcohol (or a closely related substance, such as benzodiazepine) is "
     "taken to relieve or avoid withdrawal symptoms. \n"
     "       Answer: \t"},
}};

namespace {

// The words of text split at whitespace, joined by single spaces.
std::string collapsedSpaces(std::string_view text) {
  std::string out;
  std::size_t k = 0;
  // Each pass skips one run of whitespace and copies one word, so "a.\tA  need " becomes "a. A
  // need".
  while (k < text.size()) {
    while (k < text.size() && isSpace(static_cast<unsigned char>(text[k]))) ++k;
    const std::size_t start = k;
    while (k < text.size() && !isSpace(static_cast<unsigned char>(text[k]))) {
      ++k;
    }
    // Only whitespace was left, so there is no further word; stopping here keeps a trailing space
    // out of the result.
    if (k == start) break;
    // The space goes before every word but the first, so the result never starts with one.
    if (!out.empty()) out += ' ';
    out.append(text.substr(start, k - start));
  }
  return out;
}

// A leading "N." is the criterion's number in the report, not its text.
std::string withoutNumber(const std::string& line) {
  std::size_t k = 0;
  while (k < line.size() && line[k] >= '0' && line[k] <= '9') ++k;
  // Without both a digit and a full stop after the digits, the line is returned whole. A lettered
  // part such as "a. A need" therefore keeps its letter.
  if (k == 0 || k >= line.size() || line[k] != '.') return line;
  ++k;
  // One space is enough to skip, because collapsedSpaces has already turned the tab or spaces
  // after the number into a single one: "10. Tolerance" gives "Tolerance".
  if (k < line.size() && line[k] == ' ') ++k;
  return line.substr(k);
}

// The report form's own text: without its number, the answer label and the
// layout's tabs and spaces.
std::string plainCriterion(std::string_view form) {
  // The label before the answer ends the criterion's own text.
  form = form.substr(0, form.rfind("Answer:"));
  std::string text;
  // Stays true until a line with words has been added, not merely until the first line break: the
  // report forms open with a line break, so their first line is empty.
  bool first = true;
  while (!form.empty()) {
    // Line breaks are split off before whitespace is collapsed, since collapsedSpaces would
    // otherwise merge the lettered parts into one line.
    const std::size_t end = form.find('\n');
    std::string line = collapsedSpaces(form.substr(0, end));
    // The last line has no line break after it. Adding 1 to npos would wrap to 0 and take the same
    // text again without end, so the form is emptied instead.
    form = end == std::string_view::npos ? std::string_view()
                                         : form.substr(end + 1);
    // Drops the empty opening line and the indentation left in front of the cut-off label in
    // criteria 10 and 11.
    if (line.empty()) continue;
    if (first) line = withoutNumber(line);
    // Put before each later line rather than after each line, so the text ends without a line
    // break. Criterion 10 comes out as three lines: its heading, then parts a and b.
    if (!first) text += '\n';
    text += line;
    first = false;
  }
  return text;
}

}  // namespace

// The reference points into a table that lives until the program's static objects are destroyed,
// so callers may keep it without copying the text.
const std::string& criterionText(std::size_t k) {
  // Initialised once, on the first call; the language makes other threads that call meanwhile wait
  // until the table is complete.
  static const std::array<std::string, kCriterionCount> kTexts = [] {
    std::array<std::string, kCriterionCount> texts;
    for (std::size_t c = 0; c < kCriterionCount; ++c) {
      texts[c] = plainCriterion(kCriteria[c].reportForm);
    }
    return texts;
  }();
  // The checked access throws std::out_of_range for an index of kCriterionCount or more, so 10 is
  // the last valid one.
  return kTexts.at(k);
}

}  // namespace voruvezirud
