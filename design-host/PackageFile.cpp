/*
 * Finds the class library version a package links by reading its ELF structures without loading
 * it: the file header is checked, the program headers read, the dynamic segment's entries
 * collected up to DT_NULL, the string table's address mapped to a file offset through a loadable
 * segment, and each DT_NEEDED name parsed by VersionOfNeeded. TFileReader takes the file size once
 * when opened and checks every read against it.
 */
#include "PackageFile.h"

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace tolvane::design {

namespace {

class TFileReader {
public:
  explicit TFileReader(const std::string& Path) : FIn(Path, std::ios::binary) {
    if (FIn) {
      FIn.seekg(0, std::ios::end);
      FSize = static_cast<std::uint64_t>(FIn.tellg());
    }
  }
  bool Open() const { return static_cast<bool>(FIn); }
  // False when Offset..Offset+Size is not inside the file.
  bool Read(std::uint64_t Offset, void* Out, std::uint64_t Size) {
    // Offset is known to be at most FSize here, so FSize - Offset cannot wrap, while Offset + Size
    // could overflow.
    if (Offset > FSize || Size > FSize - Offset) return false;
    // Clears eof or fail bits left by an earlier short read, which would otherwise make the seek
    // and read fail.
    FIn.clear();
    FIn.seekg(static_cast<std::streamoff>(Offset));
    return static_cast<bool>(FIn.read(static_cast<char*>(Out), static_cast<std::streamsize>(Size)));
  }
  // The NUL-terminated string at Offset, at most 4096 bytes; false when it
  // does not end inside the file.
  bool ReadString(std::uint64_t Offset, std::string& Out) {
    Out.clear();
    char c;
    for (int i = 0; i < 4096; ++i) {
      if (!Read(Offset + static_cast<std::uint64_t>(i), &c, 1)) return false;
      if (c == '\0') return true;
      Out.push_back(c);
    }
    return false;
  }

private:
  std::ifstream FIn;
  std::uint64_t FSize = 0;
};

// "libvcl4.so.0" -> 4; 0 for any other name.
int VersionOfNeeded(const std::string& Name) {
  if (Name.rfind("libvcl", 0) != 0) return 0;
  std::size_t i = 6;
  int v = 0;
  while (i < Name.size() && Name[i] >= '0' && Name[i] <= '9' && v < 1000) v = v * 10 + (Name[i++] - '0');
  // i == 6 means no digit followed, as in "libvcl.so".
  if (i == 6 || Name.compare(i, 3, ".so") != 0) return 0;
  return v;
}

}  // namespace

int ClassLibraryOfPackage(const std::string& Path, std::string& Error) {
  TFileReader f(Path);
  if (!f.Open()) {
    Error = "cannot be read";
    return 0;
  }
  Elf64_Ehdr eh;
  if (!f.Read(0, &eh, sizeof eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
      eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_type != ET_DYN ||
      eh.e_phentsize != sizeof(Elf64_Phdr)) {
    Error = "is not a 64-bit shared library";
    return 0;
  }
  std::vector<Elf64_Phdr> phdrs(eh.e_phnum);
  // An empty table is refused even though the read itself would succeed.
  if (eh.e_phnum == 0 || !f.Read(eh.e_phoff, phdrs.data(), std::uint64_t{eh.e_phnum} * sizeof(Elf64_Phdr))) {
    Error = "has a damaged program header table";
    return 0;
  }
  const Elf64_Phdr* dynamic = nullptr;
  for (const Elf64_Phdr& p : phdrs)
    if (p.p_type == PT_DYNAMIC) dynamic = &p;
  if (!dynamic) {
    Error = "has no dynamic section";
    return 0;
  }
  // The dynamic entries, up to DT_NULL.
  std::vector<Elf64_Dyn> dyns;
  // The count cap bounds the loop when p_filesz is huge.
  for (std::uint64_t off = 0; off + sizeof(Elf64_Dyn) <= dynamic->p_filesz && dyns.size() < 100000;
       off += sizeof(Elf64_Dyn)) {
    Elf64_Dyn d;
    if (!f.Read(dynamic->p_offset + off, &d, sizeof d)) break;
    if (d.d_tag == DT_NULL) break;
    dyns.push_back(d);
  }
  std::uint64_t strtab = 0, strsz = 0;
  for (const Elf64_Dyn& d : dyns) {
    if (d.d_tag == DT_STRTAB) strtab = d.d_un.d_ptr;
    if (d.d_tag == DT_STRSZ) strsz = d.d_un.d_val;
  }
  // DT_STRTAB is an address; the loadable segment holding it gives its file offset.
  std::uint64_t strOffset = 0;
  bool found = false;
  for (const Elf64_Phdr& p : phdrs)
    if (p.p_type == PT_LOAD && strtab >= p.p_vaddr && strtab - p.p_vaddr < p.p_filesz) {
      strOffset = p.p_offset + (strtab - p.p_vaddr);
      found = true;
    }
  if (!found) {
    Error = "has a damaged dynamic section";
    return 0;
  }
  int version = 0;
  for (const Elf64_Dyn& d : dyns) {
    if (d.d_tag != DT_NEEDED) continue;
    std::string name;
    // A name must start inside the string table; ReadString still bounds its end by the file.
    if (d.d_un.d_val >= strsz || !f.ReadString(strOffset + d.d_un.d_val, name)) {
      Error = "has a damaged dynamic section";
      return 0;
    }
    if (int v = VersionOfNeeded(name)) {
      // The same version named twice is accepted; two different versions are not.
      if (version && version != v) {
        Error = "links two class libraries";
        return 0;
      }
      version = v;
    }
  }
  if (!version) Error = "is not a package: it links no class library";
  return version;
}

}  // namespace tolvane::design
