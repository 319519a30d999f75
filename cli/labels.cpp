// tolvane barcode --database: one label file per record of a query, drawn by
// the data-aware barcode as its data link follows the query from record to
// record.

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <unistd.h>

#include <vcl/DB.h>

#include "Barcode.h"
#include "Cli.h"

namespace tolvane::cli {

namespace {

// Records and records per second on a terminal's standard error. Messages
// about single records go through Report, which clears the line first so
// that they never share a line with it.
class TLabelProgress {
public:
  TLabelProgress() : FShow(isatty(STDERR_FILENO) == 1) {}
  ~TLabelProgress() { Clear(); }

  void Step() {
    ++FRecords;
    if (!FShow) return;
    const auto now = Clock::now();
    if (now - FLast < std::chrono::milliseconds(250)) return;
    FLast = now;
    const double s = std::chrono::duration<double>(now - FStart).count();
    std::fprintf(stderr, "\r  %zu records, %.0f records/s ", FRecords, s > 0 ? static_cast<double>(FRecords) / s : 0.0);
    FShown = true;
  }

  void Report(const std::string& Line) {
    Clear();
    cli::Report(Line);
  }

private:
  using Clock = std::chrono::steady_clock;
  void Clear() {
    if (FShown) std::fputs("\r\033[K", stderr);
    FShown = false;
  }
  bool FShow;
  bool FShown = false;
  std::size_t FRecords = 0;
  Clock::time_point FStart = Clock::now(), FLast = Clock::now();
};

std::string FieldList(const vcl::TDataSet& Query) {
  std::string list;
  for (int i = 0; i < Query.FieldCount(); ++i) list += (i ? ", " : "") + vcl::PrintableText(Query.Fields(i)->FieldName());
  return list;
}

}  // namespace

int RenderLabels(const LabelRun& Run) {
  // Everything the command line alone decides is checked before the
  // database is opened, so a wrong pattern never costs a query.
  if (Run.Output == "-") throw UsageError{"--database writes files: give --output PATTERN, not -"};
  const OutputKind kind = OutputKindOf(Run.Output);
  const TNamePattern pattern(Run.Output, true);
  if (!Run.Layout && !pattern.HasNumber() && pattern.FieldNames().empty())
    throw UsageError{"--database needs a run of # or a {FIELD} in the --output pattern"};
  const std::optional<TNamePattern> caption =
      Run.Sheet.Caption.empty() ? std::nullopt : std::optional<TNamePattern>(std::in_place, Run.Sheet.Caption, true);

  // Set up as on a form: the query, a data source on it and the component
  // bound to the field, then the query opened. Destroyed in reverse order:
  // the component leaves the source before the source leaves the query.
  vcl::TQuery query(nullptr);
  query.SetDatabaseName(Run.Database);
  query.SetSQL(Run.Sql);
  vcl::TDataSource source(nullptr);
  source.SetDataSet(&query);
  TMeasuredBarcode<TDBBarcodeBmp> bc(kind);
  ConfigureBarcode(bc, Run, kind);
  bc.SetDataSource(&source);
  bc.SetDataField(Run.Field);
  query.Open();

  // Fields are looked up once: the query's fields live until it closes.
  const vcl::TField* field = query.FindField(Run.Field);
  if (!field)
    throw vcl::EDatabaseError("the query has no field '" + vcl::PrintableText(Run.Field) + "' (its fields: " +
                              FieldList(query) + ")");
  // The fields a pattern names, looked up once.
  auto fieldsOf = [&query](const TNamePattern& Pattern, const char* Option) {
    std::vector<const vcl::TField*> fields;
    for (const std::string& name : Pattern.FieldNames()) {
      const vcl::TField* f = query.FindField(name);
      if (!f)
        throw UsageError{std::string("the ") + Option + " pattern names {" + vcl::PrintableText(name) +
                         "}, but the query has no such field (its fields: " + FieldList(query) + ")"};
      fields.push_back(f);
    }
    return fields;
  };
  const std::vector<const vcl::TField*> nameFields = Run.Layout ? std::vector<const vcl::TField*>()
                                                                : fieldsOf(pattern, "--output");
  const std::vector<const vcl::TField*> captionFields = caption ? fieldsOf(*caption, "--caption")
                                                                : std::vector<const vcl::TField*>();
  std::optional<TSheetWriter> sheet;
  if (Run.Layout) sheet.emplace(Run.Output, *Run.Layout, Run, Run.Sheet);

  TLabelProgress progress;
  // Each file name with the record that wrote it: a later record that maps to
  // the same name is refused rather than allowed to replace that label.
  std::unordered_map<std::string, std::size_t> written;
  std::vector<std::string> values(nameFields.size());
  std::size_t skipped = 0;
  query.First();
  for (std::size_t record = 1; !query.Eof(); ++record, query.Next()) {
    progress.Step();
    const std::string& text = bc.GetBarcodeText();
    std::string problem = bc.Problem();
    if (problem.empty() && text.empty()) problem = NothingToEncode(field->DisplayText(), Run.Type);
    if (problem.empty() && sheet) {
      std::vector<std::string> shown(captionFields.size());
      for (std::size_t i = 0; i < captionFields.size(); ++i) shown[i] = captionFields[i]->DisplayText();
      problem = sheet->Place(*bc.GetBitmap(), text, caption ? caption->Expand(record, shown) : std::string());
      if (problem.empty()) continue;
    }
    if (!problem.empty()) {
      progress.Report("record " + std::to_string(record) + ": " + problem + "; skipped");
      ++skipped;
      continue;
    }
    for (std::size_t i = 0; i < nameFields.size(); ++i) values[i] = SafeFileName(nameFields[i]->DisplayText());
    std::string name = pattern.Expand(record, values);
    const auto [earlier, fresh] = written.try_emplace(name, record);
    if (!fresh) {
      progress.Report("record " + std::to_string(record) + ": " + vcl::PrintableText(name) + " was written for record " +
                      std::to_string(earlier->second) + " already; skipped");
      ++skipped;
      continue;
    }
    WriteSymbol(*bc.GetBitmap(), text, Run, earlier->first, kind);
  }
  if (sheet) sheet->Finish();
  return skipped ? 1 : 0;
}

}  // namespace tolvane::cli
