// One RFC 4180 row per report, under a header that users' scripts rely on.
#include "export/csv.h"

#include <string>

#include "export/base/corrections.h"
#include "export/base/format.h"
#include "export/base/report_fields.h"
#include "platform/text.h"

namespace voruvezirud {

namespace {

constexpr char kHeader[] =
    "report,line,offset,todays_date,first_name,last_name,date_of_birth,"
    "answer_1,answer_2,answer_3,answer_4,answer_5,answer_6,answer_7,answer_8,"
    "answer_9,answer_10,answer_11,score,severity,dsm5_code,icd10cm_code,"
    "complete,consistent,report_key,client_key,"
    "todays_date_typed,todays_date_correction_person,"
    "todays_date_correction_account,todays_date_correction_date,"
    "todays_date_correction_reason,"
    "first_name_typed,first_name_correction_person,"
    "first_name_correction_account,first_name_correction_date,"
    "first_name_correction_reason,"
    "last_name_typed,last_name_correction_person,"
    "last_name_correction_account,last_name_correction_date,"
    "last_name_correction_reason,"
    "date_of_birth_typed,date_of_birth_correction_person,"
    "date_of_birth_correction_account,date_of_birth_correction_date,"
    "date_of_birth_correction_reason\r\n";

// The five columns of each correctable field: empty where none holds.
constexpr std::size_t kCorrectionColumns = 5;

// Quotes a field only when it holds a quote, a comma or a line end.
void addField(std::string& row, const std::string& field) {
  if (field.find_first_of("\",\r\n") == std::string::npos) {
    row += field;
  } else {
    row += '"';
    for (char c : field) {
      if (c == '"') row += '"';
      row += c;
    }
    row += '"';
  }
  row += ',';
}

class CsvFormat : public ExportFormat {
 public:
  explicit CsvFormat(const StreamOutput& output)
      : ExportFormat(output.notices), out_(output.out) {
    out_ << kHeader;
  }

  void add(const ReadReport& report) override {
    addCorrected(report, Amendments());
  }

  void addCorrected(const ReadReport& report,
                    const Amendments& amendments) override {
    row_.clear();
    // Room for the words up front: a huge word is then copied only once.
    const AssessmentRecord& record = report.record;
    row_.reserve(256 +
                 2 * (record.todaysDate.size() + record.firstName.size() +
                      record.lastName.size() + record.dateOfBirth.size()));
    addField(row_, std::to_string(report.number));
    addField(row_, std::to_string(report.place.line));
    addField(row_, std::to_string(report.place.offset));
    // A control character in a typed word is named as \xHH, as in the
    // other formats: raw, it would act on a terminal that shows the file.
    addField(row_, withControlsNamed(report.record.todaysDate));
    addField(row_, withControlsNamed(report.record.firstName));
    addField(row_, withControlsNamed(report.record.lastName));
    addField(row_, withControlsNamed(report.record.dateOfBirth));
    for (const std::string& answer : report.answerTexts) {
      addField(row_, withControlsNamed(answer));
    }
    addField(row_, std::to_string(report.record.yesTally));
    // An incomplete interview's tally is no diagnosis: no band, no codes.
    const SeverityBand* band = report.complete ? report.band : nullptr;
    addField(row_, band != nullptr   ? band->severity
                   : report.complete ? ""
                                     : kIncompleteSeverity);
    addField(row_, band != nullptr ? band->dsm5Code : "");
    addField(row_, band != nullptr ? band->icd10cmCode : "");
    addField(row_, report.complete ? "true" : "false");
    addField(row_, report.consistent ? "true" : "false");
    addField(row_, keyOf(report.digest));
    addField(row_, keyOf(clientDigest(report)));
    for (std::size_t k = 0; k < kCorrectedFieldCount; ++k) {
      addCorrection(amendments.by[k], amendments.typed[k]);
    }
    row_.back() = '\r';
    row_ += '\n';
    out_.write(row_.data(), static_cast<std::streamsize>(row_.size()));
  }

  void finish(const ExportSummary&) override { out_.flush(); }

 private:
  // A field's typed value and the correction that holds, or empty columns.
  void addCorrection(const Correction* line, const std::string& typed) {
    if (line == nullptr) {
      row_.append(kCorrectionColumns, ',');
      return;
    }
    for (const std::string* field : {&typed, &line->person, &line->account,
                                     &line->written, &line->reason}) {
      addField(row_, withControlsNamed(*field));
    }
  }

  std::ostream& out_;
  // Reused, so that a row costs no allocation once rows have been seen.
  std::string row_;
};

}  // namespace

std::unique_ptr<ExportFormat> makeCsvFormat(const StreamOutput& output) {
  return std::make_unique<CsvFormat>(output);
}

}  // namespace voruvezirud
