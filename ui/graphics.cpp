/*
 * Converts fonts to and from a fixed 60-byte record, turns JPEG and BMP bytes into 32-bit pixels
 * and back, and turns canvas calls into operations for a drawing device. Picture loading runs from
 * a file's bytes through decodeImage, which picks a decoder by the leading bytes; a decoder hands
 * over its bitmap only after the last row has succeeded. Canvas methods stamp the current brush,
 * pen and font onto an operation and pass it to the device, while a pen position carries over
 * between text and line calls. Text measuring ends at the running back end.
 */
#include "ui/graphics.h"

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "ui/backend.h"

namespace ui {

// ---- fonts -----------------------------------------------------------------

namespace {
std::int32_t readLe32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                   (static_cast<std::uint32_t>(p[2]) << 16) |
                                   (static_cast<std::uint32_t>(p[3]) << 24));
}
void writeLe32(std::uint8_t* p, std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  p[0] = u & 0xFF;
  p[1] = (u >> 8) & 0xFF;
  p[2] = (u >> 16) & 0xFF;
  p[3] = (u >> 24) & 0xFF;
}
}  // namespace

// The source may be unaligned, as the integers are assembled byte by byte. Bytes past the first 60
// are ignored.
std::optional<LogFont> LogFont::fromBytes(const void* data, std::size_t size) {
  if (data == nullptr || size < kSize) return std::nullopt;
  const auto* p = static_cast<const std::uint8_t*>(data);
  LogFont lf;
  lf.height = readLe32(p);
  lf.width = readLe32(p + 4);
  lf.escapement = readLe32(p + 8);
  lf.orientation = readLe32(p + 12);
  lf.weight = readLe32(p + 16);
  lf.italic = p[20];
  lf.underline = p[21];
  lf.strikeOut = p[22];
  lf.charSet = p[23];
  lf.outPrecision = p[24];
  lf.clipPrecision = p[25];
  lf.quality = p[26];
  lf.pitchAndFamily = p[27];
  const char* face = reinterpret_cast<const char*>(p + 28);
  // The length is bounded by the field, so a face name that fills all 32 bytes without a NUL is
  // still read correctly.
  lf.faceName.assign(face, strnlen(face, 32));
  return lf;
}

std::array<std::uint8_t, LogFont::kSize> LogFont::toBytes() const {
  std::array<std::uint8_t, kSize> b{};
  writeLe32(b.data(), height);
  writeLe32(b.data() + 4, width);
  writeLe32(b.data() + 8, escapement);
  writeLe32(b.data() + 12, orientation);
  writeLe32(b.data() + 16, weight);
  b[20] = italic;
  b[21] = underline;
  b[22] = strikeOut;
  b[23] = charSet;
  b[24] = outPrecision;
  b[25] = clipPrecision;
  b[26] = quality;
  b[27] = pitchAndFamily;
  // 31 bytes at most, never splitting a double-byte character, then NUL.
  std::size_t n = 0;
  while (n < faceName.size()) {
    // Bytes from 0x81 up count as the first half of a double-byte character. Such a byte at the
    // very end of the name has no partner and counts as one.
    std::size_t step = (static_cast<unsigned char>(faceName[n]) >= 0x81 && n + 1 < faceName.size()) ? 2 : 1;
    // With 30 bytes taken and a double-byte character next, 30 + 2 is over 31, so the name ends at
    // 30 bytes.
    if (n + step > 31) break;
    n += step;
  }
  // The array starts zeroed, so whatever the name does not fill is already NUL.
  std::memcpy(b.data() + 28, faceName.data(), n);
  return b;
}

int TFont::Size() const {
  // Points at 96 pixels per inch, rounded as the class library does.
  int h = Height < 0 ? -Height : Height;
  // Adding 48, half the divisor, rounds to the nearest point: height -11 gives (792 + 48) / 96 =
  // 8.
  return (h * 72 + 48) / 96;
}

// Stores a negative height, meaning character height rather than cell height. 8 points gives (768
// + 36) / 72 = 11, so Height becomes -11, which Size() turns back into 8.
void TFont::setSize(int points) { Height = -((points * 96 + 36) / 72); }

// Color keeps its value, since the record has no colour; width, angles, precisions, quality and
// pitch are not taken over.
void TFont::assign(const LogFont& lf) {
  Name = lf.faceName;
  Height = lf.height;
  Style = 0;
  if (lf.weight >= 700) Style |= fsBold;
  if (lf.italic) Style |= fsItalic;
  if (lf.underline) Style |= fsUnderline;
  if (lf.strikeOut) Style |= fsStrikeOut;
  Charset = lf.charSet;
}

