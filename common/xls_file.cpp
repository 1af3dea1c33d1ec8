/*
 * Reads and writes the binary workbook at two levels: the compound file that holds it and the
 * stream of records inside. readWorkbookStream takes the stream out by following sector chains,
 * and compoundFile wraps a stream in a new container. Between the two, readXlsCellFormats collects
 * format codes and formula results, while writeIntoXls puts changed values into an existing
 * stream. Both of these split the stream with readGlobals and substream, and whatever is not
 * changed is written back from the same Record objects. Reads go through get16 and get32, which
 * raise on a position outside the data.
 */
#include "common/xls_file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

#include "common/number_format.h"

// Stores the bit pattern of the number, low half first. The copy through memcpy avoids reading a
// double through a pointer of another type.
void XlsBytes::f64(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  u32(static_cast<std::uint32_t>(bits));
  u32(static_cast<std::uint32_t>(bits >> 32));
}

namespace {

constexpr std::uint32_t kFreeSector = 0xFFFFFFFF, kEndOfChain = 0xFFFFFFFE, kFatSector = 0xFFFFFFFD;
constexpr std::size_t kSector = 512;

// The bounds check here is what lets the parsers below use offsets from the file directly.
std::uint16_t get16(const std::string& s, std::size_t at) {
  if (at + 2 > s.size()) throw std::runtime_error("damaged");
  // Without the casts a byte of 0x80 or more could be negative and fill the upper bits with ones.
  return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8);
}
std::uint32_t get32(const std::string& s, std::size_t at) {
  return static_cast<std::uint32_t>(get16(s, at)) | static_cast<std::uint32_t>(get16(s, at + 2)) << 16;
}
// Unlike get16 it checks nothing: the caller makes sure that the bytes at `at` exist.
void put16(std::string& s, std::size_t at, unsigned v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, std::size_t at, std::uint32_t v) {
  put16(s, at, v & 0xFFFF);
  put16(s, at + 2, v >> 16);
}

