// The data-aware bitmap barcode on real SQLite queries.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <vcl/ActnList.h>
#include <vcl/DB.h>

#include "Barcode.h"
#include "Decoders.h"
#include "SampleDatabase.h"
#include "Tolvane.h"

namespace {

using namespace tolvane;
using namespace vcl;
namespace fs = std::filesystem;

// Counts the redraws of the bitmap.
class CountingBarcode : public TDBBarcodeBmp {
public:
  using TDBBarcodeBmp::TDBBarcodeBmp;
  // Each call is counted before delegating, so Redraws is the number of times the bitmap was drawn
  // again.
  void PaintBC() override {
    ++Redraws;
    TDBBarcodeBmp::PaintBC();
  }
  int Redraws = 0;
};

// Whole 32-bit scan-line words are compared, top byte included.
bool AllPixels(const TBitmap& B, TColor C) {
  for (int y = 0; y < B.GetHeight(); ++y)
    for (int x = 0; x < B.GetWidth(); ++x)
      if (B.ScanLine(y)[x] != static_cast<std::uint32_t>(C)) return false;
  return true;
}

// Dimensions are checked first, then each row's Width words with std::equal.
bool SamePixels(const TBitmap& A, const TBitmap& B) {
  if (A.GetWidth() != B.GetWidth() || A.GetHeight() != B.GetHeight()) return false;
  for (int y = 0; y < A.GetHeight(); ++y)
    if (!std::equal(A.ScanLine(y), A.ScanLine(y) + A.GetWidth(), B.ScanLine(y))) return false;
  return true;
}

// The component answers CM_GETDATALINK by putting its link's pointer in Result. If the message is
// not handled, Result stays 0 and a null pointer comes back.
TFieldDataLink* LinkOf(TComponent& C) {
  TMessage m{CM_GETDATALINK, 0, 0, 0};
  C.Dispatch(m);
  return static_cast<TFieldDataLink*>(reinterpret_cast<TDataLink*>(m.Result));
}

// A query over three records, a source on it, and a Code 39 barcode bound to
// the "code" field. The query is not opened.
class DBBarcodeTest : public ::testing::Test {
protected:
  // The query is left closed, so each test chooses when the first record arrives.
  void SetUp() override {
    // One folder per test: CTest runs the tests of a build in parallel.
    Dir = fs::path(tolvane::test::TestTempDir()) /
          ("dbbc-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(Dir);
    // The first code has lowercase letters and a '$'; Code 39 filtering turns it into "ABC-12".
    // The third code is empty.
    Db = tolvane::test::MakeDatabase((Dir / "items.db").string(), R"sql(
      CREATE TABLE items (code TEXT, name TEXT);
      INSERT INTO items VALUES ('abc-12$', 'first'), ('XY 7', 'second'), ('', 'third');
    )sql");
    Query.SetDatabaseName(Db);
    Query.SetSQL("SELECT code, name FROM items ORDER BY rowid");
    Source.SetDataSet(&Query);
    Bc.SetBarcodeType(bcCode39);
    Bc.SetDataField("code");
    Bc.SetDataSource(&Source);
    // Binding the field and the source may already have redrawn, so the count starts from zero
    // here.
    Bc.Redraws = 0;
  }
  // The expected text is worked out from the field value independently of the barcode.
  std::string FieldText() { return FilterBCText(bcCode39, Query.FieldByName("code")->AsString()); }

  fs::path Dir;
  std::string Db;
  TQuery Query{nullptr};
  TDataSource Source{nullptr};
  // As the last member, the barcode is destroyed first, before the source and the query it is
  // bound to.
  CountingBarcode Bc{nullptr};
};

TEST_F(DBBarcodeTest, WalkingTheRecordsRedrawsOncePerRecordWithItsText) {
  // Redraws is reset after the scale change, so only record changes are counted.
  Bc.SetScale(2);   // zbar reads reliably from two pixels a module
  Bc.Redraws = 0;
  Query.Open();
  int records = 0;
  for (; !Query.Eof(); Query.Next()) {
    ++records;
    // Open brings the first redraw, and each Next adds one.
    EXPECT_EQ(Bc.Redraws, records) << "record " << records;
    EXPECT_EQ(Bc.GetBarcodeText(), FieldText()) << "record " << records;
    EXPECT_EQ(Bc.GetBitmap()->GetWidth(), CalcWidth(2, bcCode39, FieldText()));
    // Only the first two records are decoded; the third has an empty code.
    if (records > 2) continue;
    // The first two records' bitmaps are real symbols of their filtered text.
    const std::string file = (Dir / ("record" + std::to_string(records) + ".png")).string();
    Bc.GetBitmap()->SaveToFile(file);
    for (const tolvane::test::TDecodeResult& r :
         {tolvane::test::DecodeWithZbar(file), tolvane::test::DecodeWithZXing(file)}) {
      EXPECT_TRUE(r.Ok) << r.Output;
      EXPECT_EQ(r.Text, FieldText()) << r.Output;
    }
  }
  EXPECT_EQ(records, 3);
  EXPECT_EQ(Bc.Redraws, 3) << "stepping past the last record is no change";
  EXPECT_EQ(Bc.GetBarcodeText(), "");
}

TEST_F(DBBarcodeTest, WithoutAFieldTheSymbolIsEmpty) {
  // Each row breaks the binding in a different way. The loop rebuilds the full binding before each
  // row.
  struct Row {
    const char* What;
    std::function<void()> Do;
  } rows[] = {
      {"no data source", [&] { Bc.SetDataSource(nullptr); }},
      {"a field the dataset lacks", [&] { Bc.SetDataField("price"); }},
      {"no field name", [&] { Bc.SetDataField(""); }},
      {"closed dataset", [&] { Query.Close(); }},
      {"a source without dataset", [&] { Source.SetDataSet(nullptr); }},
  };
  for (const Row& r : rows) {
    Source.SetDataSet(&Query);
    Bc.SetDataSource(&Source);
    Bc.SetDataField("code");
    Query.Open();
    // The scale of 3 and the yellow colour make the empty symbol recognisable: 60 pixels wide,
    // that is 20 per scale unit, and yellow throughout.
    Bc.SetScale(3);
    Bc.SetColor(clYellow);
    ASSERT_EQ(Bc.GetBarcodeText(), "ABC-12") << r.What;
    Bc.Redraws = 0;
    r.Do();
    // Each way of losing the field costs exactly one redraw.
    EXPECT_EQ(Bc.Redraws, 1) << r.What;
    EXPECT_EQ(Bc.GetBarcodeText(), "") << r.What;
    EXPECT_EQ(Bc.GetBitmap()->GetWidth(), 60) << r.What;
    EXPECT_TRUE(AllPixels(*Bc.GetBitmap(), clYellow)) << r.What;
    // Closing here lets the next row's Open start again at the first record.
    Query.Close();
  }
}

// Only the bound field's changes redraw. Cancel counts as a change, since it restores "ABC-12".
TEST_F(DBBarcodeTest, EditsRedrawForTheBoundFieldOnly) {
  Query.Open();
  Bc.Redraws = 0;
  Query.Edit();
  EXPECT_EQ(Bc.Redraws, 0) << "entering edit mode changes no value";
  Query.FieldByName("name")->SetAsString("renamed");
  EXPECT_EQ(Bc.Redraws, 0);
  EXPECT_EQ(Bc.GetBarcodeText(), "ABC-12");
  Query.FieldByName("code")->SetAsString("new-1");
  EXPECT_EQ(Bc.Redraws, 1);
  EXPECT_EQ(Bc.GetBarcodeText(), "NEW-1");
  Query.Cancel();
  EXPECT_EQ(Bc.Redraws, 2);
  EXPECT_EQ(Bc.GetBarcodeText(), "ABC-12");
}

TEST_F(DBBarcodeTest, TypeSwitchRefiltersTheHeldTextUntilTheNextDataChange) {
  Query.Open();
  ASSERT_EQ(Bc.GetBarcodeText(), "ABC-12");
  Bc.Redraws = 0;
  // UPC-A keeps only the digits, so "ABC-12" becomes "12".
  Bc.SetBarcodeType(bcUPCA);   // digits only
  EXPECT_EQ(Bc.GetBarcodeText(), "12");
  Bc.SetBarcodeType(bcCode39);
  EXPECT_EQ(Bc.GetBarcodeText(), "12") << "the field's letters come back only with a data change";
  EXPECT_EQ(Bc.Redraws, 2);
  // The width is at the fixture's default scale of 1.
  EXPECT_EQ(Bc.GetBitmap()->GetWidth(), CalcWidth(1, bcCode39, "12"));

  // Text set by hand is filtered the same way, and is then replaced at the next record change.
  Bc.SetBarcodeText("set-by-hand");
  EXPECT_EQ(Bc.GetBarcodeText(), "SET-BY-HAND");
  Query.Next();
  Query.First();
  EXPECT_EQ(Bc.GetBarcodeText(), "ABC-12");
}

TEST_F(DBBarcodeTest, FreeingTheSourceOrTheDatasetLeavesTheEmptySymbol) {
  Query.Open();
  {
    TComponent form(nullptr);
    auto* bc = new CountingBarcode(&form);
    auto* src = new TDataSource(&form);
    src->SetDataSet(&Query);
    bc->SetBarcodeType(bcCode39);
    bc->SetDataField("code");
    bc->SetDataSource(src);
    ASSERT_EQ(bc->GetBarcodeText(), "ABC-12");
    // Moving the source to another owner tells the old owner's components
    // that it left; it still exists, so it stays bound.
    TComponent other(nullptr);
    // The source moves to another owner and back before `other` goes out of scope, so only the
    // delete below destroys it.
    other.InsertComponent(src);
    EXPECT_EQ(bc->GetDataSource(), src);
    form.InsertComponent(src);
    bc->Redraws = 0;
    delete src;
    // Freeing the bound source unbinds the barcode, which redraws once with an empty symbol.
    EXPECT_EQ(bc->GetDataSource(), nullptr);
    EXPECT_EQ(bc->GetBarcodeText(), "");
    EXPECT_EQ(bc->Redraws, 1);
  }
  auto q = std::make_unique<TQuery>(nullptr);
  q->SetDatabaseName(Db);
  q->SetSQL("SELECT 'Q-1' AS code");
  q->Open();
  Source.SetDataSet(q.get());
  Bc.SetDataSource(&Source);
  EXPECT_EQ(Bc.GetBarcodeText(), "Q-1");
  // The source outlives its dataset. The barcode stays bound to the source but loses its field.
  q.reset();
  EXPECT_EQ(Bc.GetDataSource(), &Source);
  EXPECT_EQ(Bc.GetBarcodeText(), "");

  // A barcode freed before its source leaves nothing behind for the source.
  {
    TDBBarcodeBmp gone(nullptr);
    gone.SetDataField("code");
    gone.SetDataSource(&Source);
  }
  // This puts the fixture's source back on its query.
  Source.SetDataSet(&Query);
}

TEST_F(DBBarcodeTest, DataLinkAndFixedSourceWhileLoading) {
  TFieldDataLink* link = LinkOf(Bc);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->GetControl(), &Bc);
  EXPECT_EQ(link->GetDataSource(), &Source);
  EXPECT_EQ(link->GetFieldName(), "code");
  // Messages other than CM_GETDATALINK leave Result at 0.
  TMessage other{CM_MOUSEENTER, 0, 0, 0};
  Bc.Dispatch(other);
  EXPECT_EQ(other.Result, 0);

