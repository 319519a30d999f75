/*
 * Reads rows forward only through a TSqlCursor. A TDataSet keeps the current row in FRow and one
 * TField per column reading from it. A TDataSource joins one dataset to many TDataLink objects:
 * activity and state changes flow to links through NotifyActive, and row or field changes through
 * NotifyData, iterating over copies so handlers may relink. TQuery opens a cursor through a driver
 * resolved from DatabaseName, while TTable only writes rows out in dBase, FoxPro or Paradox format
 * with BatchMove. Sessions are kept in a process-wide list guarded by a mutex.
 */
#include <vcl/DB.h>

#include <vcl/ActnList.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "DBValues.h"
#include "TableFormats.h"

namespace vcl {

namespace {

// The names are listed in enumerator order, and the static_assert below ties the count to
// ftLargeint.
constexpr const char* FieldTypeNames[] = {
    "ftUnknown", "ftString",    "ftSmallint", "ftInteger",     "ftWord",       "ftBoolean",   "ftFloat",
    "ftCurrency", "ftBCD",      "ftDate",     "ftTime",        "ftDateTime",   "ftBytes",     "ftVarBytes",
    "ftAutoInc", "ftBlob",      "ftMemo",     "ftGraphic",     "ftFmtMemo",    "ftParadoxOle", "ftDBaseOle",
    "ftTypedBinary", "ftCursor", "ftFixedChar", "ftWideString", "ftLargeint"};
static_assert(std::size(FieldTypeNames) == ftLargeint + 1);

#if TVCL_VERSION >= 4
// With TVCL_VERSION 4 or later, ttFoxPro sits before ttASCII; the static_assert checks that the
// count still matches.
constexpr const char* TableTypeNames[] = {"ttDefault", "ttParadox", "ttDBase", "ttFoxPro", "ttASCII"};
#else
constexpr const char* TableTypeNames[] = {"ttDefault", "ttParadox", "ttDBase", "ttASCII"};
#endif
static_assert(std::size(TableTypeNames) == ttASCII + 1);

}  // namespace

constinit const TEnumInfo FieldTypeInfo = {"TFieldType", FieldTypeNames, std::size(FieldTypeNames)};
constinit const TEnumInfo TableTypeInfo = {"TTableType", TableTypeNames, std::size(TableTypeNames)};

// ---- Fields ---------------------------------------------------------------------

constinit const TClassInfo TField::ClassInfo = {"TField", &TComponent::ClassInfo};

// The dataset is the field's owner component. AIndex selects the column in the dataset's current
// row, and the display width is derived from the type and size.
TField::TField(TDataSet* ADataSet, int AIndex, std::string AFieldName, TFieldType ADataType, int ASize,
               int APrecision)
    : TComponent(ADataSet), FDataSet(ADataSet), FIndex(AIndex), FFieldName(std::move(AFieldName)),
      FDataType(ADataType), FSize(ASize), FPrecision(APrecision), FDisplayWidth(detail::DefaultDisplayWidth(ADataType, ASize)) {}

// Reads the current row through Value, so it throws when the dataset is closed.
bool TField::IsNull() const { return FDataSet->Value(FIndex).Kind == TSqlValue::Null; }

// Converts the raw value with the field's own type. It uses a local scratch string, leaving
// FScratch untouched.
std::string TField::AsString() const {
  detail::TCell cell;
  std::string scratch;
  detail::ToCell(FDataSet->Value(FIndex), FDataType, FFieldName, cell, scratch);
  return detail::CellText(cell, FDataType);
}

void TField::GetText(std::string& Out) const {
  Out.clear();
  AppendText(Out);
}

// Appends to Out instead of replacing it. FScratch is reused across calls.
void TField::AppendText(std::string& Out) const {
  detail::TCell cell;
  detail::ToCell(FDataSet->Value(FIndex), FDataType, FFieldName, cell, FScratch);
  detail::AppendCellText(cell, FDataType, Out);
}

// Always converts as ftLargeint, whatever the field's declared type.
std::int64_t TField::AsLargeInt() const {
  const TSqlValue& v = FDataSet->Value(FIndex);
  detail::TCell cell;
  std::string scratch;
  detail::ToCell(v, ftLargeint, FFieldName, cell, scratch);
  return cell.Int;
}

// Values outside int32 throw. For example, 3000000000 raises EConvertError naming the field.
std::int32_t TField::AsInteger() const {
  const std::int64_t v = AsLargeInt();
  if (v < INT32_MIN || v > INT32_MAX)
    throw EConvertError(std::to_string(v) + " in field " + FFieldName + " does not fit a 32-bit integer");
  return static_cast<std::int32_t>(v);
}

double TField::AsFloat() const {
  detail::TCell cell;
  std::string scratch;
  detail::ToCell(FDataSet->Value(FIndex), ftFloat, FFieldName, cell, scratch);
  return cell.Float;
}

bool TField::AsBoolean() const {
  detail::TCell cell;
  std::string scratch;
  detail::ToCell(FDataSet->Value(FIndex), ftBoolean, FFieldName, cell, scratch);
  return cell.Bool;
}

// Date and time fields keep their own type; every other type is converted as ftDateTime. Null
// gives 0, and a time-only value becomes a fraction of a day, so 43200000 ms gives 0.5.
TDateTime TField::AsDateTime() const {
  detail::TCell cell;
  std::string scratch;
  const TFieldType t = FDataType == ftDate || FDataType == ftTime ? FDataType : ftDateTime;
  detail::ToCell(FDataSet->Value(FIndex), t, FFieldName, cell, scratch);
  if (cell.Null) return 0;
  if (t == ftTime) return cell.TimeMs / 86400000.0;
  return detail::ToDateTime(cell.Date, cell.TimeMs);
}

// Stores the value as text through SetValue, which throws unless the dataset is in edit mode.
void TField::SetAsString(const std::string& Value) { FDataSet->SetValue(FIndex, Value); }

// ---- Data links and sources ------------------------------------------------------

constinit const TClassInfo TDataLink::ClassInfo = {"TDataLink", &TPersistent::ClassInfo};

TDataLink::~TDataLink() { Link(nullptr); }

// The fixed check lives here only. Link itself never refuses, so destructors can always detach.
void TDataLink::SetDataSource(TDataSource* Value) {
  if (Value == FDataSource) return;
  if (FDataSourceFixed) throw EDatabaseError("the data source of a fixed data link cannot be changed");
  Link(Value);
}

// Removes this link from the old source's list, adds it to the new one's, and calls ActiveChanged
// only when the source really changes.
void TDataLink::Link(TDataSource* Value) {
  if (Value == FDataSource) return;
  if (FDataSource) {
    auto& links = FDataSource->FLinks;
    links.erase(std::remove(links.begin(), links.end(), this), links.end());
  }
  FDataSource = Value;
  if (FDataSource) FDataSource->FLinks.push_back(this);
  ActiveChanged();
}

TDataSet* TDataLink::DataSet() const { return FDataSource ? FDataSource->GetDataSet() : nullptr; }
bool TDataLink::Active() const { return DataSet() && DataSet()->GetActive(); }

#if TVCL_VERSION >= 4
// Passes the action to the data source only when the action accepts it as a target. Otherwise
// returns false.
bool TDataLink::ExecuteAction(TBasicAction* Action) {
  if (!Action || !FDataSource || !Action->HandlesTarget(FDataSource)) return false;
  Action->ExecuteTarget(FDataSource);
  return true;
}

bool TDataLink::UpdateAction(TBasicAction* Action) {
  if (!Action || !FDataSource || !Action->HandlesTarget(FDataSource)) return false;
  Action->UpdateTarget(FDataSource);
  return true;
}
#endif

constinit const TClassInfo TFieldDataLink::ClassInfo = {"TFieldDataLink", &TDataLink::ClassInfo};

TFieldDataLink::~TFieldDataLink() {
  // Leaving the source must not call back into a component that is going.
  OnDataChange = nullptr;
}

// Rebinds FField at once and notifies only while the dataset is open.
void TFieldDataLink::SetFieldName(const std::string& Value) {
  FFieldName = Value;
  UpdateField();
  if (Active()) DataChanged();
}

// FField is null when the link is inactive, the name is empty, or no field matches, compared
// without case.
void TFieldDataLink::UpdateField() {
  FField = Active() && !FFieldName.empty() ? DataSet()->FindField(FFieldName) : nullptr;
}

void TFieldDataLink::DataChanged() {
  if (OnDataChange) OnDataChange(this);
}

// Runs on every NotifyActive, which includes Edit and Cancel as well as open and close. The
// snapshot is saved before any callback, so a nested call compares against current values. For
// example, Edit changes only the state and notifies nothing, while a later Cancel sees dsEdit give
// way to dsBrowse and fires DataChanged.
void TFieldDataLink::ActiveChanged() {
  const bool active = Active();
  TDataSet* dataSet = active ? DataSet() : nullptr;
  const TDataSetState state = dataSet ? dataSet->State() : dsInactive;
  // Opening, closing or another source or dataset: the field object is a
  // different one (a closed dataset has freed its fields).
  const bool otherData = active != FWasActive || (active && (GetDataSource() != FSeenSource || dataSet != FSeenDataSet));
  // Leaving dsEdit without moving is a cancel: the record's values are back.
  const bool cancelled = FSeenState == dsEdit && state != dsEdit;
  FWasActive = active;
  FSeenSource = GetDataSource();
  FSeenDataSet = dataSet;
  FSeenState = state;
  if (otherData) UpdateField();
  if (otherData || cancelled) DataChanged();
}

void TFieldDataLink::DataSetChanged() { DataChanged(); }

// A null field means the whole record changed. Otherwise only a change to this link's own field is
// reported.
void TFieldDataLink::RecordChanged(TField* AField) {
  if (!AField || AField == FField) DataChanged();
}

namespace {
constexpr TPropInfo DataSourceProps[] = {
    ComponentProp<TDataSource, TDataSet, &TDataSource::GetDataSet, &TDataSource::SetDataSet>("DataSet"),
};
}  // namespace

constinit const TClassInfo TDataSource::ClassInfo = {"TDataSource", &TComponent::ClassInfo, DataSourceProps,
                                                     std::size(DataSourceProps),
                                                     &ConstructComponent<TDataSource>};

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

// Detaches from the dataset first. The link list is then iterated over a copy, because Link erases
// from FLinks.
TDataSource::~TDataSource() {
  SetDataSet(nullptr);
  // The links outlive the source only as unlinked, fixed ones too.
  for (TDataLink* link : std::vector<TDataLink*>(FLinks)) link->Link(nullptr);
}

// Registers in the dataset's source list with a free notification, so Notification can clear
// FDataSet. The links are then told of the change.
void TDataSource::SetDataSet(TDataSet* Value) {
  if (Value == FDataSet) return;
  if (FDataSet) {
    auto& srcs = FDataSet->FSources;
    srcs.erase(std::remove(srcs.begin(), srcs.end(), this), srcs.end());
    FDataSet->RemoveFreeNotification(this);
  }
  FDataSet = Value;
  if (FDataSet) {
    FDataSet->FSources.push_back(this);
    FDataSet->FreeNotification(this);
  }
  NotifyActiveChanged();
}

TDataSetState TDataSource::State() const { return FDataSet ? FDataSet->State() : dsInactive; }

void TDataSource::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FDataSet) {
    // FDataSet is cleared without SetDataSet, which would call RemoveFreeNotification on a dataset
    // being destroyed.
    FDataSet = nullptr;   // the dataset is going: it has already dropped us
    NotifyActiveChanged();
  }
}

