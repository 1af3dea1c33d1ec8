/*
 * Loads a whole database file into memory, sorts its bytes into categories and prints them as a
 * table in MB. readBreakdown fills a FileBreakdown in passes that build on each other: the object
 * index gives live ids, sizes and the used end, the row chains give the per-table totals, and the
 * bitmap up to that end gives the holes. Free space inside the file comes last, as the remainder
 * after used() and the slack. printBreakdown works from the filled struct alone.
 */
#pragma once
// Where the bytes of a closed database file go: read from the file itself
// (its committed root), so it serves any file a benchmark or zorvanta-gen
// leaves. Per table the records' storage (16-byte quanta), then the index
// structures by kind, the two object index areas, the bitmap pages, the
// free quanta inside the used part of the file and the slack at its end.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/format.h"

namespace bench_support {

// Start from a fresh object for each file: readBreakdown adds to most counters with += and does
// not reset them.
struct FileBreakdown {
  std::uint64_t fileBytes = 0;
  std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> tables;  // name -> (records, bytes)
  std::uint64_t treeNodes = 0, treeHeaders = 0, hashPages = 0, hashHeaders = 0, hashItems = 0;
  std::uint64_t indexAreas = 0, bitmapPages = 0, header = dbPageSize;
  std::uint64_t freeInside = 0, slackAtEnd = 0;
  std::uint64_t recordBytes = 0, recordPadding = 0;  // packed bytes, and what rounding to 16 adds
  std::uint64_t ids = 0;
  std::uint64_t indexCapacity = 0;  // entries of the committed root's index area
  // Free runs of the bitmap below the used end, by size: up to 112 bytes,
  // up to 496, up to 4 KB, larger (count, bytes).
  std::pair<std::uint64_t, std::uint64_t> holes[4] = {};

  // Leaves out recordBytes and recordPadding, because the table totals already contain both.
  std::uint64_t used() const {
    std::uint64_t n = header + indexAreas + bitmapPages + treeNodes + treeHeaders + hashPages + hashHeaders + hashItems;
    for (const auto& [name, t] : tables) n += t.second;
    return n;
  }
};

// Rounds up to whole allocation quanta: with 16-byte quanta, 40 gives (40 + 15) / 16 = 3 quanta,
// so 48, while 48 stays 48 and 0 stays 0.
inline std::uint64_t quantaOf(std::uint64_t n) { return (n + dbAllocationQuantum - 1) / dbAllocationQuantum * dbAllocationQuantum; }

inline bool readBreakdown(const std::string& path, FileBreakdown& b) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The header is read in place from the buffer, so a file shorter than one page is refused before
  // b is touched.
  if (f.size() < dbPageSize) return false;
  const auto* h = reinterpret_cast<const dbFileHeader*>(f.data());
  const dbRoot& root = h->root[h->currentRoot];
  b.fileBytes = f.size();
  b.ids = root.idsUsed;
  b.indexAreas = 4ull * (root.indexCapacity + root.shadowIndexCapacity);
  const auto* index = reinterpret_cast<const offs_t*>(f.data() + root.indexOffset);
  std::uint64_t end = std::uint64_t(root.indexOffset) + 4ull * root.indexCapacity;
  end = std::max<std::uint64_t>(end, std::uint64_t(root.shadowIndexOffset) + 4ull * root.shadowIndexCapacity);
  // Marks the ids that hold live records; the chain walks below stop at an id that is not marked.
  std::vector<bool> isRecord(root.idsUsed, false);
  for (oid_t id = 1; id < root.idsUsed; id++) {
    const offs_t e = index[id];
    if (e & dbFreeHandleFlag) continue;
    const offs_t pos = e & ~dbFlagsMask;
    const offs_t marker = e & dbFlagsMask;
    std::uint64_t size = 0;
    if (marker == dbRecordMarker) {
      isRecord[id] = true;
      size = quantaOf(reinterpret_cast<const dbRecord*>(f.data() + pos)->size);
    } else {
      size = quantaOf(dbInternalObjectSize[marker]);
      // Bitmap pages and hash pages share one marker, so the id tells them apart: ids below
      // dbFirstUserId are counted as bitmap.
      if (marker == dbPageObjectMarker) (id < dbFirstUserId ? b.bitmapPages : b.hashPages) += size;
      if (marker == dbTreeHeaderMarker) b.treeHeaders += size;
      if (marker == dbTreeNodeMarker) b.treeNodes += size;
      if (marker == dbHashTableMarker) b.hashHeaders += size;
      if (marker == dbHashItemMarker) b.hashItems += size;
    }
    // The used end is the highest end of an index area or live object, since ids need not follow
    // file order.
    end = std::max<std::uint64_t>(end, pos + size);
  }
  // Records by table: each table row's chain (the table of tables, id 1,
  // is a table too).
  auto name = [&](const dbTableRow* t) {
    // The name's offset counts from the start of the row itself, not from the start of the file.
    return std::string(reinterpret_cast<const char*>(t) + t->name.offset);
  };
  auto row = [&](oid_t id) { return reinterpret_cast<const dbRecord*>(f.data() + (index[id] & ~dbFlagsMask)); };
  const auto* meta = reinterpret_cast<const dbTableRow*>(row(dbMetaTableId));
  std::vector<const dbTableRow*> tables = {meta};
  for (oid_t t = meta->firstRow; t != 0 && t < root.idsUsed && isRecord[t];
       t = row(t)->next) {
    tables.push_back(reinterpret_cast<const dbTableRow*>(row(t)));
  }
  for (std::size_t k = 0; k < tables.size(); k++) {
    const dbTableRow* t = tables[k];
    auto& entry = b.tables[k == 0 ? std::string("(table of tables)") : name(t)];
    // The table of tables counts its own row plus one per table found. Their sizes stay out of
    // recordBytes and recordPadding, which cover only the rows of the other tables.
    if (k == 0) {
      entry.first += 1 + (tables.size() - 1);
      for (const dbTableRow* r : tables) entry.second += quantaOf(r->size);
      continue;
    }
    for (oid_t r = t->firstRow; r != 0 && r < root.idsUsed && isRecord[r]; r = row(r)->next) {
      const std::uint32_t size = row(r)->size;
      entry.first += 1;
      entry.second += quantaOf(size);
      b.recordBytes += size;
      b.recordPadding += quantaOf(size) - size;
    }
  }
  b.slackAtEnd = b.fileBytes > end ? b.fileBytes - end : 0;
  b.indexCapacity = root.indexCapacity;
  // The committed bitmap's free runs up to the used end.
  std::uint64_t run = 0;
  // Files the finished run under its size class and resets it; an empty run is ignored, so
  // consecutive used quanta add no holes. With 16-byte quanta, 7 free ones make 112 bytes (class
  // 0), 8 make 128 (class 1) and 32 make 512 (class 2).
  auto closeRun = [&] {
    if (run == 0) return;
    const std::uint64_t bytes = run * dbAllocationQuantum;
    const int k = bytes <= 112 ? 0 : bytes <= 496 ? 1 : bytes <= 4096 ? 2 : 3;
    b.holes[k].first += 1;
    b.holes[k].second += bytes;
    run = 0;
  };
  const std::uint64_t quanta = end / dbAllocationQuantum;
  for (std::uint64_t q = 0; q < quanta; q++) {
    const offs_t e = index[dbBitmapId + q / dbBitsPerPage];
    // Bits run from the lowest in each byte: quantum 21 of a page is byte 2, bit 5. A bitmap page
    // whose handle is free counts as used, so it ends a run.
    const bool used = (e & dbFreeHandleFlag) != 0 ||
                      ((f[(e & ~dbFlagsMask) + (q % dbBitsPerPage) / 8] >> (q % 8)) & 1) != 0;
    if (used) {
      closeRun();
    } else {
      run += 1;
    }
  }
  // A run that reaches the used end has no used quantum after it to close it.
  closeRun();
  const std::uint64_t used = b.used();
  // Computed as a remainder, not from the holes, so the two figures can differ; it becomes 0
  // rather than wrapping when the parts exceed the file.
  b.freeInside = b.fileBytes > used + b.slackAtEnd ? b.fileBytes - used - b.slackAtEnd : 0;
  return true;
}