  TDataSource elsewhere(nullptr);
  struct Row {
    bool Fixed, Loading;
    // With a fixed source, a change is ignored while loading and raises an error otherwise; an
    // unfixed source always changes.
    TDataSource* Expected;   // null: the link raises EDatabaseError
  } rows[] = {
      {true, true, &Source},
      {false, true, &elsewhere},
      {false, false, &elsewhere},
      {true, false, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "fixed " << r.Fixed << ", loading " << r.Loading);
    // The source is unfixed first, so rebinding to Source cannot raise.
    link->SetDataSourceFixed(false);
    Bc.SetDataSource(&Source);
    link->SetDataSourceFixed(r.Fixed);
    Bc.SetComponentStateItem(csLoading, r.Loading);
    if (r.Expected) {
      Bc.SetDataSource(&elsewhere);
      EXPECT_EQ(Bc.GetDataSource(), r.Expected);
    } else {
      EXPECT_THROW(Bc.SetDataSource(&elsewhere), EDatabaseError);
      EXPECT_EQ(Bc.GetDataSource(), &Source);
    }
    // Loading is cleared before the next row, which sets it again.
    Bc.SetComponentStateItem(csLoading, false);
  }
  // The source is left unfixed so later binding changes behave normally.
  link->SetDataSourceFixed(false);
}

#if TVCL_VERSION >= 4

// Works on one target object and records what it was asked to do.
class TargetAction : public TBasicAction {
public:
  explicit TargetAction(TObject* ATarget) : TBasicAction(nullptr), Target(ATarget) {}
  // Only the one object given to the constructor counts as a target.
  bool HandlesTarget(TObject* T) override { return T && T == Target; }
  void ExecuteTarget(TObject* T) override { Executed = T; }
  void UpdateTarget(TObject* T) override { Updated = T; }
  TObject* Target;
  TObject* Executed = nullptr;
  TObject* Updated = nullptr;
};

// An action is handled only when its target is the source the barcode is bound to. Neither another
// source nor the barcode itself counts.
TEST_F(DBBarcodeTest, ActionsReachTheDataSourceThroughTheLink) {
  TDataSource elsewhere(nullptr);
  struct Row {
    const char* What;
    TObject* ActionTarget;
    TDataSource* BoundTo;
    bool Handled;
  } rows[] = {
      {"an action for the bound source", &Source, &Source, true},
      {"an action for another source", &elsewhere, &Source, false},
      {"an action for the barcode itself", &Bc, &Source, false},
      {"no data source", &Source, nullptr, false},
  };
  for (const Row& r : rows) {
    Bc.SetDataSource(r.BoundTo);
    TargetAction a(r.ActionTarget);
    EXPECT_EQ(Bc.ExecuteAction(&a), r.Handled) << r.What;
    EXPECT_EQ(Bc.UpdateAction(&a), r.Handled) << r.What;
    EXPECT_EQ(a.Executed, r.Handled ? r.ActionTarget : nullptr) << r.What;
    EXPECT_EQ(a.Updated, r.Handled ? r.ActionTarget : nullptr) << r.What;
  }
  // A bare action handles no target. Its Execute returns false until OnExecute is set.
  TBasicAction plain(nullptr);
  EXPECT_FALSE(Bc.ExecuteAction(&plain));
  EXPECT_FALSE(plain.Execute()) << "no handler";
  int runs = 0;
  // A run counts only when the sender is the action itself.
  plain.OnExecute = [&](TObject* Sender) { runs += Sender == &plain; };
  EXPECT_TRUE(plain.Execute());
  EXPECT_EQ(runs, 1);
}

#else

// The version 3 class library has no actions, so the component has no hooks.
template <class T>
concept HasActionHooks = requires(T& C) { C.ExecuteAction(nullptr); };
// These checks run at compile time, so this build fails if the hooks exist.
static_assert(!HasActionHooks<TDBBarcodeBmp>);
static_assert(!HasActionHooks<TFieldDataLink>);

#endif

// A form with a query, a data source and a data-aware barcode, written and
// read back into a new root as a design environment (csDesigning set on the
// root before reading) and as an application would.
TEST_F(DBBarcodeTest, StoredFormShowsTheCurrentRecordOnceLoaded) {
  // Registration lets the reader create each component by its class name.
  RegisterComponentClasses();
  std::string text;
  {
    TComponent form(nullptr);
    form.SetName("Form1");
    auto* bc = new TDBBarcodeBmp(&form);
    bc->SetName("DBBarcodeBmp1");
    auto* src = new TDataSource(&form);
    src->SetName("DataSource1");
    auto* q = new TQuery(&form);
    q->SetName("Query1");
    q->SetDatabaseName(Db);
    q->SetSQL("SELECT code FROM items ORDER BY rowid");
    // The query is open while writing; the loaded copy opens its own query and shows its first
    // record.
    q->Open();
    src->SetDataSet(q);
    bc->SetBarcodeType(bcCode39);
    bc->SetScale(2);
    bc->SetDataField("code");
    bc->SetDataSource(src);
    text = WriteComponentText(form);
  }
  // Every writable property is stored, in published order; the text comes
  // from the field and is never stored.
  EXPECT_NE(text.find("  object DBBarcodeBmp1: TDBBarcodeBmp\n"
                      "    Height = 50\n"
                      "    BarcodeType = bcCode39\n"
                      "    Scale = 2\n"
                      "    Interpret = True\n"
                      "    Color = clWhite\n"
                      "    DataField = 'code'\n"
                      "    DataSource = DataSource1\n"
                      "  end\n"),
            std::string::npos)
      << text;

  // The expected bitmap is drawn from the filtered text directly, with no data link.
  TDBBarcodeBmp expected(nullptr);
  expected.SetScale(2);
  expected.SetBarcodeType(bcCode39);
  expected.SetBarcodeText("ABC-12");

  for (bool designing : {true, false}) {
    SCOPED_TRACE(designing ? "designing" : "running");
    TComponent root(nullptr);
    // csDesigning is set on the root before reading, and the loaded barcode is expected to carry
    // it too.
    root.SetDesigning(designing);
    ReadComponentTextInto(text, root);
    auto* bc = As<TDBBarcodeBmp>(root.FindComponent("DBBarcodeBmp1"));
    ASSERT_NE(bc, nullptr);
    EXPECT_EQ(bc->ComponentState().Contains(csDesigning), designing);
    // No component is left in the loading state once the read returns.
    EXPECT_FALSE(bc->ComponentState().Contains(csLoading));
    EXPECT_EQ(bc->GetDataSource(), root.FindComponent("DataSource1"));
    EXPECT_EQ(bc->GetBarcodeText(), "ABC-12");
    EXPECT_TRUE(SamePixels(*bc->GetBitmap(), *expected.GetBitmap()));
    // Moving the loaded query shows that the loaded barcode follows its own query. Code 39 keeps
    // the space in "XY 7".
    As<TQuery>(root.FindComponent("Query1"))->Next();
    EXPECT_EQ(bc->GetBarcodeText(), "XY 7");
  }
}

}  // namespace