LogFont TFont::logFont() const {
  LogFont lf;
  lf.height = Height;
  // Only two weights come out, so a record of weight 900 passed through assign() returns as 700.
  lf.weight = (Style & fsBold) ? 700 : 400;
  lf.italic = (Style & fsItalic) ? 1 : 0;
  lf.underline = (Style & fsUnderline) ? 1 : 0;
  lf.strikeOut = (Style & fsStrikeOut) ? 1 : 0;
  lf.charSet = static_cast<std::uint8_t>(Charset);
  lf.faceName = Name;
  return lf;
}

// ---- pictures ----------------------------------------------------------------

void TBitmap::setSize(int w, int h) {
  // Negative sizes become 0, which makes the bitmap Empty().
  width_ = std::max(0, w);
  height_ = std::max(0, h);
  // Earlier pixels are discarded and the new area is opaque white. The cast widens the product
  // before it can overflow an int.
  pixels_.assign(static_cast<std::size_t>(width_) * height_, 0xFFFFFFFFu);
}

namespace {

// mgr has to stay the first member: libjpeg only knows a pointer to it, and jpegErrorExit casts
// that pointer back to the whole struct.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// libjpeg requires that this handler does not return, and its default one ends the process. The
// jump lands in the setjmp of whichever function set up the struct.
void jpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  std::longjmp(err->jump, 1);
}

// Keeps libjpeg from printing its messages to stderr.
void jpegNoMessage(j_common_ptr) {}

bool decodeJpeg(std::string_view bytes, TBitmap& out) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegErrorExit;
  err.mgr.output_message = jpegNoMessage;
  // Everything the jump can skip lives outside this frame's C++ objects.
  static thread_local std::vector<unsigned char> row;
  static thread_local TBitmap result;
  // setjmp answers 0 when first called and 1 when jpegErrorExit jumps back here, so this branch is
  // the shared exit for errors raised by the libjpeg calls below.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // The header alone gives the size, so an oversized picture is refused before decompression
  // starts and before the bitmap is sized.
  if (static_cast<long long>(cinfo.image_width) * cinfo.image_height > kMaxImagePixels) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // Must be set after the header is read, which resets it, and before decompression starts. Grey
  // pictures then also arrive as three components per pixel.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  result.setSize(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
  row.resize(static_cast<std::size_t>(cinfo.output_width) * cinfo.output_components);
  while (cinfo.output_scanline < cinfo.output_height) {
    // Taken before the read, because jpeg_read_scanlines advances output_scanline.
    int y = static_cast<int>(cinfo.output_scanline);
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&cinfo, rows, 1);
    for (int x = 0; x < result.Width(); ++x) {
      const unsigned char* px = row.data() + static_cast<std::size_t>(x) * cinfo.output_components;
      result.setPixel(x, y, 0xFF000000u | (px[0] << 16) | (px[1] << 8) | px[2]);
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  out = std::move(result);
  // A move leaves the old width and height behind with no pixels, so the reused bitmap is reset to
  // a consistent empty state.
  result = TBitmap();
  return true;
}