inline void printBreakdown(const FileBreakdown& b) {
  auto mb = [](std::uint64_t n) { return static_cast<double>(n) / 1e6; };
  std::printf("%-28s %12s %10s\n", "where the file's bytes go", "rows", "MB");
  std::vector<std::pair<std::string, std::pair<std::uint64_t, std::uint64_t>>> rows(b.tables.begin(), b.tables.end());
  std::sort(rows.begin(), rows.end(), [](const auto& x, const auto& y) { return x.second.second > y.second.second; });
  std::uint64_t small = 0;
  for (const auto& [name, t] : rows) {
    // Tables under 100000 bytes are summed into one line, which is printed even when it is zero.
    if (t.second < 100000) {
      small += t.second;
      continue;
    }
    std::printf("  table %-22s %12llu %10.1f\n", name.c_str(), static_cast<unsigned long long>(t.first), mb(t.second));
  }
  std::printf("  %-28s %12s %10.1f\n", "tables under 0.1 MB", "", mb(small));
  // Lines with the extra indent are shares of other lines and must not be added to the total
  // again.
  std::printf("  %-28s %12s %10.1f\n", "  of records: rounding to 16", "", mb(b.recordPadding));
  std::printf("  %-28s %12s %10.1f\n", "tree index nodes", "", mb(b.treeNodes));
  std::printf("  %-28s %12s %10.1f\n", "hash index pages and items", "", mb(b.hashPages + b.hashItems + b.hashHeaders));
  std::printf("  %-28s %12llu %10.1f\n", "object index (both roots)", static_cast<unsigned long long>(b.ids),
              mb(b.indexAreas));
  // Each unused id costs a 4-byte entry in both index areas, taking the shadow area to be as
  // large: capacity 1000 with 600 ids used gives 400 ids and 3200 bytes.
  std::printf("  %-28s %12llu %10.1f\n", "  of which ids not handed out",
              static_cast<unsigned long long>(b.indexCapacity > b.ids ? b.indexCapacity - b.ids : 0),
              mb(b.indexCapacity > b.ids ? 2 * 4 * (b.indexCapacity - b.ids) : 0));
  // Tree headers are included here, not in the tree node line.
  std::printf("  %-28s %12s %10.1f\n", "space bitmap and header", "", mb(b.bitmapPages + b.header + b.treeHeaders));
  std::printf("  %-28s %12s %10.1f\n", "free inside the file", "", mb(b.freeInside));
  // These labels must match the limits in closeRun.
  const char* const holeNames[4] = {"  holes of 16-112 bytes", "  holes of 128-496 bytes", "  holes of 512 B-4 KB",
                                    "  holes over 4 KB"};
  for (int k = 0; k < 4; k++) {
    std::printf("  %-28s %12llu %10.1f\n", holeNames[k], static_cast<unsigned long long>(b.holes[k].first),
                mb(b.holes[k].second));
  }
  std::printf("  %-28s %12s %10.1f\n", "growth slack at the end", "", mb(b.slackAtEnd));
  std::printf("  %-28s %12s %10.1f\n", "file", "", mb(b.fileBytes));
}

}  // namespace bench_support
