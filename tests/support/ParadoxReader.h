// Paradox tables read back for the tests: the header and data blocks and the
// blob files decoded from the published file layout, the records through
// pxlib's reader.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tolvane::test {

// ---- The header and data blocks, decoded from the file layout ---------------------

struct THeader {
  unsigned RecordSize = 0, HeaderSize = 0, FileType = 0, MaxTableSize = 0, Version = 0;
  std::uint32_t Records = 0;
  unsigned Fields = 0;
  std::vector<std::pair<unsigned, unsigned>> FieldInfo;   // type byte, size byte
  std::vector<std::string> Names;
  std::uint32_t RecordsInBlocks = 0;   // counted along the chain of data blocks
  std::string Problem;                 // what does not add up; empty when all does
};

// Offsets: 0x00 record size, 0x02 header size, 0x04 file type, 0x05 block
// size in KiB, 0x06 record count, 0x0C blocks in use, 0x0E first block,
// 0x21 field count, 0x39 file version, 0x78 type and size of each field, then
// a pointer to the table name and one per field, the table name (261 bytes
// from version 12 on) and the field names, each ended by a zero. A data
// block starts with the next and the previous block's numbers and the
// offset of its last record.
THeader DecodeHeader(const std::string& B);

// ---- Blobs, decoded from the file layout -----------------------------------------

// A memo or blob field ends in a 10-byte reference: the offset in the .mb
// file (4 KiB block and, in the low byte, the blob's index in a block shared
// by small blobs, 0xFF for a block of its own; 0 when the whole value is in
// the record), the length and a modification number. Its first bytes hold
// the value's beginning. A block of its own: type 2, 4 KiB units, length,
// modification number, then the data. A shared block: type 3, then from byte
// 12 five bytes per index (data offset / 16, length in 16-byte units,
// modification number, length % 16).
struct TBlob {
  bool Null = true;
  std::string Data;
  std::string Problem;
};

// The blob of a memo or blob field of Size bytes, from the blob file's bytes.
TBlob DecodeBlob(const char* Field, int Size, const std::string& Mb);

// ---- Reading a table back ------------------------------------------------------------

// A value as read: Int for shorts, longs, dates, times and logicals, Float
// for numbers, money and timestamps, Text for alphas, BCDs and blobs.
struct TRead {
  bool Null = true;
  std::int64_t Int = 0;
  double Float = 0;
  std::string Text;
};

struct TParadoxTable {
  THeader Header;
  std::vector<std::vector<TRead>> Records;
  std::string Problem;   // pxlib's failure or a blob's; empty when all went well
};

// The table file Path and its blob file beside it, read back.
TParadoxTable ReadTable(const std::string& Path);

}  // namespace tolvane::test