// Reads n bytes as a little-endian number, highest byte first: 2C 01 gives 1, then 1 * 256 + 44 =
// 300. There is no range check, so callers must know that at + n lies within the data.
std::uint32_t le(std::string_view b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

bool decodeBmp(std::string_view b, TBitmap& out) {
  // 54 bytes are the 14-byte file header plus the 40-byte info header, which covers the fixed
  // fields read below.
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
  std::uint32_t dataOffset = le(b, 10, 4);
  std::uint32_t headerSize = le(b, 14, 4);
  if (headerSize < 40) return false;
  auto width = static_cast<std::int32_t>(le(b, 18, 4));
  auto height = static_cast<std::int32_t>(le(b, 22, 4));
  int bits = static_cast<int>(le(b, 28, 2));
  std::uint32_t compression = le(b, 30, 4);
  std::uint32_t colorsUsed = le(b, 46, 4);
  // A negative height marks rows stored top to bottom; otherwise the bottom row comes first.
  bool topDown = height < 0;
  if (height < 0) height = -height;
  if (width <= 0 || height <= 0 || width > 20000 || height > 20000) return false;
  if (static_cast<long long>(width) * height > kMaxImagePixels) return false;
  if (compression != 0 && !(compression == 3 && (bits == 32 || bits == 16))) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  std::size_t paletteAt = 14 + headerSize;
  // A colour count of 0 means the full table, for example 256 entries at 8 bits. Deeper pictures
  // have no palette here.
  std::size_t paletteSize = bits <= 8 ? (colorsUsed ? colorsUsed : (1u << bits)) : 0;
  if (paletteAt + paletteSize * 4 > b.size()) return false;
  // Rows are padded to a multiple of four bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32
  // = 4 words, so 16 bytes.
  std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
  // Checking the whole pixel area once lets the loops below read rows without further checks.
  if (dataOffset + stride * static_cast<std::size_t>(height) > b.size()) return false;
  TBitmap bmp;
  bmp.setSize(width, height);
  for (int y = 0; y < height; ++y) {
    std::size_t rowAt = dataOffset + stride * static_cast<std::size_t>(topDown ? y : height - 1 - y);
    for (int x = 0; x < width; ++x) {
      std::uint32_t argb = 0xFF000000u;
      if (bits >= 24) {
        std::size_t p = rowAt + static_cast<std::size_t>(x) * (bits / 8);
        // Colours are stored blue, green, red. At 32 bits the fourth byte is skipped and the pixel
        // stays opaque.
        argb |= (le(b, p + 2, 1) << 16) | (le(b, p + 1, 1) << 8) | le(b, p, 1);
      } else {
        std::size_t bitPos = static_cast<std::size_t>(x) * bits;
        unsigned byte = static_cast<unsigned char>(b[rowAt + bitPos / 8]);
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 gives bitPos 12: byte 1 of
        // the row, shifted by 8 - 4 - 4 = 0 and masked with 15, so its low half.
        unsigned index = (byte >> (8 - bits - bitPos % 8)) & ((1u << bits) - 1);
        // A palette may be shorter than the bit depth allows; an index beyond it refuses the whole
        // picture.
        if (index >= paletteSize) return false;
        std::size_t p = paletteAt + index * 4;
        argb |= (le(b, p + 2, 1) << 16) | (le(b, p + 1, 1) << 8) | le(b, p, 1);
      }
      bmp.setPixel(x, y, argb);
    }
  }
  out = std::move(bmp);
  return true;
}

}  // namespace

// The content decides the format, so a wrong file extension does not matter.
bool decodeImage(std::string_view bytes, TBitmap& out) {
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xD8)
    return decodeJpeg(bytes, out);
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return decodeBmp(bytes, out);
  return false;
}