void TDataSource::NotifyActiveChanged() {
  // Iterates over a copy because ActiveChanged handlers may link or unlink. OnDataChange gets a
  // null field.
  for (TDataLink* link : std::vector<TDataLink*>(FLinks)) link->ActiveChanged();
  if (OnDataChange) OnDataChange(this, nullptr);
}

void TDataSource::NotifyDataChanged(TField* Field) {
  // A field change goes to RecordChanged; a null field goes to DataSetChanged.
  for (TDataLink* link : std::vector<TDataLink*>(FLinks)) {
    if (Field) link->RecordChanged(Field);
    else link->DataSetChanged();
  }
  if (OnDataChange) OnDataChange(this, Field);
}

// ---- Datasets ---------------------------------------------------------------------

namespace {
constexpr TPropInfo DataSetProps[] = {
    BooleanProp<TDataSet, &TDataSet::GetActive, &TDataSet::SetActive>("Active"),
};
}  // namespace

constinit const TClassInfo TDataSet::ClassInfo = {"TDataSet", &TComponent::ClassInfo, DataSetProps,
                                                  std::size(DataSetProps)};
constinit const TClassInfo TBDEDataSet::ClassInfo = {"TBDEDataSet", &TDataSet::ClassInfo};

TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner) {}

// An open dataset frees its cursor and fields and reports itself inactive before every source is
// detached.
TDataSet::~TDataSet() {
  SetComponentStateItem(csDestroying, true);
  if (GetActive()) {
    FCursor.reset();
    for (TField* f : FFields) delete f;
    FFields.clear();
    FState = dsInactive;
    NotifyActive();
  }
  for (TDataSource* s : std::vector<TDataSource*>(FSources)) s->SetDataSet(nullptr);
}

