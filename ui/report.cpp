// The template definition and its file.
//
// The file is an XML document in UTF-8 (texts are Big5 in memory):
//
//   <report version="1" printer="收據機" copies="1">
//     <page width="76" height="0" left="3" top="3" right="3" bottom="3"/>
//     <band kind="MasterData" name="MasterData1" height="20" visible="1" child="Child1">
//       <text name="Memo1" left="0" top="0" width="200" height="18" visible="1"
//             font="Tahoma" fontHeight="-12" style="1" fontColor="0" align="left"
//             frame="0" grow="0" wrap="0" pen="1" color="0">[product_name]</text>
//       <picture .../>  <barcode ... text="[invoice_no]"/>  <line .../>  <rectangle .../>
//     </band>
//   </report>
//
// A picture's bytes (JPEG or BMP, as set) are the element's base64 text.
// Every attribute is always written, in one order, so that a template saved,
// loaded and saved again gives the same bytes.
#include "ui/report.h"

#include <pugixml.hpp>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/big5.h"

namespace ui {

namespace {

// Indexed by the numeric value of TBandKind, so the order here must follow the enum in
// ui/report.h. The strings are also what a template holds in its kind attribute, so changing one
// makes templates already saved with it unreadable.
constexpr const char* kBandKinds[] = {"ReportTitle", "PageHeader", "MasterData", "Child", "Summary", "PageFooter"};
// Parallel to TReportObjectKind in the same way; these strings are the XML element names of the
// objects.
constexpr const char* kObjectKinds[] = {"text", "picture", "barcode", "line", "rectangle"};

// to_chars gives the shortest text that reads back to the same double and ignores the locale, so
// 76.0 becomes "76" and the decimal sign is always a point. The longest such text is 24
// characters, which is why 32 are enough and the error code can be ignored.
std::string toText(double v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  return std::string(buf, end);
}

// The whole string must be the number: "12mm", " 12" and "+12" fail. A missing attribute arrives
// as an empty string and fails as well. from_chars accepts "inf" and "nan", hence the isfinite
// test.
bool parseDouble(const char* s, double& out) {
  std::string_view t(s);
  if (t.empty()) return false;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  return ec == std::errc() && p == t.data() + t.size() && std::isfinite(out);
}

// Same whole-string rule as parseDouble. A value too large for long long fails through the error
// code instead of wrapping.
bool parseInt(const char* s, long long& out) {
  std::string_view t(s);
  if (t.empty()) return false;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  return ec == std::errc() && p == t.data() + t.size();
}

const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64Encode(std::string_view in) {
  std::string out;
  // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    // The casts matter where char is signed: a byte from 0x80 up would otherwise be sign-extended
    // and overwrite the other bits of the group.
    unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                 static_cast<unsigned char>(in[i + 2]);
    out += kB64[v >> 18];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
    out += kB64[v & 63];
  }
  // One or two bytes remain. The missing low bits are zero and '=' fills the group to four
  // characters: "M" gives "TQ==", "Ma" gives "TWE=".
  if (i < in.size()) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += kB64[v >> 18];
    out += kB64[(v >> 12) & 63];
    out += i + 1 < in.size() ? kB64[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Undoes base64Encode. Blanks and line breaks are skipped, so the data may be wrapped in the file.
// After a '=' only more '=' or blanks may follow, two '=' at most. Bits left over that do not fill
// a byte are dropped: "TQ==" brings 12 bits, of which 8 become "M". On false, out may hold a
// partial result.
bool base64Decode(std::string_view in, std::string& out) {
  out.clear();
  unsigned acc = 0;
  int bits = 0, pad = 0;
  for (char c : in) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    if (c == '=') {
      ++pad;
      continue;
    }
    if (pad) return false;
    // The length 64 keeps the table's terminating NUL out of the search, so a NUL byte in the
    // input is refused instead of decoded as index 64.
    const char* p = std::char_traits<char>::find(kB64, 64, c);
    if (!p) return false;
    // acc is never cleared: old bits are shifted out at the top of the unsigned value, and no more
    // than the lowest 12 are in use at a time.
    acc = (acc << 6) | static_cast<unsigned>(p - kB64);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return pad <= 2;
}

// The three names must stay the ones Reader::object compares with; it refuses any other alignment.
const char* alignName(TAlignment a) {
  switch (a) {
    case TAlignment::taCenter: return "center";
    case TAlignment::taRightJustify: return "right";
    default: return "left";
  }
}

// Reads one template into a fresh report definition; any fault fails the
// whole read with a reason.
class Reader {
 public:
  // Holds the first reason only. Callers pass false upwards, so the innermost fault is the one
  // that reaches LastError.
  std::string error;

  bool number(const pugi::xml_node& n, const char* attr, double& out) {
    if (!parseDouble(n.attribute(attr).value(), out)) return fail(std::string("bad number in ") + attr);
    return true;
  }
  // The range is tested on the long long before narrowing, so a huge number cannot wrap into the
  // allowed range. On failure out keeps its old value.
  bool integer(const pugi::xml_node& n, const char* attr, int& out, long long lo, long long hi) {
    long long v = 0;
    if (!parseInt(n.attribute(attr).value(), v) || v < lo || v > hi)
      return fail(std::string("bad number in ") + attr);
    out = static_cast<int>(v);
    return true;
  }
  bool flag(const pugi::xml_node& n, const char* attr, bool& out) {
    int v = 0;
    if (!integer(n, attr, v, 0, 1)) return false;
    out = v != 0;
    return true;
  }
  // Returns false so that a check can report and leave in one statement.
  bool fail(std::string why) {
    if (error.empty()) error = std::move(why);
    return false;
  }

  // Reads what writeBox wrote. Left and top may be negative, width and height may not; the chain
  // stops at the first bad attribute.
  bool box(const pugi::xml_node& n, TReportComponent& c) {
    c.Name = platform::utf8ToBig5(n.attribute("name").value());
    if (c.Name.empty()) return fail("an object without a name");
    // Keeps later int sums such as Left + Width far from overflow: 200000 at the most.
    constexpr long long kMax = 100000;
    return integer(n, "left", c.Left, -kMax, kMax) && integer(n, "top", c.Top, -kMax, kMax) &&
           integer(n, "width", c.Width, 0, kMax) && integer(n, "height", c.Height, 0, kMax) &&
           flag(n, "visible", c.Visible);
  }

  // Fills one object from its element, whose name decides the kind. The common attributes are
  // required for every kind, even where the kind has no use for them, because saveToString always
  // writes them all.
  bool object(const pugi::xml_node& n, TReportObject& o) {
    const std::string kind = n.name();
    auto it = std::find(std::begin(kObjectKinds), std::end(kObjectKinds), kind);
    if (it == std::end(kObjectKinds)) return fail("unknown object <" + kind + ">");
    o.Kind = static_cast<TReportObjectKind>(it - std::begin(kObjectKinds));
    if (!box(n, o)) return false;
    // The flags go straight into the object, but these go through plain ints, since integer() can
    // only fill an int and the targets have types of their own.
    int style = 0, color = 0, pen = 1, penColor = 0;
    std::string align = n.attribute("align").value();
    if (!integer(n, "fontHeight", o.Font.Height, -1000, 1000) || !integer(n, "style", style, 0, 15) ||
        !integer(n, "fontColor", color, 0, 0xFFFFFF) || !flag(n, "frame", o.Frame) ||
        !flag(n, "grow", o.GrowToText) || !flag(n, "wrap", o.WordWrap) || !integer(n, "pen", pen, 0, 100) ||
        !integer(n, "color", penColor, 0, 0xFFFFFF))
      return false;
    o.Font.Name = platform::utf8ToBig5(n.attribute("font").value());
    o.Font.Style = static_cast<TFontStyles>(style);
    o.Font.Color = static_cast<TColor>(color);
    o.PenWidth = pen;
    o.Color = static_cast<TColor>(penColor);
    if (align == "left") o.Alignment = TAlignment::taLeftJustify;
    else if (align == "center") o.Alignment = TAlignment::taCenter;
    else if (align == "right") o.Alignment = TAlignment::taRightJustify;
    else return fail("bad alignment");
    // Only here do the kinds differ: a picture has base64 text, a barcode its text attribute, a
    // text its element text. Lines and rectangles carry nothing more.
    if (o.Kind == TReportObjectKind::Picture) {
      std::string bytes;
      if (!base64Decode(n.text().get(), bytes)) return fail("bad picture data in " + o.Name);
      // An empty element is a valid picture object without an image, as saveToString writes it, so
      // it skips decoding. Bytes that do not decode fail the whole template.
      if (!bytes.empty() && !o.setPictureData(std::move(bytes))) return fail("a picture that cannot be read: " + o.Name);
    } else if (o.Kind == TReportObjectKind::Barcode) {
      o.Text = platform::utf8ToBig5(n.attribute("text").value());
    } else if (o.Kind == TReportObjectKind::Text) {
      o.Text = platform::utf8ToBig5(n.text().get());
    }
    return true;
  }

  // The child is stored as a name and not looked up here, so it may refer to a band further down
  // in the file.
  bool band(const pugi::xml_node& n, TReportBand& b) {
    std::string kind = n.attribute("kind").value();
    auto it = std::find(std::begin(kBandKinds), std::end(kBandKinds), kind);
    if (it == std::end(kBandKinds)) return fail("unknown band kind \"" + kind + "\"");
    b.Kind = static_cast<TBandKind>(it - std::begin(kBandKinds));
    b.Name = platform::utf8ToBig5(n.attribute("name").value());
    b.Child = platform::utf8ToBig5(n.attribute("child").value());
    if (b.Name.empty()) return fail("a band without a name");
    if (!integer(n, "height", b.Height, 0, 100000) || !flag(n, "visible", b.Visible)) return false;
    for (pugi::xml_node c : n.children()) {
      // Nodes such as stray text between the objects are passed over; an unknown element is a
      // fault.
      if (c.type() != pugi::node_element) continue;
      auto o = std::make_unique<TReportObject>();
      if (!object(c, *o)) return false;
      b.Objects.push_back(std::move(o));
    }
    return true;
  }

  // Fills r piece by piece and may stop halfway, so r has to be a throwaway report, as in
  // loadFromString.
  bool report(const pugi::xml_document& doc, TReport& r) {
    pugi::xml_node root = doc.document_element();
    if (std::string(root.name()) != "report") return fail("not a report template");
    // Compared as text: "1.0" or " 1" is refused too.
    if (std::string(root.attribute("version").value()) != "1") return fail("a template of another version");
    r.PrinterName = platform::utf8ToBig5(root.attribute("printer").value());
    // Zero and negative counts are accepted; TReport::print prints nothing for them.
    if (!integer(root, "copies", r.Copies, -1000, 1000)) return false;
    pugi::xml_node page = root.child("page");
    if (!page) return fail("no page");
    if (!number(page, "width", r.Page.WidthMm) || !number(page, "height", r.Page.HeightMm) ||
        !number(page, "left", r.Page.MarginLeft) || !number(page, "top", r.Page.MarginTop) ||
        !number(page, "right", r.Page.MarginRight) || !number(page, "bottom", r.Page.MarginBottom))
      return false;
    // A height of 0 is allowed because it means an endless roll; a width of 0 is not.
    if (r.Page.WidthMm <= 0 || r.Page.WidthMm > 2000 || r.Page.HeightMm < 0 || r.Page.HeightMm > 2000)
      return fail("bad page size");
    for (pugi::xml_node n : root.children("band")) {
      auto b = std::make_unique<TReportBand>();
      if (!band(n, *b)) return false;
      r.Bands.push_back(std::move(b));
    }
    return true;
  }
};

// Counterpart of Reader::box; the attribute names must match there. pugixml copies the strings, so
// the temporaries behind c_str() may end with the statement.
void writeBox(pugi::xml_node n, const TReportComponent& c) {
  n.append_attribute("name") = platform::big5ToUtf8(c.Name).c_str();
  n.append_attribute("left") = c.Left;
  n.append_attribute("top") = c.Top;
  n.append_attribute("width") = c.Width;
  n.append_attribute("height") = c.Height;
  n.append_attribute("visible") = c.Visible ? 1 : 0;
}

}  // namespace

// The value is a plain table index, so it must be one of the enum's own.
const char* bandKindName(TBandKind kind) { return kBandKinds[static_cast<int>(kind)]; }
const char* objectKindName(TReportObjectKind kind) { return kObjectKinds[static_cast<int>(kind)]; }

// ---- objects ---------------------------------------------------------------------------

bool TReportObject::setPictureData(std::string bytes) {
  // Decoded into a local first, so that a failure leaves both members alone and the bytes and the
  // picture keep belonging together.
  TBitmap bmp;
  if (!decodeImage(bytes, bmp)) return false;
  picture_ = std::move(bmp);
  pictureData_ = std::move(bytes);
  return true;
}

void TReportObject::setPicture(const TBitmap& bmp) {
  picture_ = bmp;
  // The bitmap in memory stays as given while the saved bytes are JPEG, so after saving and
  // loading the pixels may differ slightly. An empty bitmap stores no bytes.
  pictureData_ = bmp.Empty() ? std::string() : encodeJpeg(bmp, 90);
}

void TReportObject::clearPicture() {
  picture_ = TBitmap();
  pictureData_.clear();
}

// ---- the report --------------------------------------------------------------------------

TReport::TReport(TComponent* owner, std::string name)
    : TComponent(owner, std::move(name)), prepared_(std::make_unique<TPrintDocument>()) {}

TReport::~TReport() = default;

// Resets the definition only: DataSet, the events, FileName and the pages already built stay.
void TReport::clear() {
  Page = TReportPageSetup();
  PrinterName.clear();
  Copies = 1;
  Bands.clear();
}

// The reference stays valid while more bands are added, since the vector holds pointers; clear()
// or a successful load ends it. Names are not checked for duplicates here.
TReportBand& TReport::addBand(TBandKind kind, std::string name, int height) {
  auto b = std::make_unique<TReportBand>();
  b->Kind = kind;
  b->Name = std::move(name);
  b->Height = height;
  Bands.push_back(std::move(b));
  return *Bands.back();
}

TReportObject& TReport::addObject(TReportBand& band, TReportObjectKind kind, std::string name, int left, int top,
                                  int width, int height) {
  auto o = std::make_unique<TReportObject>();
  o->Kind = kind;
  o->Name = std::move(name);
  o->Left = left;
  o->Top = top;
  o->Width = width;
  o->Height = height;
  o->Font.Color = clBlack;
  band.Objects.push_back(std::move(o));
  return *band.Objects.back();
}

// The first match wins, in band order, and upper and lower case differ.
TReportBand* TReport::findBand(const std::string& name) const {
  for (const auto& b : Bands)
    if (b->Name == name) return b.get();
  return nullptr;
}

TReportObject* TReport::findView(const std::string& name) const {
  for (const auto& b : Bands)
    for (const auto& o : b->Objects)
      if (o->Name == name) return o.get();
  return nullptr;
}

// Bands come first, so a band hides an object of the same name.
TReportComponent* TReport::findObject(const std::string& name) const {
  if (TReportBand* b = findBand(name)) return b;
  return findView(name);
}

// Takes the lowest free number, counting bands and objects alike: with Memo1 and Memo3 present,
// "Memo" gives "Memo2".
std::string TReport::uniqueName(const std::string& stem) const {
  for (int i = 1;; ++i) {
    std::string n = stem + std::to_string(i);
    if (!findObject(n)) return n;
  }
}

bool TReport::loadFromString(const std::string& xml) {
  // Tested before parsing; load() tests the same limit while reading.
  if (xml.size() > kMaxTemplateBytes) {
    LastError = "the template is larger than " + std::to_string(kMaxTemplateBytes) + " bytes";
    return false;
  }
  pugi::xml_document doc;
  // Line ends inside texts are kept as written (CR LF stays CR LF), so a
  // template reads back exactly; nothing beyond XML's own entities is
  // expanded: a template is data.
  pugi::xml_parse_result parsed =
      doc.load_buffer(xml.data(), xml.size(), pugi::parse_default & ~pugi::parse_eol, pugi::encoding_utf8);
  if (!parsed) {
    LastError = std::string("not a well-formed template: ") + parsed.description() + " at byte " +
                std::to_string(parsed.offset);
    return false;
  }
  // Everything is read into this separate report, and the members are taken over only once the
  // reader has accepted all of it. Only the definition moves across; FileName, DataSet and the
  // events are untouched.
  TReport fresh(nullptr, {});
  Reader reader;
  if (!reader.report(doc, fresh)) {
    LastError = reader.error;
    return false;
  }
  Page = fresh.Page;
  PrinterName = std::move(fresh.PrinterName);
  Copies = fresh.Copies;
  Bands = std::move(fresh.Bands);
  LastError.clear();
  return true;
}

// The attribute names and value forms here are a contract with Reader, which requires nearly all
// of them. A new attribute has to be added on both sides.
std::string TReport::saveToString() const {
  pugi::xml_document doc;
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  pugi::xml_node root = doc.append_child("report");
  root.append_attribute("version") = 1;
  root.append_attribute("printer") = platform::big5ToUtf8(PrinterName).c_str();
  root.append_attribute("copies") = Copies;
  pugi::xml_node page = root.append_child("page");
  page.append_attribute("width") = toText(Page.WidthMm).c_str();
  page.append_attribute("height") = toText(Page.HeightMm).c_str();
  page.append_attribute("left") = toText(Page.MarginLeft).c_str();
  page.append_attribute("top") = toText(Page.MarginTop).c_str();
  page.append_attribute("right") = toText(Page.MarginRight).c_str();
  page.append_attribute("bottom") = toText(Page.MarginBottom).c_str();
  for (const auto& b : Bands) {
    pugi::xml_node bn = root.append_child("band");
    bn.append_attribute("kind") = bandKindName(b->Kind);
    bn.append_attribute("name") = platform::big5ToUtf8(b->Name).c_str();
    bn.append_attribute("height") = b->Height;
    bn.append_attribute("visible") = b->Visible ? 1 : 0;
    bn.append_attribute("child") = platform::big5ToUtf8(b->Child).c_str();
    for (const auto& o : b->Objects) {
      pugi::xml_node on = bn.append_child(objectKindName(o->Kind));
      writeBox(on, *o);
      on.append_attribute("font") = platform::big5ToUtf8(o->Font.Name).c_str();
      on.append_attribute("fontHeight") = o->Font.Height;
      on.append_attribute("style") = static_cast<int>(o->Font.Style);
      // The mask keeps the value inside the range 0 to 0xFFFFFF that Reader accepts; higher bits
      // are lost, so 0x80000005 is saved as 5.
      on.append_attribute("fontColor") = static_cast<long long>(o->Font.Color & 0xFFFFFF);
      on.append_attribute("align") = alignName(o->Alignment);
      on.append_attribute("frame") = o->Frame ? 1 : 0;
      on.append_attribute("grow") = o->GrowToText ? 1 : 0;
      on.append_attribute("wrap") = o->WordWrap ? 1 : 0;
      on.append_attribute("pen") = o->PenWidth;
      on.append_attribute("color") = static_cast<long long>(o->Color & 0xFFFFFF);
      if (o->Kind == TReportObjectKind::Barcode) on.append_attribute("text") = platform::big5ToUtf8(o->Text).c_str();
      else if (o->Kind == TReportObjectKind::Text) on.text() = platform::big5ToUtf8(o->Text).c_str();
      else if (o->Kind == TReportObjectKind::Picture && !o->PictureData().empty())
        on.text() = base64Encode(o->PictureData()).c_str();
    }
  }
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  return out.str();
}

bool TReport::load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    LastError = "cannot open " + path;
    return false;
  }
  std::string bytes;
  char buf[65536];
  // The last, short block makes read() fail but still leaves its bytes in gcount(). A file of
  // 100000 bytes comes as 65536, then 34464 through the second condition.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    bytes.append(buf, static_cast<std::size_t>(in.gcount()));
    // Tested after each block, so an oversized file is given up soon after the limit instead of
    // being read to its end.
    if (bytes.size() > kMaxTemplateBytes) {
      LastError = "the template is larger than " + std::to_string(kMaxTemplateBytes) + " bytes";
      return false;
    }
  }
  if (!loadFromString(bytes)) return false;
  // Set only after a successful load, so a failed one leaves the name of the template still held.
  FileName = path;
  return true;
}

bool TReport::save(const std::string& path) {
  const std::string bytes = saveToString();
  // Beside the target, so the rename stays within one file system; the process id keeps two
  // running programs from sharing a temporary file.
  const std::string tmp = path + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushed before the test so that a full disk shows up here; the destructor would close the
    // file without reporting it. The block ends before the rename, so the file is closed by then.
    out.flush();
    if (!out) {
      std::remove(tmp.c_str());
      LastError = "cannot write " + path;
      return false;
    }
  }
  // rename replaces an existing file in one step, so readers see either the old template or the
  // new one. If it fails, the old file remains and the temporary one is removed.
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    LastError = "cannot write " + path;
    return false;
  }
  FileName = path;
  LastError.clear();
  return true;
}

}  // namespace ui