// Alpha is dropped. An empty bitmap and a libjpeg error both give an empty string.
std::string encodeJpeg(const TBitmap& bmp, int quality) {
  if (bmp.Empty()) return {};
  jpeg_compress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegErrorExit;
  err.mgr.output_message = jpegNoMessage;
  static thread_local std::vector<unsigned char> row;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return {};
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(bmp.Width());
  cinfo.image_height = static_cast<JDIMENSION>(bmp.Height());
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so it is set first; the quality comes after, or the
  // defaults would overwrite it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  row.resize(static_cast<std::size_t>(bmp.Width()) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < bmp.Width(); ++x) {
      std::uint32_t p = bmp.pixel(x, y);
      row[x * 3] = (p >> 16) & 0xFF;
      row[x * 3 + 1] = (p >> 8) & 0xFF;
      row[x * 3 + 2] = p & 0xFF;
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  // buffer and size are final only once compression has finished. The memory belongs to this
  // function, so it is copied before being freed.
  std::string out(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

std::string encodeBmp(const TBitmap& bmp) {
  if (bmp.Empty()) return {};
  // Rounds the row up to four bytes: 5 pixels take 15 bytes and are stored as 16.
  std::size_t stride = ((static_cast<std::size_t>(bmp.Width()) * 3 + 3) / 4) * 4;
  std::size_t dataSize = stride * bmp.Height();
  // Zero filling supplies the row padding and the header fields not written below, among them
  // compression 0, which decodeBmp accepts.
  std::string out(54 + dataSize, '\0');
  auto put = [&](std::size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  out[0] = 'B';
  out[1] = 'M';
  put(2, static_cast<std::uint32_t>(out.size()), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, static_cast<std::uint32_t>(bmp.Width()), 4);
  put(22, static_cast<std::uint32_t>(bmp.Height()), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  put(34, static_cast<std::uint32_t>(dataSize), 4);
  // The field counts pixels per metre: 96 / 0.0254 is about 3780.
  put(38, 3780, 4);  // 96 pixels per inch
  put(42, 3780, 4);
  for (int y = 0; y < bmp.Height(); ++y) {
    // The positive height in the header promises bottom-up rows, so row 0 is written last.
    std::size_t rowAt = 54 + stride * static_cast<std::size_t>(bmp.Height() - 1 - y);
    for (int x = 0; x < bmp.Width(); ++x) {
      std::uint32_t p = bmp.pixel(x, y);
      out[rowAt + x * 3] = static_cast<char>(p & 0xFF);
      out[rowAt + x * 3 + 1] = static_cast<char>((p >> 8) & 0xFF);
      out[rowAt + x * 3 + 2] = static_cast<char>((p >> 16) & 0xFF);
    }
  }
  return out;
}

bool TPicture::LoadFromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // The extra parentheses keep this from being parsed as a function declaration.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return loadFromBytes(bytes);
}

// ---- text measure ------------------------------------------------------------

TSize fixedTextExtent(const TFont& font, std::string_view text) {
  // At Height -11 a byte is 11 / 2 = 5 wide, so four bytes measure 20 by 11. Height 0 still
  // measures 1 by 1 per byte.
  int h = std::max(1, font.pixelHeight());
  int perByte = std::max(1, h / 2);
  return TSize{static_cast<int>(text.size()) * perByte, h};
}

TSize RecordingDevice::textExtent(const TFont& font, std::string_view text) { return measureText(font, text); }

TSize measureText(const TFont& font, std::string_view text) { return backend().textExtent(font, text); }

// ---- canvas --------------------------------------------------------------------

TCanvas::TCanvas() : device_(&recorder_) {}
TCanvas::~TCanvas() = default;

// Copies the state, so changing Brush, Pen or Font later does not alter operations already
// recorded.
CanvasOp TCanvas::makeOp(CanvasOpKind kind) const {
  CanvasOp op;
  op.kind = kind;
  op.brushColor = Brush.Color;
  op.brushClear = Brush.Style == TBrushStyle::bsClear;
  op.penColor = Pen.Color;
  op.penWidth = Pen.Width;
  op.font = Font;
  return op;
}

void TCanvas::FillRect(const TRect& r) {
  CanvasOp op = makeOp(CanvasOpKind::FillRect);
  op.rect = r;
  device_->draw(op);
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
  CanvasOp op = makeOp(CanvasOpKind::TextOut);
  op.x = x;
  op.y = y;
  op.text = text;
  TSize ext = device_->textExtent(Font, text);
  op.rect = TRect{x, y, x + ext.cx, y + ext.cy};
  device_->draw(op);
  // The pen moves to the right end of the text at the same top, so a following LineTo starts
  // there. TextRect leaves the pen where it was.
  penPos_ = {x + ext.cx, y};
}

void TCanvas::TextRect(const TRect& clip, int x, int y, const std::string& text) {
  CanvasOp op = makeOp(CanvasOpKind::TextRect);
  op.rect = clip;
  op.x = x;
  op.y = y;
  op.text = text;
  device_->draw(op);
}

TSize TCanvas::TextExtent(const std::string& text) const { return device_->textExtent(Font, text); }
int TCanvas::TextWidth(const std::string& text) const { return TextExtent(text).cx; }
int TCanvas::TextHeight(const std::string& text) const { return TextExtent(text).cy; }

void TCanvas::LineTo(int x, int y) {
  CanvasOp op = makeOp(CanvasOpKind::Line);
  // The rectangle holds the two end points in drawing order, so Right may be less than Left.
  op.rect = TRect{penPos_.X, penPos_.Y, x, y};
  device_->draw(op);
  penPos_ = {x, y};
}

void TCanvas::Rectangle(const TRect& r) {
  CanvasOp op = makeOp(CanvasOpKind::Rectangle);
  op.rect = r;
  device_->draw(op);
}

void TCanvas::RoundRect(const TRect& r, int radius) {
  CanvasOp op = makeOp(CanvasOpKind::RoundRect);
  op.rect = r;
  op.radius = radius;
  device_->draw(op);
}

void TCanvas::Ellipse(const TRect& r) {
  CanvasOp op = makeOp(CanvasOpKind::Ellipse);
  op.rect = r;
  device_->draw(op);
}

void TCanvas::Draw(int x, int y, const TBitmap& bmp) {
  CanvasOp op = makeOp(CanvasOpKind::Draw);
  op.rect = TRect{x, y, x + bmp.Width(), y + bmp.Height()};
  // Only the address is stored, so a recorded operation does not keep the picture alive.
  op.bitmap = &bmp;
  device_->draw(op);
}

void TCanvas::StretchDraw(const TRect& r, const TBitmap& bmp) {
  CanvasOp op = makeOp(CanvasOpKind::StretchDraw);
  op.rect = r;
  op.bitmap = &bmp;
  device_->draw(op);
}

}  // namespace ui
