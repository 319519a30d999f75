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
#include "OrderedWork.h"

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

// One record on its way to its label.
struct TLabelItem {
  std::size_t Record = 0;
  std::string Text;       // the field's text, as the data-aware component shows it
  std::string Output;     // the file name, without a sheet
  std::string Caption;    // the caption, on a sheet
  std::string Problem;
  TPreparedSymbol Symbol;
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
  // With several threads the component stays unbound: the records' texts
  // go to the threads' own components instead, drawn the same way.
  const unsigned jobs = Run.Layout ? 1 : JobsOf(Run);
  vcl::TQuery query(nullptr);
  query.SetDatabaseName(Run.Database);
  query.SetSQL(Run.Sql);
  vcl::TDataSource source(nullptr);
  source.SetDataSet(&query);
  TMeasuredBarcode<TDBBarcodeBmp> bc(kind);
  ConfigureBarcode(bc, Run, kind);
  if (jobs == 1) {
    bc.SetDataSource(&source);
    bc.SetDataField(Run.Field);
  }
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
  // Names made of the record number alone never repeat. With fields in the
  // pattern, each name is kept with the record that wrote it: a later record
  // that maps to the same name is refused rather than allowed to replace
  // that label.
  const bool namesRepeat = !nameFields.empty();
  std::unordered_map<std::string, std::size_t> written;
  std::size_t skipped = 0;

  // Makes a record's file ready from a component that has drawn it.
  auto prepare = [&Run, kind, &sheet](const TMeasuredBarcode<TDBBarcodeBmp>* Bound,
                                      TMeasuredBarcode<TBarcodeBmp>* Own, TLabelItem& Item) {
    if (Own) Own->SetBarcodeText(Item.Text);
    const std::string& problem = Own ? Own->Problem() : Bound->Problem();
    const std::string& text = Own ? Own->GetBarcodeText() : Bound->GetBarcodeText();
    const vcl::TBitmap& bitmap = Own ? *Own->GetBitmap() : *Bound->GetBitmap();
    if (!problem.empty()) Item.Problem = problem;
    else if (text.empty()) Item.Problem = NothingToEncode(Item.Text, Run.Type);
    else if (!sheet) PrepareSymbol(Item.Symbol, bitmap, text, kind, Item.Output);
  };
  TOrderedWork<TLabelItem> work(
      jobs,
      [&]() -> TOrderedWork<TLabelItem>::TWork {
        if (jobs == 1) return [&](TLabelItem& Item) { prepare(&bc, nullptr, Item); };
        auto own = std::make_shared<TMeasuredBarcode<TBarcodeBmp>>(kind);
        ConfigureBarcode(*own, Run, kind);
        return [own, &prepare](TLabelItem& Item) { prepare(nullptr, own.get(), Item); };
      },
      [&](TLabelItem& Item) {
        if (Item.Problem.empty() && sheet) {
          Item.Problem = sheet->Place(*bc.GetBitmap(), bc.GetBarcodeText(), Item.Caption);
          if (Item.Problem.empty()) return;
        }
        if (Item.Problem.empty() && namesRepeat) {
          const auto [earlier, fresh] = written.try_emplace(Item.Output, Item.Record);
          if (!fresh)
            Item.Problem = vcl::PrintableText(Item.Output) + " was written for record " +
                           std::to_string(earlier->second) + " already";
        }
        if (!Item.Problem.empty()) {
          progress.Report("record " + std::to_string(Item.Record) + ": " + Item.Problem + "; skipped");
          ++skipped;
          return;
        }
        CommitSymbol(Item.Symbol, Run, Item.Output, kind);
      });

  std::vector<std::string> values(nameFields.size()), shown(captionFields.size());
  query.First();
  for (std::size_t record = 1; !query.Eof(); ++record, query.Next()) {
    progress.Step();
    TLabelItem item;
    item.Record = record;
    item.Text = field->DisplayText();
    if (sheet) {
      for (std::size_t i = 0; i < captionFields.size(); ++i) shown[i] = captionFields[i]->DisplayText();
      if (caption) item.Caption = caption->Expand(record, shown);
    } else {
      for (std::size_t i = 0; i < nameFields.size(); ++i) values[i] = SafeFileName(nameFields[i]->DisplayText());
      item.Output = pattern.Expand(record, values);
    }
    work.Add(std::move(item));
  }
  work.Close();
  if (sheet) sheet->Finish();
  return skipped ? 1 : 0;
}

}  // namespace tolvane::cli
