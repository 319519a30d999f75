// tolvane samples (and tolvane with no arguments): one symbol of every
// symbology, and the sample database exported to every kind of table file.

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>

#include <CLI/CLI.hpp>
#include <vcl/OutputFiles.h>

#include "Cli.h"

extern const vcl::TResourceModule CliResources;

namespace tolvane::cli {

namespace {

namespace fs = std::filesystem;

constexpr const char* Usage = "usage: tolvane samples [--dir DIR]\n"
                              "       tolvane";

constexpr const char* Notes =
    "Writes one PNG of every symbology, the sample database stock.db, and\n"
    "stock.txt, stock.dbf and stock.pdx exported from it, and lists them.\n"
    "A stock.db that is not the sample database (a file of your own, or a\n"
    "folder) is never replaced: the command stops before writing anything.";

// One symbol of every symbology, each with a text it carries in full.
struct Sample {
  TBarCodeType Type;
  const char* Name;
  const char* Text;
};
constexpr Sample Samples[] = {
    {bcCode128, "code128", "Tolvane-128"}, {bcCode39, "code39", "TOLVANE"},    {bcUPCA, "upca", "03600029145"},
    {bcInt2of5, "i2of5", "1234567890"},    {bcCode93, "code93", "Code 93"},    {bcEAN13, "ean13", "400638133393"},
    {bcEAN8, "ean8", "5512345"},           {bcPOSTNET, "postnet", "12345"},    {bcUPCE, "upce", "425261"},
    {bcUPC2ext, "upc2", "53"},             {bcUPC5ext, "upc5", "52495"},
};
static_assert(std::size(Samples) == bcUPC5ext + 1);

void WriteSample(const Sample& S, const std::string& Output) {
  BarcodeOptions options;
  options.Type = S.Type;
  options.Scale = 2;
  options.Height = 100;
  TBarcodeBmp bc(nullptr);
  ConfigureBarcode(bc, options, OutputKind::Png);
  bc.SetBarcodeText(S.Text);
  WriteSymbol(*bc.GetBitmap(), bc.GetBarcodeText(), options, Output, OutputKind::Png);
}

// The sample database as the bytes of a database file, built in memory from
// the SQL in the program: no journal or half-made file can be left behind,
// and every run makes the same bytes.
std::string SampleDatabaseBytes() {
  static const bool registered = (vcl::RegisterResourceModule(&CliResources), true);
  (void)registered;
  const vcl::TResourceEntry* sql = vcl::FindResource("STOCK", "SQL");
  if (!sql) throw vcl::EResNotFound("the sample database's SQL is missing from the program");
  sqlite3* db = nullptr;
  struct TClose {
    sqlite3*& Db;
    ~TClose() { sqlite3_close(Db); }
  } closer{db};
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) throw vcl::EDatabaseError("cannot make the sample database");
  const std::string text(reinterpret_cast<const char*>(sql->Data), sql->Size);
  if (sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    throw vcl::EDatabaseError(std::string("cannot fill the sample database: ") + sqlite3_errmsg(db));
  sqlite3_int64 size = 0;
  unsigned char* data = sqlite3_serialize(db, "main", &size, 0);
  if (!data) throw vcl::EDatabaseError("cannot make the sample database: out of memory");
  std::string bytes(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
  sqlite3_free(data);
  return bytes;
}

// Whether Path can take the sample database: nothing is there, or an earlier
// run's sample, byte for byte. Anything else there is the user's and stays;
// the run stops with a message naming it.
bool NeedsSampleDatabase(const std::string& Path, const std::string& Sample) {
  const std::string shown = "'" + vcl::PrintableText(Path) + "'";
  std::error_code ec;
  const fs::file_status st = fs::status(Path, ec);  // a link is judged by what it points to, as it is written
  if (!fs::exists(st)) return true;
  if (fs::is_directory(st))
    throw vcl::EInOutError(shown + " is a folder; the sample database goes by that name, so move the folder "
                           "away or give samples another --dir", EISDIR);
  const std::string refusal = shown + " is there already and is not the sample database; it is left as it is "
                                      "(move it away, or give samples another --dir)";
  if (!fs::is_regular_file(st) || fs::file_size(Path, ec) != Sample.size()) throw vcl::EInOutError(refusal, EEXIST);
  if (vcl::ReadInputFile(Path, Sample.size(), "database") != Sample) throw vcl::EInOutError(refusal, EEXIST);
  return false;
}

}  // namespace

int RunSamples(const std::string& Dir) {
  std::error_code ec;
  fs::create_directories(Dir, ec);
  if (ec)
    throw vcl::EInOutError("cannot create directory '" + vcl::PrintableText(Dir) + "': " + ec.message(), ec.value());

  // The database is checked first, so that a refused run writes nothing.
  const std::string db = (fs::path(Dir) / "stock.db").string();
  const std::string dbBytes = SampleDatabaseBytes();
  const bool writeDb = NeedsSampleDatabase(db, dbBytes);

  for (const Sample& s : Samples) {
    const std::string output = (fs::path(Dir) / (std::string(s.Name) + ".png")).string();
    WriteSample(s, output);
    WriteStdout(output + "  " + s.Name + " '" + s.Text + "'\n");
  }
  WriteStdout("wrote " + std::to_string(std::size(Samples)) + " sample barcodes, one of each symbology, to " +
              fs::absolute(Dir).lexically_normal().string() + "\n");

  if (writeDb) vcl::WriteOutputFile(db, dbBytes.data(), dbBytes.size());
  const std::string base = (fs::path(Dir) / "stock").string();
  const std::string sql = "SELECT * FROM stock ORDER BY sku";
  WriteStdout(db + "  sample database, exported as\n");
  for (vcl::TTableType t : {vcl::ttASCII, vcl::ttDBase, vcl::ttParadox})
    WriteStdout("  " + ExportQuery(db, sql, base, t, deCOMMA, qcDOUBLEQUOTE, true) + "\n");
  return 0;
}

TCommand AddSamplesCommand(CLI::App& Top) {
  auto dir = std::make_shared<std::string>(DefaultSamplesDir);
  CLI::App* cmd = Top.add_subcommand("samples", "Write one sample of every symbology and the sample database");
  SetHelp(*cmd, Usage, Notes);
  AddText(*cmd, "-d,--dir", "DIR", *dir, "the folder to write to, made if need be (default ./tolvane-samples)");
  return {cmd, [dir] { return RunSamples(*dir); }};
}

}  // namespace tolvane::cli