// Joins surrogate pairs and encodes each code point in one to four bytes. U+4E2D, for instance,
// becomes E4 B8 AD.
std::string utf16ToUtf8(const std::u16string& w) {
  std::string out;
  for (std::size_t i = 0; i < w.size(); ++i) {
    std::uint32_t c = w[i];
    // A pair is one character above U+FFFF: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600. The ++i in the next line steps over the second half.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (w[++i] - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

struct Record {
  unsigned type = 0;
  std::string data;  // with any CONTINUE records that follow, as records of their own in `more`
  std::string more;  // the raw CONTINUE records after it, written back as they came
  // Gives the record back as it was read, with its length taken from `data`. `more` already holds
  // its own headers and is added as it is.
  std::string raw() const {
    XlsBytes out;
    out.u16(type);
    out.u16(static_cast<unsigned>(data.size()));
    out.bytes(data);
    return out.b + more;
  }
};

// The records from `at` up to and including the next EOF (a substream).
std::vector<Record> substream(const std::string& s, std::size_t& at) {
  std::vector<Record> out;
  while (at + 4 <= s.size()) {
    unsigned type = get16(s, at), len = get16(s, at + 2);
    // The length comes from the file, so a record that claims to reach past the end is refused.
    if (at + 4 + len > s.size()) throw std::runtime_error("damaged");
    // A continuation joins the record before it and so can't be parted from it when records are
    // moved or dropped. With nothing before it, it is kept as a record of its own.
    if (type == 0x003C && !out.empty()) {
      out.back().more.append(s, at, 4 + len);
    } else {
      out.push_back({type, s.substr(at + 4, len), {}});
    }
    at += 4 + len;
    if (type == 0x000A) break;
  }
  return out;
}

// XLUnicodeString at `at` (16-bit count) as UTF-8.
std::string unicodeString(const std::string& d, std::size_t at) {
  unsigned n = get16(d, at);
  if (at + 2 >= d.size()) return {};
  unsigned flags = static_cast<unsigned char>(d[at + 2]);
  std::size_t p = at + 3;
  if (flags & 0x08) p += 2;  // rich-text run count
  if (flags & 0x04) p += 4;  // phonetic block size
  std::u16string w;
  for (unsigned i = 0; i < n && p < d.size(); ++i) {
    // The lowest flag bit tells two-byte characters from one-byte ones. The short form holds the
    // low byte only, so E9 stands for U+00E9.
    if (flags & 0x01) {
      if (p + 2 > d.size()) break;
      w += static_cast<char16_t>(get16(d, p));
      p += 2;
    } else {
      w += static_cast<char16_t>(static_cast<unsigned char>(d[p]));
      p += 1;
    }
  }
  return utf16ToUtf8(w);
}

// The three lists run in step: entry i of each describes the same sheet, in the order of the sheet
// records.
struct Globals {
  std::vector<Record> records;
  std::vector<std::size_t> boundSheets;  // indexes into records, worksheets and the others alike
  std::vector<std::size_t> sheetOffsets;
  std::vector<bool> isWorksheet;
};

// Parses the first substream, which describes the workbook as a whole. It must open with a 0x0809
// record whose first two bytes callers then use as the version.
Globals readGlobals(const std::string& s) {
  std::size_t at = 0;
  Globals g;
  g.records = substream(s, at);
  if (g.records.empty() || g.records[0].type != 0x0809 || g.records[0].data.size() < 4)
    throw std::runtime_error("not a workbook");
  for (std::size_t i = 0; i < g.records.size(); ++i) {
    const Record& r = g.records[i];
    // The smallest size that holds the fields read below: four bytes of offset and the sheet type
    // in byte 5.
    if (r.type != 0x0085 || r.data.size() < 6) continue;
    g.boundSheets.push_back(i);
    g.sheetOffsets.push_back(get32(r.data, 0));
    // Type 0 is a worksheet. The others are kept in the list, since writeIntoXls has to copy them
    // and update their offsets too.
    g.isWorksheet.push_back(static_cast<unsigned char>(r.data[5]) == 0);
  }
  return g;
}

// Callers read a row and a column from the first four bytes of these records, after checking the
// size.
bool isCellRecord(unsigned t) {
  switch (t) {
    case 0x0201: case 0x0203: case 0x0204: case 0x0205: case 0x0006: case 0x027E: case 0x00BD: case 0x00BE:
    case 0x00FD: case 0x00D6:
      return true;
    default:
      return false;
  }
}
// Records that belong to the cell before them.
bool followsCell(unsigned t) { return t == 0x0207 || t == 0x04BC || t == 0x0221 || t == 0x0236; }

}  // namespace

std::string readWorkbookStream(const std::string& path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (ec || size < 512 || size > (256u << 20)) throw std::runtime_error("unreadable");
  std::ifstream in(path, std::ios::binary);
  std::string f{std::istreambuf_iterator<char>(in), {}};
  if (f.size() != size || f.compare(0, 8, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) != 0)
    throw std::runtime_error("not a compound file");
  // Sector sizes are stored as powers of two: 9 means 512 bytes and 12 means 4096. Larger or
  // smaller values are refused before they are used in a shift.
  const unsigned shift = get16(f, 0x1E), miniShift = get16(f, 0x20);
  if (shift < 9 || shift > 12 || miniShift > shift) throw std::runtime_error("damaged");
  const std::size_t sector = std::size_t{1} << shift, mini = std::size_t{1} << miniShift;
  const std::size_t sectors = (f.size() - sector) / sector + 1;
  // Sector 0 comes right after the header, which takes up one sector's space: with 512-byte
  // sectors, sector 3 starts at 512 + 3 * 512 = 2048.
  auto sectorAt = [&](std::uint32_t n) -> std::size_t {
    if (n >= sectors) throw std::runtime_error("damaged");
    return sector + static_cast<std::size_t>(n) * sector;
  };
  // The sector table: listed by the header and by the list sectors after it.
  std::vector<std::uint32_t> fatSectors;
  for (std::size_t i = 0; i < 109; ++i) {
    std::uint32_t n = get32(f, 0x4C + i * 4);
    if (n != kFreeSector) fatSectors.push_back(n);
  }
  std::uint32_t difat = get32(f, 0x44);
  // The guard ends the loop for a list that links back to itself, as a sound one can't have more
  // sectors than the file.
  for (std::size_t guard = 0; difat != kEndOfChain && difat != kFreeSector && guard < sectors; ++guard) {
    std::size_t at = sectorAt(difat);
    // The last four bytes of a list sector are not an entry but the link to the next one, hence
    // 127 entries in 512 bytes.
    for (std::size_t k = 0; k + 1 < sector / 4; ++k) {
      std::uint32_t n = get32(f, at + k * 4);
      if (n != kFreeSector) fatSectors.push_back(n);
    }
    difat = get32(f, at + sector - 4);
  }
  // All table sectors are laid end to end, so that fat[n] is the sector after n. This holds only
  // if fatSectors keeps the order of the lists.
  std::vector<std::uint32_t> fat;
  for (std::uint32_t s : fatSectors) {
    std::size_t at = sectorAt(s);
    for (std::size_t k = 0; k < sector / 4; ++k) fat.push_back(get32(f, at + k * 4));
  }
  // Follows a chain from `start` and joins what `read` gives for each link. It serves ordinary and
  // small blocks alike, with the table and reader that belong to them.
  auto chain = [&](std::uint32_t start, const std::vector<std::uint32_t>& table, auto&& read) {
    std::string out;
    for (std::size_t guard = 0; start != kEndOfChain && start != kFreeSector; ++guard) {
      // A chain longer than its table must have visited an entry twice, so this catches loops as
      // well as links outside the table.
      if (start >= table.size() || guard > table.size()) throw std::runtime_error("damaged");
      out += read(start);
      start = table[start];
    }
    return out;
  };
  auto bigSector = [&](std::uint32_t n) { return f.substr(sectorAt(n), sector); };
  const std::string dir = chain(get32(f, 0x30), fat, bigSector);
  std::string root, miniFat;
  std::uint32_t found = kFreeSector, foundSize = 0;
  // Directory entries are 128 bytes each: the name, its length at 64, the type at 66, the first
  // sector at 116 and the size at 120.
  for (std::size_t at = 0; at + 128 <= dir.size(); at += 128) {
    unsigned nameBytes = get16(dir, at + 64);
    std::u16string name;
    // The stored length counts the closing zero, which is left out: "Workbook" has 18 bytes and
    // gives k = 0 to 14, eight characters.
    for (unsigned k = 0; k + 2 < nameBytes && k < 64; k += 2) name += static_cast<char16_t>(get16(dir, at + k));
    const unsigned type = static_cast<unsigned char>(dir[at + 66]);
    // The root's own chain holds the small blocks, which the small-block branch below cuts up.
    if (type == 5) root = chain(get32(dir, at + 116), fat, bigSector);
    // "Workbook" is taken wherever it stands and replaces a "Book" found earlier, while "Book"
    // counts only if nothing was found before it.
    if (type == 2 && (name == u"Workbook" || (name == u"Book" && found == kFreeSector))) {
      found = get32(dir, at + 116);
      foundSize = get32(dir, at + 120);
    }
  }
  if (found == kFreeSector) throw std::runtime_error("no workbook");
  std::string stream;
  // Streams below the header's cutoff live in small blocks: their chain runs through a table of
  // its own, and block n is found in the root's data at n times the small size.
  if (foundSize < get32(f, 0x38)) {
    std::string mf = chain(get32(f, 0x3C), fat, bigSector);
    std::vector<std::uint32_t> miniTable;
    for (std::size_t k = 0; k + 4 <= mf.size(); k += 4) miniTable.push_back(get32(mf, k));
    stream = chain(found, miniTable, [&](std::uint32_t n) {
      if ((n + 1) * mini > root.size()) throw std::runtime_error("damaged");
      return root.substr(n * mini, mini);
    });
  } else {
    stream = chain(found, fat, bigSector);
  }
  if (stream.size() < foundSize) throw std::runtime_error("damaged");
  // A chain gives whole sectors, so the bytes after the real end are cut: a 5000-byte stream comes
  // out of ten 512-byte sectors as 5120.
  stream.resize(foundSize);
  return stream;
}

// Lays out header, workbook, directory, sector table and list sectors in that order, each filling
// whole sectors. The sector numbers are worked out beforehand, so the order here and in the final
// line must agree.
std::string compoundFile(std::string workbook) {
  // Streams under 4096 bytes would go to the small-block area; a padded
  // workbook stays in ordinary sectors (readers stop at its last record).
  if (workbook.size() < 4096) workbook.resize(4096, '\0');
  std::size_t dataSectors = (workbook.size() + kSector - 1) / kSector;
  workbook.resize(dataSectors * kSector, '\0');
  // The header lists the first 109 sectors of the sector table; a bigger
  // workbook lists the rest in list sectors of 127 entries and a link each.
  std::size_t fatSectors = 1, difatSectors = 0;
  // Rounds up: 110 table sectors need one list sector, 236 still one, 237 two. The loop below
  // enlarges the table until its 128 entries a sector cover the data, the directory, the table
  // itself and the lists. For 4096 bytes that is 8 + 1 + 1 = 10 entries, so one sector does.
  auto listSectors = [](std::size_t fat) { return fat <= 109 ? 0 : (fat - 109 + 126) / 127; };
  while (fatSectors * (kSector / 4) < dataSectors + 1 + fatSectors + listSectors(fatSectors)) ++fatSectors;
  difatSectors = listSectors(fatSectors);
  // The workbook starts at sector 0, so with 8 data sectors the directory is sector 8 and the
  // table starts at 9.
  const auto dirSector = static_cast<std::uint32_t>(dataSectors);
  const auto firstFat = dirSector + 1;
  const auto firstDifat = firstFat + static_cast<std::uint32_t>(fatSectors);

  // The fields stand at the offsets where readWorkbookStream looks for them, such as the sector
  // shift at 0x1E and the directory at 0x30, so none may be left out or moved.
  XlsBytes h;
  h.bytes(std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
  h.zeros(16);
  h.u16(0x003E);
  h.u16(0x0003);
  h.u16(0xFFFE);
  h.u16(9);  // 512-byte sectors
  h.u16(6);
  h.zeros(6);
  h.u32(0);
  h.u32(static_cast<std::uint32_t>(fatSectors));
  h.u32(dirSector);
  h.u32(0);
  h.u32(4096);
  h.u32(kEndOfChain);  // no small-block table
  h.u32(0);
  h.u32(difatSectors > 0 ? firstDifat : kEndOfChain);  // further sector lists
  h.u32(static_cast<std::uint32_t>(difatSectors));
  // The fixed fields take 76 bytes and these 109 entries 436, which fills the header to exactly
  // 512.
  for (std::size_t i = 0; i < 109; ++i)
    h.u32(i < fatSectors ? firstFat + static_cast<std::uint32_t>(i) : kFreeSector);

  // Writes one entry of 128 bytes. The name has to fit in 64 bytes with its closing zero, as the
  // padding is worked out by subtraction.
  auto directoryEntry = [](XlsBytes& d, const std::u16string& name, unsigned type, std::uint32_t child,
                           std::uint32_t start, std::uint32_t size) {
    for (char16_t c : name) d.u16(c);
    d.zeros(64 - name.size() * 2);
    // The length in bytes with the closing zero, or 0 for an unused entry.
    d.u16(name.empty() ? 0 : static_cast<unsigned>((name.size() + 1) * 2));
    d.u8(type);
    d.u8(1);  // black
    d.u32(kFreeSector);
    d.u32(kFreeSector);
    d.u32(child);
    d.zeros(16 + 4 + 8 + 8);
    d.u32(start);
    d.u32(size);
    d.u32(0);
  };
  XlsBytes dir;
  // The root points to entry 1, the workbook, as its child. It has no data of its own because
  // there are no small blocks.
  directoryEntry(dir, u"Root Entry", 5, 1, kEndOfChain, 0);
  directoryEntry(dir, u"Workbook", 2, kFreeSector, 0, static_cast<std::uint32_t>(workbook.size()));
  // Two unused entries fill the directory's 512-byte sector, which holds four.
  directoryEntry(dir, u"", 0, kFreeSector, 0, 0);
  directoryEntry(dir, u"", 0, kFreeSector, 0, 0);

  XlsBytes fat;
  // The workbook's sectors follow each other, so each entry names the next number and the last one
  // ends the chain.
  for (std::size_t i = 0; i < dataSectors; ++i)
    fat.u32(i + 1 < dataSectors ? static_cast<std::uint32_t>(i + 1) : kEndOfChain);
  fat.u32(kEndOfChain);  // the directory's one sector
  // The table's own sectors are marked too, so that they don't count as free space.
  for (std::size_t i = 0; i < fatSectors; ++i) fat.u32(kFatSector);
  for (std::size_t i = 0; i < difatSectors; ++i) fat.u32(0xFFFFFFFC);  // a list sector
  while (fat.b.size() < fatSectors * kSector) fat.u32(kFreeSector);

  XlsBytes difat;
  for (std::size_t i = 0; i < difatSectors; ++i) {
    for (std::size_t k = 0; k < 127; ++k) {
      // The header holds entries 0 to 108, so the first list sector goes on at 109 and the second
      // at 236.
      std::size_t n = 109 + i * 127 + k;
      difat.u32(n < fatSectors ? firstFat + static_cast<std::uint32_t>(n) : kFreeSector);
    }
    difat.u32(i + 1 < difatSectors ? firstDifat + static_cast<std::uint32_t>(i + 1) : kEndOfChain);
  }

  return h.b + workbook + dir.b + fat.b + difat.b;
}

// Goes through the globals first for the date system, the codes and the cell formats, then through
// each worksheet. A cell gets its code in two steps: its xf index picks a format number, and that
// number picks the code.
XlsCellFormats readXlsCellFormats(const std::string& s) {
  XlsCellFormats out;
  Globals g = readGlobals(s);
  if (get16(g.records[0].data, 0) != 0x0600) return out;  // older formats: no codes, the general form
  std::map<unsigned, std::string> codes;
  std::vector<unsigned> xfFormat;
  for (const Record& r : g.records) {
    if (r.type == 0x0022 && r.data.size() >= 2) out.date1904 = get16(r.data, 0) != 0;
    if (r.type == 0x041E && r.data.size() >= 5) codes[get16(r.data, 0)] = unicodeString(r.data, 2);
    // The position in this list is the index that cells use, so the records must be taken in file
    // order.
    if (r.type == 0x00E0 && r.data.size() >= 4) xfFormat.push_back(get16(r.data, 2));
  }
  auto codeOf = [&](unsigned xf) -> std::string {
    // An index outside the list falls back to the general form; a number without a code in the
    // file takes the built-in one.
    if (xf >= xfFormat.size()) return "General";
    auto it = codes.find(xfFormat[xf]);
    return it != codes.end() ? it->second : builtinNumberFormat(static_cast<int>(xfFormat[xf]));
  };
  for (std::size_t i = 0; i < g.boundSheets.size(); ++i) {
    // Other sheet kinds get no entry, so the result is numbered by worksheets alone.
    if (!g.isWorksheet[i]) continue;
    auto& cells = out.sheets.emplace_back();
    auto& formulas = out.formulas.emplace_back();
    std::size_t at = g.sheetOffsets[i];
    // The empty entries made above stay, so that the sheets after this one keep their numbers.
    if (at >= s.size()) continue;
    // The cell of a formula whose text is still to come: the text follows in a record of its own
    // that has no address. -1 means that none is awaited.
    std::pair<int, int> textResultOf{-1, -1};
    for (const Record& r : substream(s, at)) {
      if (r.type == 0x0207 && textResultOf.first >= 0) {  // the text a formula gave
        formulas[textResultOf].text = unicodeString(r.data, 0);
        textResultOf = {-1, -1};
      }
      if (!isCellRecord(r.type) || r.data.size() < 6) continue;
      if (r.type == 0x0006 && r.data.size() >= 14) {
        XlsFormulaResult res;
        const std::pair<int, int> pos{get16(r.data, 0), get16(r.data, 2)};
        // Bytes 6 to 13 hold the result. If the last two are FFFF it is not a number: byte 6 then
        // tells the kind and byte 8 the truth value or error code. Anything else is a double.
        if (get16(r.data, 12) == 0xFFFF) {
          const unsigned kind = static_cast<unsigned char>(r.data[6]), v = static_cast<unsigned char>(r.data[8]);
          if (kind == 0) {
            res.kind = XlsFormulaResult::Text;
            textResultOf = pos;
          } else if (kind == 1) {
            res.kind = XlsFormulaResult::Bool;
            res.number = v != 0;
          } else if (kind == 2) {
            res.kind = XlsFormulaResult::Error;
            res.text = v == 0x00 ? "#NULL!" : v == 0x07 ? "#DIV/0!" : v == 0x0F ? "#VALUE!" : v == 0x17 ? "#REF!"
                     : v == 0x1D ? "#NAME?" : v == 0x24 ? "#NUM!" : "#N/A";
          } else {
            res.kind = XlsFormulaResult::Text;  // an empty text
          }
        } else {
          std::memcpy(&res.number, r.data.data() + 6, sizeof res.number);
        }
        // Stored before its text arrives, so the entry exists, with an empty text, even if no text
        // record follows.
        formulas[pos] = res;
      }
      const int row = get16(r.data, 0), col = get16(r.data, 2);
      if (r.type == 0x00BD || r.type == 0x00BE) {  // several cells: xf (and a number) per column
        const std::size_t step = r.type == 0x00BD ? 6 : 2;
        // The last two bytes hold a column number, not a cell, and the + 2 keeps them out. A
        // record of three cells with numbers has 4 + 3 * 6 + 2 = 24 bytes, so p takes 4, 10 and
        // 16. Blank cells are passed over, as they show nothing to format.
        for (std::size_t p = 4, c = static_cast<std::size_t>(col); p + step + 2 <= r.data.size(); p += step, ++c)
          if (r.type == 0x00BD) cells[{row, static_cast<int>(c)}] = codeOf(get16(r.data, p));
      } else if (r.type != 0x0201) {
        cells[{row, col}] = codeOf(get16(r.data, 4));
      }
    }
  }
  return out;
}

// Returns a new stream with the changed cells put in. Entry n of `changes` belongs to the n-th
// worksheet, other sheet kinds not counted. Each sheet is rebuilt or copied first, and the offsets
// in the globals are set last, when all the sizes are known.
std::string writeIntoXls(const std::string& s, const std::vector<std::map<std::pair<int, int>, XlsValue>>& changes) {
  Globals g = readGlobals(s);
  if (get16(g.records[0].data, 0) != 0x0600) throw std::runtime_error("not a 97-2003 workbook");
  std::vector<std::string> sheetStreams;
  std::size_t worksheet = 0;
  for (std::size_t i = 0; i < g.boundSheets.size(); ++i) {
    std::size_t at = g.sheetOffsets[i];
    if (at >= s.size()) throw std::runtime_error("damaged");
    std::vector<Record> recs = substream(s, at);
    const std::map<std::pair<int, int>, XlsValue>* change = nullptr;
    if (g.isWorksheet[i]) {
      if (worksheet < changes.size() && !changes[worksheet].empty()) change = &changes[worksheet];
      // Counts worksheets only: if the second of three sheets is a chart, changes[1] goes to the
      // third.
      ++worksheet;
    }
    if (change == nullptr) {
      std::string out;
      for (const Record& r : recs) out += r.raw();
      sheetStreams.push_back(std::move(out));
      continue;
    }
    // The sheet in three parts: what comes before its cells, the cells
    // (with their rows), and what comes after them.
    std::vector<Record> head, tail;
    std::map<int, Record> rows;
    std::map<std::pair<int, int>, std::vector<Record>> cells;
    // The part only moves forward, so once the cell table has ended, all later records go to the
    // tail in their old order.
    int part = 0;
    std::pair<int, int> last{-1, -1};
    for (Record& r : recs) {
      const bool inTable = r.type == 0x0208 || r.type == 0x00D7 || isCellRecord(r.type) || followsCell(r.type);
      if (part == 0 && inTable) part = 1;
      if (part == 1 && !inTable) part = 2;
      if (part == 0) {
        if (r.type != 0x020B) head.push_back(std::move(r));  // the row index: its offsets change
      } else if (part == 2) {
        tail.push_back(std::move(r));
      } else if (r.type == 0x0208 && r.data.size() >= 16) {
        rows[get16(r.data, 0)] = std::move(r);
      } else if (r.type == 0x00D7) {
        // block offsets: written anew without them
      } else if (followsCell(r.type)) {
        // A record such as a formula's text stays in the same list as its cell, so both are
        // written together or replaced together.
        if (last.first >= 0) cells[last].push_back(std::move(r));
      } else if (r.data.size() >= 6) {
        const int row = get16(r.data, 0), col = get16(r.data, 2);
        if (r.type == 0x00BD || r.type == 0x00BE) {
          // Several cells in one record: one record each, so that any of them can change.
          const std::size_t step = r.type == 0x00BD ? 6 : 2;
          int c = col;
          // Each piece keeps its xf, and its number if it has one, behind an address of its own.
          // As above, the closing column number is left out.
          for (std::size_t p = 4; p + step + 2 <= r.data.size(); p += step, ++c) {
            XlsBytes d;
            d.u16(static_cast<unsigned>(row));
            d.u16(static_cast<unsigned>(c));
            d.bytes(r.data.substr(p, step));
            cells[{row, c}] = {Record{r.type == 0x00BD ? 0x027Eu : 0x0201u, d.b, {}}};
          }
          last = {-1, -1};
        } else {
          last = {row, col};
          cells[last] = {std::move(r)};
        }
      }
    }
    for (const auto& [at2, v] : *change) {
      if (at2.first < 0 || at2.first >= 65536 || at2.second < 0 || at2.second >= 256)
        throw std::runtime_error("資料太多, 無法輸出到 Excel 檔 (最多 65536 列, 256 欄).");
      // A new cell gets xf 15; one that exists keeps its own format, whatever kind of value it
      // held.
      unsigned xf = 15;
      auto it = cells.find(at2);
      if (it != cells.end() && it->second.front().data.size() >= 6) xf = get16(it->second.front().data, 4);
      XlsBytes d;
      d.u16(static_cast<unsigned>(at2.first));
      d.u16(static_cast<unsigned>(at2.second));
      d.u16(xf);
      if (v.number) {
        d.f64(v.value);
        // The whole list is replaced, so a formula here goes together with the records that
        // followed it.
        cells[at2] = {Record{0x0203, d.b, {}}};
      } else if (v.text.empty()) {
        // An empty text clears an existing cell but keeps its format. Where there was no cell,
        // none is made.
        if (it != cells.end()) cells[at2] = {Record{0x0201, d.b, {}}};
      } else {
        // A text of its own in the cell (the shared text table stays as it is).
        std::u16string t = v.text.substr(0, 255);
        d.u16(static_cast<unsigned>(t.size()));
        // Marks two-byte characters, the same bit that unicodeString tests. The count before it is
        // at most 255, as longer texts are cut there.
        d.u8(1);
        for (char16_t c : t) d.u16(c);
        cells[at2] = {Record{0x0204, d.b, {}}};
      }
    }
    // Rows: each cell's row widened to hold it; the others as the template had them.
    std::map<int, std::pair<int, int>> span;
    for (const auto& [at2, rs] : cells) {
      auto [itSpan, fresh] = span.try_emplace(at2.first, at2.second, at2.second + 1);
      if (!fresh) {
        itSpan->second.first = std::min(itSpan->second.first, at2.second);
        itSpan->second.second = std::max(itSpan->second.second, at2.second + 1);
      }
    }
    int firstRow = 65536, lastRow = 0, firstCol = 256, lastCol = 0;
    for (const auto& [r, sp] : span) {
      firstRow = std::min(firstRow, r);
      lastRow = std::max(lastRow, r + 1);
      firstCol = std::min(firstCol, sp.first);
      lastCol = std::max(lastCol, sp.second);
      auto rowIt = rows.find(r);
      if (rowIt != rows.end()) {
        std::string& d = rowIt->second.data;
        // Only ever widens the row: one that ran from 0 to 4 and gets a cell in column 7 now ends
        // at 8.
        put16(d, 4, static_cast<unsigned>(std::min<int>(get16(d, 4), sp.first)));
        put16(d, 6, static_cast<unsigned>(std::max<int>(get16(d, 6), sp.second)));
      }
    }
    // Without cells the starting values would describe a range that ends before it begins.
    if (span.empty()) firstRow = lastRow = firstCol = lastCol = 0;
    std::string out;
    for (Record& r : head) {
      // The used range stands in front of the cells, so it can be written only now that they are
      // final. Its ends, like those of the rows, are one past the last.
      if (r.type == 0x0200 && r.data.size() >= 14) {
        put32(r.data, 0, static_cast<std::uint32_t>(firstRow));
        put32(r.data, 4, static_cast<std::uint32_t>(lastRow));
        put16(r.data, 8, static_cast<unsigned>(firstCol));
        put16(r.data, 10, static_cast<unsigned>(lastCol));
      }
      out += r.raw();
    }
    // Blocks of 32 rows: their row records, then their cells in order.
    std::set<int> allRows;
    for (const auto& [r, rec] : rows) allRows.insert(r);
    for (const auto& [r, sp] : span) allRows.insert(r);
    for (auto blockStart = allRows.begin(); blockStart != allRows.end();) {
      // The end of the block that holds this row: for row 40 it is (40 / 32 + 1) * 32 = 64. Blocks
      // without rows are skipped.
      const int blockEnd = (*blockStart / 32 + 1) * 32;
      auto blockStop = allRows.lower_bound(blockEnd);
      for (auto r = blockStart; r != blockStop; ++r)
        if (auto rowIt = rows.find(*r); rowIt != rows.end()) out += rowIt->second.raw();
      // The map is sorted by row and then by column, so this walk gives the cells in the order the
      // sheet needs.
      for (auto c = cells.lower_bound({*blockStart, 0}); c != cells.end() && c->first.first < blockEnd; ++c) {
        for (Record& rec : c->second) {
          // A kept formula may depend on a changed cell, which would make its stored result out of
          // date.
          if (rec.type == 0x0006 && rec.data.size() >= 16)
            put16(rec.data, 14, get16(rec.data, 14) | 0x0001);  // computed again on opening
          out += rec.raw();
        }
      }
      blockStart = blockStop;
    }
    for (const Record& r : tail) out += r.raw();
    sheetStreams.push_back(std::move(out));
  }
  // The globals keep their size; each sheet record gets its sheet's new place.
  std::string globals;
  for (const Record& r : g.records) globals += r.raw();
  // The globals were joined only to learn their length. The offsets patched below are four bytes
  // wide whatever their value, so the length still holds afterwards.
  std::size_t at = globals.size();
  for (std::size_t i = 0; i < g.boundSheets.size(); ++i) {
    put32(g.records[g.boundSheets[i]].data, 0, static_cast<std::uint32_t>(at));
    // Adds up the sizes in the order in which the sheets are joined below; the offsets are right
    // only while both orders match.
    at += sheetStreams[i].size();
  }
  std::string out;
  for (const Record& r : g.records) out += r.raw();
  for (const std::string& sh : sheetStreams) out += sh;
  return out;
}
