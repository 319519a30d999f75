/*
 * Forwards TStagedFile's close and move to its TOutputFile and turns failures into EInOutError
 * messages naming the final file. MoveTableIntoPlace moves the companion and then the table,
 * keeping the older companion under a hard-linked name until the table's move has succeeded.
 */
#include "StagedFiles.h"

#include <unistd.h>

#include <cerrno>

#include <vcl/SysUtils.h>

namespace vcl::detail {

TStagedFile::TStagedFile(std::string Final) : FFile(Final, TOutputFile::nSeekable), FFd(FFile.Fd()) {}

void TStagedFile::CloseFile() { FFile.CloseFile(); }

void TStagedFile::MoveIntoPlace() { FFile.MoveIntoPlace(); }

void TStagedFile::Fail(const char* What, int Code) const {
  throw EInOutError(std::string(What) + " " + PrintableText(FinalName()) + ": " + SysErrorMessage(Code), Code);
}

void MoveTableIntoPlace(const std::string& CompanionPath, const std::function<void()>& MoveCompanion,
                        const std::function<void()>& MoveTable) {
  const THoldCleanupSignals held;
  std::string kept;
  if (MoveCompanion) {
    // Tries CompanionPath.old<pid>-1, then -2 and so on: EEXIST means that name is taken, so the
    // next one is tried. Any other error leaves kept empty.
    for (unsigned n = 1; kept.empty(); ++n) {
      const std::string name = CompanionPath + ".old" + std::to_string(getpid()) + "-" + std::to_string(n);
      if (link(CompanionPath.c_str(), name.c_str()) == 0) kept = name;
      else if (errno != EEXIST) break;   // no older companion, or no links on this file system
    }
    try {
      MoveCompanion();
    } catch (...) {
      if (!kept.empty()) unlink(kept.c_str());
      throw;
    }
  }
  try {
    MoveTable();
  } catch (...) {
    if (MoveCompanion) {
      // With no kept copy, the new companion is removed rather than left beside the older table.
      if (!kept.empty()) rename(kept.c_str(), CompanionPath.c_str());
      else unlink(CompanionPath.c_str());
    }
    throw;
  }
  if (!kept.empty()) unlink(kept.c_str());
}

}  // namespace vcl::detail
