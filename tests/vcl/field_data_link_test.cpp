// The field data link over a real SQLite file: which changes it reports, the
// field it resolves, and a fixed data source.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <vcl/DB.h>

#include "Decoders.h"
#include "SampleDatabase.h"

namespace {

using namespace vcl;
namespace fs = std::filesystem;

class FieldDataLinkTest : public ::testing::Test {
protected:
  void SetUp() override {
    // One folder per test: CTest runs the tests of a build in parallel.
    const fs::path dir = fs::path(tolvane::test::TestTempDir()) /
                         ("link-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(dir);
    Db = tolvane::test::MakeDatabase((dir / "people.db").string(), R"sql(
      CREATE TABLE p (c TEXT, n TEXT);
      INSERT INTO p VALUES ('Smith', 'one'), ('Jones', 'two');
      CREATE TABLE q (c TEXT);
      INSERT INTO q VALUES ('Other');
    )sql");
  }
  std::unique_ptr<TQuery> Query(const std::string& Sql) { return tolvane::test::NewQuery(Db, Sql); }
  std::string Db;
};

TEST_F(FieldDataLinkTest, ReportsChangesOfItsFieldAndResolvesItByName) {
  auto q = Query("SELECT c, n FROM p");
  auto other = Query("SELECT c FROM q");
  other->Open();
  TDataSource src(nullptr), src2(nullptr);
  src.SetDataSet(q.get());
  src2.SetDataSet(q.get());
  TFieldDataLink link;
  std::vector<std::string> heard;
  link.OnDataChange = [&](TObject* Sender) {
    EXPECT_EQ(Sender, &link);
    heard.push_back(link.Field() ? link.Field()->AsString() : "-");
  };

  struct Step {
    const char* What;
    std::function<void()> Do;
    std::vector<std::string> Heard;   // what OnDataChange saw, in order
  } steps[] = {
      {"source of a closed dataset", [&] { link.SetDataSource(&src); }, {}},
      {"name while closed", [&] { link.SetFieldName("c"); }, {}},
      {"open", [&] { q->Open(); }, {"Smith"}},
      {"next record", [&] { q->Next(); }, {"Jones"}},
      {"next at the end", [&] { q->Next(); }, {}},
      {"edit", [&] { q->Edit(); }, {}},
      {"another field changes", [&] { q->FieldByName("n")->SetAsString("zwei"); }, {}},
      {"the field changes", [&] { q->FieldByName("c")->SetAsString("Brown"); }, {"Brown"}},
      {"cancel brings the value back", [&] { q->Cancel(); }, {"Jones"}},
      {"a name the dataset lacks", [&] { link.SetFieldName("nope"); }, {"-"}},
      {"names match without regard to case", [&] { link.SetFieldName("C"); }, {"Jones"}},
      {"another source of the same dataset", [&] { link.SetDataSource(&src2); }, {"Jones"}},
      {"the source takes another dataset", [&] { src2.SetDataSet(other.get()); }, {"Other"}},
      {"back to the first source", [&] { link.SetDataSource(&src); }, {"Jones"}},
      {"first record", [&] { q->First(); }, {"Smith"}},
      {"close", [&] { q->Close(); }, {"-"}},
      {"no source while closed", [&] { link.SetDataSource(nullptr); }, {}},
  };
  for (Step& s : steps) {
    heard.clear();
    s.Do();
    EXPECT_EQ(heard, s.Heard) << s.What;
  }
  EXPECT_EQ(link.Field(), nullptr);

  // A link that leaves an open source reports the loss of its field.
  q->Open();
  link.SetDataSource(&src);
  heard.clear();
  link.SetDataSource(nullptr);
  EXPECT_EQ(heard, std::vector<std::string>{"-"});
}

TEST_F(FieldDataLinkTest, FixedSourceStaysUntilItIsFreed) {
  auto q = Query("SELECT c FROM p");
  q->Open();
  auto src = std::make_unique<TDataSource>(nullptr);
  src->SetDataSet(q.get());
  TDataSource elsewhere(nullptr);
  TFieldDataLink link;
  link.SetFieldName("c");
  link.SetDataSource(src.get());
  link.SetDataSourceFixed(true);

  link.SetDataSource(src.get());   // the same source is no change
  EXPECT_THROW(link.SetDataSource(&elsewhere), EDatabaseError);
  EXPECT_THROW(link.SetDataSource(nullptr), EDatabaseError);
  EXPECT_EQ(link.GetDataSource(), src.get());
  ASSERT_NE(link.Field(), nullptr);

  int reports = 0;
  link.OnDataChange = [&](TObject*) { ++reports; };
  src.reset();   // freeing the source unlinks even a fixed link
  EXPECT_EQ(link.GetDataSource(), nullptr);
  EXPECT_EQ(link.Field(), nullptr);
  EXPECT_EQ(reports, 1);

  // A link freed before its source leaves the source's list.
  TDataSource later(nullptr);
  later.SetDataSet(q.get());
  {
    TFieldDataLink shortLived;
    shortLived.SetDataSource(&later);
    shortLived.SetDataSourceFixed(true);
  }
  q->Next();   // would reach the freed link if it were still listed
}

}  // namespace