// While loading, the request is only stored and Loaded applies it. Opening reads the first row at
// once. If MakeFields throws, the cursor is dropped so the dataset stays closed; an OpenCursor
// failure leaves it closed as well. Closing clears the row, fields and position.
void TDataSet::SetActive(bool Value) {
  if (ComponentState().Contains(csLoading)) {
    FOpenAfterLoad = Value;   // opened once the whole form is read
    return;
  }
  if (Value == GetActive()) return;
  if (Value) {
    std::unique_ptr<TSqlCursor> cursor = OpenCursor();
    FCursor = std::move(cursor);
    // Step fills FRow and returns false past the last row. FRecNo counts from 1, and 0 means the
    // result is empty.
    FEof = !FCursor->Step(FRow);
    FRecNo = FEof ? 0 : 1;
    try {
      MakeFields();
    } catch (...) {
      FCursor.reset();
      throw;
    }
    FState = dsBrowse;
  } else {
    FCursor.reset();
    for (TField* f : FFields) delete f;
    FFields.clear();
    FRow.clear();
    FEof = true;
    FRecNo = 0;
    FState = dsInactive;
  }
  NotifyActive();
}

// Each field's type comes from its column and from the first row's value when there is one. An
// empty result gets a row of value-initialised TSqlValue objects, so fields can still be read.
void TDataSet::MakeFields() {
  const auto& cols = FCursor->Columns();
  for (std::size_t i = 0; i < cols.size(); ++i) {
    TFieldType type;
    int size, precision;
    detail::FieldTypeOf(cols[i], FEof ? nullptr : &FRow[i], type, size, precision);
    FFields.push_back(new TField(this, static_cast<int>(i), cols[i].Name, type, size, precision));
  }
  if (FEof) FRow.assign(cols.size(), TSqlValue{});
}

