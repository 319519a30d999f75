// Files written under a temporary name beside their final one and moved into
// place at the end (private to the class library): the table writers use
// them so that a failure never leaves half a table, nor loses an older one.
#pragma once

#include <functional>
#include <string>

#include <vcl/OutputFiles.h>

namespace vcl::detail {

// A table's file, written through a TOutputFile that needs a regular file
// (the writers seek, and a table comes with its memo or blob file). The
// destructor closes it and removes the temporary unless it was moved into
// place. Failures raise EInOutError naming the final file.
class TStagedFile {
public:
  explicit TStagedFile(std::string Final);
  TStagedFile(const TStagedFile&) = delete;
  TStagedFile& operator=(const TStagedFile&) = delete;

  const std::string& FinalName() const { return FFile.Name(); }
  void CloseFile();       // closes the descriptor, reporting a failed close
  void MoveIntoPlace();   // renames it over the final name
  [[noreturn]] void Fail(const char* What, int Code) const;

protected:
  TOutputFile FFile;
  const int FFd;          // the temporary's descriptor, open until CloseFile
};

// Moves a table with a companion file (memo or blob file, at CompanionPath)
// into place: first the companion (MoveCompanion; empty when the new table
// has none), then the table (MoveTable), with SIGINT, SIGTERM and SIGHUP held
// back so that an interruption never pairs the old table with the new
// companion. Should the table's move fail after the companion's, the older
// companion is put back: it is kept under a second name (a hard link) until
// the table is in place.
void MoveTableIntoPlace(const std::string& CompanionPath, const std::function<void()>& MoveCompanion,
                        const std::function<void()>& MoveTable);

}  // namespace vcl::detail
