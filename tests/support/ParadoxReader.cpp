/*
 * Reads a Paradox table back in two ways and compares their findings. DecodeHeader parses the
 * table file's bytes directly and walks the chain of data blocks, and DecodeBlob resolves a memo
 * or blob reference against the blob file's bytes. ReadTable combines the header decoding with
 * records read through pxlib, handing each blob field to DecodeBlob. Problems are written into
 * strings instead of stopping the read, and a later problem replaces an earlier one.
 */
#include "ParadoxReader.h"

#include <algorithm>
#include <filesystem>

#include "CliRun.h"

// pxlib's header does not declare C linkage itself.
extern "C" {
#include <paradox.h>
}

namespace fs = std::filesystem;

namespace tolvane::test {

namespace {

// These are little-endian reads: bytes 34 12 give 0x1234. Casting to unsigned char avoids sign
// extension.
unsigned U16(const std::string& B, std::size_t At) {
  return static_cast<unsigned char>(B[At]) | static_cast<unsigned>(static_cast<unsigned char>(B[At + 1])) << 8;
}
std::uint32_t U32(const std::string& B, std::size_t At) {
  return U16(B, At) | static_cast<std::uint32_t>(U16(B, At + 2)) << 16;
}

}  // namespace

THeader DecodeHeader(const std::string& B) {
  THeader h;
  // The field descriptions start at 0x78, so a shorter buffer has no usable header.
  if (B.size() < 0x78) {
    h.Problem = "file of " + std::to_string(B.size()) + " bytes";
    return h;
  }
  h.RecordSize = U16(B, 0x00);
  h.HeaderSize = U16(B, 0x02);
  h.FileType = static_cast<unsigned char>(B[0x04]);
  h.MaxTableSize = static_cast<unsigned char>(B[0x05]);
  h.Records = U32(B, 0x06);
  h.Fields = U16(B, 0x21);
  h.Version = static_cast<unsigned char>(B[0x39]);
  std::size_t at = 0x78;
  for (unsigned i = 0; i < h.Fields; ++i, at += 2)
    h.FieldInfo.emplace_back(static_cast<unsigned char>(B[at]), static_cast<unsigned char>(B[at + 1]));
  // This skips the table-name pointer, one 4-byte pointer per field and the table name. For
  // example, 3 fields at version 12: 0x7E + 4 + 12 + 261 = 0x193.
  at += 4 + 4 * h.Fields + (h.Version >= 12 ? 261 : 79);
  // Names end at a zero byte, and the loop stops at the end of the buffer.
  for (unsigned i = 0; i < h.Fields && at < B.size(); ++i) {
    const std::size_t end = B.find('\0', at);
    h.Names.push_back(B.substr(at, end - at));
    at = end + 1;
  }
  // The size is given in KiB: MaxTableSize 2 gives 2048-byte blocks.
  const std::size_t blockSize = h.MaxTableSize * 1024u;
  const unsigned blocks = U16(B, 0x0C);
  if (B.size() != h.HeaderSize + blocks * blockSize)
    h.Problem = "file of " + std::to_string(B.size()) + " bytes for " + std::to_string(blocks) + " blocks";
  // A table with no records has no chain to walk.
  unsigned block = h.Records > 0 ? U16(B, 0x0E) : 0;
  // The walk is bounded by seen <= blocks, so a cycle of next pointers cannot loop forever.
  for (unsigned seen = 0; block != 0 && seen <= blocks; ++seen) {
    // Block numbers start at 1.
    const std::size_t start = h.HeaderSize + (block - 1) * blockSize;
    if (start + blockSize > B.size()) {
      h.Problem = "block " + std::to_string(block) + " past the end";
      break;
    }
    // The offset is read as signed, so with 20-byte records an offset of 40 counts 3 records and
    // -20 counts 0.
    const auto last = static_cast<std::int16_t>(U16(B, start + 4));
    h.RecordsInBlocks += static_cast<std::uint32_t>(last / static_cast<int>(h.RecordSize) + 1);
    // The block's first word is the next block's number, and 0 ends the chain.
    block = U16(B, start);
  }
  return h;
}


TBlob DecodeBlob(const char* Field, int Size, const std::string& Mb) {
  TBlob b;
  const std::string ref(Field, static_cast<std::size_t>(Size));
  // For Size 20 the leader is 10 bytes, the offset is at bytes 10–13 and the length at bytes
  // 14–17.
  const std::size_t leader = static_cast<std::size_t>(Size) - 10;
  const std::uint32_t offset = U32(ref, leader);
  const std::uint32_t length = U32(ref, leader + 4);
  // Length 0 means null, and any nonzero byte in the field is then reported.
  if (length == 0) {
    if (ref.find_first_not_of('\0') != std::string::npos) b.Problem = "an empty blob with nonzero bytes";
    return b;
  }
  b.Null = false;
  if (offset == 0) {
    if (length > leader) b.Problem = "a blob longer than the record's part without a block";
    else b.Data = ref.substr(0, length);
    return b;
  }
  // The high bits give the 4 KiB block and the low byte the index within it.
  const std::size_t block = offset & ~0xFFu;
  const unsigned index = offset & 0xFFu;
  if (block % 4096 != 0 || block + 4096 > Mb.size()) {
    b.Problem = "block offset " + std::to_string(block) + " in a blob file of " + std::to_string(Mb.size());
    return b;
  }
  std::size_t data = 0;
  if (index == 0xFF) {
    // A block of its own must be type 2, store the same length, and fit both its units and its
    // 9-byte header plus data inside the file.
    if (Mb[block] != 2 || U32(Mb, block + 3) != length || block + U16(Mb, block + 1) * 4096u > Mb.size() ||
        9 + length > U16(Mb, block + 1) * 4096u)
      b.Problem = "a single-blob block that does not match";
    data = block + 9;
  } else {
    // Entries are 5 bytes from byte 12, so index 2 is at block + 22.
    const std::size_t entry = block + 12 + 5 * index;
    const unsigned units = static_cast<unsigned char>(Mb[entry + 1]);
    const unsigned rest = static_cast<unsigned char>(Mb[entry + 4]);
    // For example units 3 with rest 5 gives 37 bytes, and units 2 with rest 0 gives 32, because
    // rest 0 means a full last unit.
    if (Mb[block] != 3 || (units - 1) * 16 + (rest == 0 ? 16 : rest) != length)
      b.Problem = "a shared block's entry that does not match";
    // The entry's first byte is the data offset in 16-byte units.
    data = block + static_cast<unsigned char>(Mb[entry]) * 16u;
  }
  // A mismatch above still lets the data be read, unless it runs past the end of the file.
  if (data + length > Mb.size()) {
    b.Problem = "blob data past the end of the blob file";
    return b;
  }
  b.Data = Mb.substr(data, length);
  // The record's leader must equal the start of the blob, up to the shorter of the two.
  if (ref.compare(0, std::min<std::size_t>(leader, length), b.Data, 0, std::min<std::size_t>(leader, length)) != 0)
    b.Problem = "the record's part differs from the blob's beginning";
  return b;
}


TParadoxTable ReadTable(const std::string& Path) {
  TParadoxTable t;
  t.Header = DecodeHeader(Slurp(Path));
  // "dir/t.db" gives "dir/t.mb". Without that file mb stays empty, so any reference into a block
  // reports a bad offset.
  const std::string mbPath = Path.substr(0, Path.rfind('.')) + ".mb";
  const std::string mb = fs::exists(mbPath) ? Slurp(mbPath) : std::string();
  pxdoc_t* doc = PX_new();
  // The header has already been decoded, so it is returned even when pxlib fails.
  if (PX_open_file(doc, Path.c_str()) < 0) {
    t.Problem = "pxlib cannot open " + Path;
    PX_delete(doc);
    return t;
  }
  const int n = PX_get_num_fields(doc);
  const pxfield_t* fields = PX_get_fields(doc);
  std::vector<char> rec(static_cast<std::size_t>(PX_get_recordsize(doc)));
  for (int r = 0; r < PX_get_num_records(doc); ++r) {
    if (!PX_get_record(doc, r, rec.data())) {
      t.Problem = "pxlib cannot read record " + std::to_string(r);
      break;
    }
    std::vector<TRead> values;
    int offset = 0;
    for (int i = 0; i < n; ++i) {
      const pxfield_t& f = fields[i];
      char* p = rec.data() + offset;
      // Fields lie back to back in the record, so each one starts where the previous one's length
      // ends.
      offset += f.px_flen;
      TRead v;
      // A field of all zero bytes counts as null and is not passed to pxlib.
      v.Null = std::all_of(p, p + f.px_flen, [](char c) { return c == 0; });
      if (!v.Null) {
        int got = 1;
        switch (f.px_ftype) {
          case pxfAlpha: {
            char* s = nullptr;
            got = PX_get_data_alpha(doc, p, f.px_flen, &s);
            if (s) {
              v.Text = s;
              // Strings from pxlib are released with the document's own free function.
              doc->free(doc, s);
            }
            break;
          }
          case pxfShort: {
            short s = 0;
            got = PX_get_data_short(doc, p, f.px_flen, &s);
            v.Int = s;
            break;
          }
          case pxfLong:
          case pxfDate:
          case pxfTime: {
            long l = 0;
            got = PX_get_data_long(doc, p, f.px_flen, &l);
            v.Int = l;
            break;
          }
          case pxfNumber:
          case pxfCurrency:
          case pxfTimestamp: got = PX_get_data_double(doc, p, f.px_flen, &v.Float); break;
          case pxfLogical: {
            char c = 0;
            got = PX_get_data_byte(doc, p, f.px_flen, &c);
            // Logicals are stored as 0 or 1.
            v.Int = c != 0;
            break;
          }
          case pxfBCD: {
            char* s = nullptr;
            // BCD decoding takes the field's decimal count, not its length.
            got = PX_get_data_bcd(doc, reinterpret_cast<unsigned char*>(p), f.px_fdc, &s);
            if (s) {
              v.Text = s;
              doc->free(doc, s);
            }
            break;
          }
          case pxfMemoBLOb:
          case pxfBLOb: {
            const TBlob b = DecodeBlob(p, f.px_flen, mb);
            if (!b.Problem.empty()) t.Problem = "record " + std::to_string(r) + ": " + b.Problem;
            // For blobs, null follows the reference's length instead of the all-zero test.
            v.Null = b.Null;
            v.Text = b.Data;
            break;
          }
          // got stays 1 here, so only this message is recorded.
          default: t.Problem = "unexpected field type " + std::to_string(f.px_ftype);
        }
        // A value of got <= 0 means pxlib failed to read the field.
        if (got <= 0) t.Problem = "pxlib cannot read field " + std::to_string(i) + " of record " + std::to_string(r);
      }
      values.push_back(std::move(v));
    }
    t.Records.push_back(std::move(values));
  }
  PX_close(doc);
  PX_delete(doc);
  return t;
}

}  // namespace tolvane::test