void TDataSet::Loaded() {
  TComponent::Loaded();
  if (FOpenAfterLoad) SetActive(true);
}

// Moving to another row cancels a pending edit.
void TDataSet::Leave() {
  if (FState == dsEdit) Cancel();
}

// Returns early on record 1. Otherwise the cursor is rewound and the first row read again. An
// empty result keeps RecNo 0 and default values.
void TDataSet::First() {
  if (!GetActive()) throw EDatabaseError("cannot move in a closed dataset" + (GetName().empty() ? "" : " (" + GetName() + ")"));
  Leave();
  if (FRecNo == 1) return;   // already there: nothing to run again
  FCursor->Rewind();
  FEof = !FCursor->Step(FRow);
  FRecNo = FEof ? 0 : 1;
  if (FEof) std::fill(FRow.begin(), FRow.end(), TSqlValue{});
  NotifyData(nullptr);
}

// Moves forward only. At the end FEof is set and no notification is sent.
void TDataSet::Next() {
  if (!GetActive()) throw EDatabaseError("cannot move in a closed dataset" + (GetName().empty() ? "" : " (" + GetName() + ")"));
  Leave();
  if (FEof) return;
  if (FCursor->Step(FRow)) {
    ++FRecNo;
    NotifyData(nullptr);
  } else {
    FEof = true;   // the fields keep showing the last record
  }
}

// Throws for negative indexes and for indexes at or beyond FieldCount.
TField* TDataSet::Fields(int Index) const {
  if (Index < 0 || Index >= FieldCount())
    throw EDatabaseError("field index " + std::to_string(Index) + " out of range (" + std::to_string(FieldCount()) + " fields)");
  return FFields[static_cast<std::size_t>(Index)];
}

// Returns the first field whose name matches without regard to case, or null.
TField* TDataSet::FindField(const std::string& Name) const {
  for (TField* f : FFields)
    if (SameText(f->FieldName(), Name)) return f;
  return nullptr;
}

TField* TDataSet::FieldByName(const std::string& Name) const {
  if (TField* f = FindField(Name)) return f;
  throw EDatabaseError("field '" + Name + "' not found" + (GetName().empty() ? "" : " in " + GetName()));
}

