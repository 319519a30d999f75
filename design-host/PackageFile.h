// What the design host learns about a package file before it loads it.
#pragma once

#include <string>

namespace tolvane::design {

// The class library version a package was built against, read from the
// libraries its ELF dynamic section names (DT_NEEDED libvcl<N>.so...)
// without loading it: loading a package of the other version would bind it
// to this process's class library, whose objects it does not share.
//
// Returns the version, or 0 when Path is not a 64-bit little-endian ELF
// shared object or names no class library, with the reason in Error as the
// rest of a sentence that starts with the file's name ("is not a 64-bit
// shared library"): the caller quotes the name as its messages do.
// Every offset read from the file is checked against the file's size.
int ClassLibraryOfPackage(const std::string& Path, std::string& Error);

}  // namespace tolvane::design