// Saves a copy of the row for Cancel to restore. An empty dataset is refused. NotifyActive lets
// links see the state change.
void TDataSet::Edit() {
  if (!GetActive()) throw EDatabaseError("cannot edit a closed dataset");
  if (FState == dsEdit) return;
  if (FEof && FRecNo == 0) throw EDatabaseError("cannot edit an empty dataset");
  FSavedRow = FRow;
  FState = dsEdit;
  NotifyActive();
}

void TDataSet::Cancel() {
  if (FState != dsEdit) return;
  FRow = FSavedRow;
  FState = dsBrowse;
  NotifyActive();
}

// at() throws std::out_of_range for a bad index.
const TSqlValue& TDataSet::Value(int Index) const {
  if (!GetActive()) throw EDatabaseError("the dataset is closed");
  return FRow.at(static_cast<std::size_t>(Index));
}

// The value becomes text kind whatever the column's type. Only the changed field is reported.
void TDataSet::SetValue(int Index, const std::string& Text) {
  if (FState != dsEdit) throw EDatabaseError("the dataset is not in edit mode");
  TSqlValue& v = FRow.at(static_cast<std::size_t>(Index));
  v.Kind = TSqlValue::Text;
  v.Bytes = Text;
  NotifyData(FFields[static_cast<std::size_t>(Index)]);
}

// Iterates over a copy because handlers may attach or detach sources.
void TDataSet::NotifyActive() {
  for (TDataSource* s : std::vector<TDataSource*>(FSources)) s->NotifyActiveChanged();
}

void TDataSet::NotifyData(TField* Field) {
  for (TDataSource* s : std::vector<TDataSource*>(FSources)) s->NotifyDataChanged(Field);
}

// ---- Database datasets ------------------------------------------------------------

namespace {
constexpr TPropInfo DBDataSetProps[] = {
    StringProp<TDBDataSet, &TDBDataSet::GetShownDatabaseName, &TDBDataSet::SetDatabaseName>("DatabaseName"),
    StringProp<TDBDataSet, &TDBDataSet::GetSessionName, &TDBDataSet::SetSessionName>("SessionName"),
};
constexpr TPropInfo QueryProps[] = {
    StringProp<TQuery, &TQuery::GetSQL, &TQuery::SetSQL>("SQL"),
};
constexpr TPropInfo TableProps[] = {
    StringProp<TTable, &TTable::GetTableName, &TTable::SetTableName>("TableName"),
    EnumProp<TTable, &TTable::GetTableType, &TTable::SetTableType>("TableType", &TableTypeInfo),
};
}  // namespace

constinit const TClassInfo TDBDataSet::ClassInfo = {"TDBDataSet", &TBDEDataSet::ClassInfo, DBDataSetProps,
                                                    std::size(DBDataSetProps)};
constinit const TClassInfo TQuery::ClassInfo = {"TQuery", &TDBDataSet::ClassInfo, QueryProps,
                                                std::size(QueryProps), &ConstructComponent<TQuery>};
constinit const TClassInfo TTable::ClassInfo = {"TTable", &TDBDataSet::ClassInfo, TableProps,
                                                std::size(TableProps), &ConstructComponent<TTable>};

// Changing the database closes an open dataset, and it is not reopened here. SetSessionName and
// TQuery::SetSQL do the same.
void TDBDataSet::SetDatabaseName(const std::string& Value) {
  if (GetActive()) SetActive(false);
  FDatabaseName = Value;
}

void TDBDataSet::SetSessionName(const std::string& Value) {
  if (GetActive()) SetActive(false);
  FSessionName = Value;
}

TQuery::TQuery(TComponent* AOwner) : TDBDataSet(AOwner) {}

void TQuery::SetSQL(const std::string& Value) {
  if (GetActive()) SetActive(false);
  FSQL = Value;
}

// FindSession throws for an unknown session name. SqlDriverFor picks the driver for DatabaseName
// and fills in the name passed to Open.
std::unique_ptr<TSqlCursor> TQuery::OpenCursor() {
  FindSession(GetSessionName());
  if (GetDatabaseName().empty()) throw EDatabaseError("the query has no DatabaseName");
  std::string name;
  TSqlDriver& driver = SqlDriverFor(GetDatabaseName(), name);
  return driver.Open(name, FSQL);
}

TTable::TTable(TComponent* AOwner) : TDBDataSet(AOwner) {}

// A table cannot be opened; it only serves as the target of BatchMove.
std::unique_ptr<TSqlCursor> TTable::OpenCursor() {
  throw EDatabaseError("table " + FTableName + ": reading tables is not supported; use a query");
}

// The path is DatabaseName, with '/' added if missing, followed by TableName. An unset table type
// picks the format by extension: for example, "data" and "Cust.DB" give "data/Cust.DB", whose
// ".db" extension selects Paradox, while other extensions select dBase. A closed source is opened
// and left open. It is read from its first row to the end, then rewound.
void TTable::BatchMove(TBDEDataSet* Source, TBatchMode Mode) {
  if (!Source) throw EDatabaseError("BatchMove needs a source dataset");
  if (Mode != batCopy) throw EDatabaseError("BatchMove supports batCopy only");
  FindSession(GetSessionName());
  if (FTableName.empty()) throw EDatabaseError("the table has no TableName");
  std::string dir = GetDatabaseName();
  if (!dir.empty() && dir.back() != '/') dir += '/';
  const std::string path = dir + FTableName;

  const std::string ext = LowerCase(ExtractFileExt(FTableName));
  enum { Dbf, Fox, Paradox } format = Dbf;
  switch (FTableType) {
    case ttParadox: format = Paradox; break;
    case ttDBase: format = Dbf; break;
#if TVCL_VERSION >= 4
    case ttFoxPro: format = Fox; break;
#endif
    case ttASCII:
      throw EDatabaseError("table " + FTableName + ": text tables are not written by a batch move");
    default: format = ext == ".db" || ext == ".pdx" ? Paradox : Dbf; break;
  }

  if (!Source->GetActive()) Source->Open();
  std::vector<detail::TTableFieldDef> defs;
  for (int i = 0; i < Source->FieldCount(); ++i) {
    const TField* f = Source->Fields(i);
    defs.push_back({f->FieldName(), f->DataType(), f->Size(), f->Precision()});
  }
  std::unique_ptr<detail::TTableFileWriter> writer =
      format == Paradox ? detail::CreateParadoxWriter(path, defs)
                        : detail::CreateDbfWriter(path, defs, format == Fox ? detail::TDbfFlavour::FoxPro
                                                                           : detail::TDbfFlavour::DBase);
  // One cell and one scratch buffer per column, reused for every row.
  std::vector<detail::TCell> cells(defs.size());
  std::vector<std::string> scratch(defs.size());
  Source->First();
  while (!Source->Eof()) {
    for (std::size_t i = 0; i < defs.size(); ++i)
      detail::ToCell(Source->FRow[i], defs[i].DataType, defs[i].Name, cells[i], scratch[i]);
    writer->Append(cells);
    Source->Next();
  }
  writer->Finish();
  Source->First();
}

// ---- Sessions -------------------------------------------------------------------------

namespace {
// The registry of every live TSession. The mutex guards All against concurrent constructors,
// destructors and lookups.
struct TSessionList {
  std::mutex Lock;
  std::vector<TSession*> All;
};
TSessionList& Sessions() {
  static TSessionList L;
  return L;
}
constexpr TPropInfo SessionProps[] = {
    StringProp<TSession, &TSession::GetSessionName, &TSession::SetSessionName>("SessionName"),
};
}  // namespace

constinit const TClassInfo TSession::ClassInfo = {"TSession", &TComponent::ClassInfo, SessionProps,
                                                  std::size(SessionProps), &ConstructComponent<TSession>};

TSession::TSession(TComponent* AOwner) : TComponent(AOwner) {
  std::lock_guard<std::mutex> g(Sessions().Lock);
  Sessions().All.push_back(this);
}

TSession::~TSession() {
  std::lock_guard<std::mutex> g(Sessions().Lock);
  auto& all = Sessions().All;
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

// The default session is a function-local static with no owner and registers itself like any
// other. It is named "Default" on first use, and again if its name has been emptied.
TSession& Session() {
  static TSession Default(nullptr);
  if (Default.GetSessionName().empty()) Default.SetSessionName("Default");
  return Default;
}

// An empty name or "Default", in any case, returns the default session without taking the lock.
// Any other name is matched without regard to case under the lock, and an unknown name throws.
TSession& FindSession(const std::string& Name) {
  if (Name.empty() || SameText(Name, "Default")) return Session();
  std::lock_guard<std::mutex> g(Sessions().Lock);
  for (TSession* s : Sessions().All)
    if (SameText(s->GetSessionName(), Name)) return *s;
  throw EDatabaseError("session '" + Name + "' not found");
}

}  // namespace vcl
