/*
 * Encodes a text with libqrencode and paints its modules into an uncompressed 24-bit bitmap held
 * in memory. The sizes are checked before the pixels are allocated, and the file is opened last,
 * so a text that will not encode or an image too large leaves an existing file as it was.
 */
#include "client/dialogs/qr_bitmap.h"

#include <qrencode.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

namespace {

void put16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

struct CodeFree {
  void operator()(QRcode* c) const { QRcode_free(c); }
};

}  // namespace

bool writeQRCodeBitmap(const char* text, const std::string& path, unsigned moduleSize) {
  if (text == nullptr || moduleSize == 0) return false;
  std::unique_ptr<QRcode, CodeFree> code(QRcode_encodeString(text, 0, QR_ECLEVEL_H, QR_MODE_KANJI, 1));
  if (!code) {
    std::fputs("NULL returned\n", stdout);
    std::fflush(stdout);
    return false;
  }
  const std::size_t w = static_cast<std::size_t>(code->width);
  const std::size_t side = w * moduleSize;
  if (side > 0x7FFFFFFF / 3) return false;
  // Bitmap rows end on a four-byte boundary: 29 pixels take 87 bytes, stored as 88.
  const std::size_t rowSize = (side * 3 + 3) / 4 * 4;
  const std::size_t dataSize = rowSize * side;
  if (dataSize > 0xFFFFFFFFu - 54) return false;
  std::vector<unsigned char> pixels;
  try {
    pixels.assign(dataSize, 0xFF);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (std::size_t y = 0; y < w; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      // Only the lowest bit of a libqrencode module byte says black; the others tell the module's
      // role.
      if (!(code->data[y * w + x] & 1)) continue;
      for (std::size_t dy = 0; dy < moduleSize; ++dy) {
        unsigned char* row = pixels.data() + (y * moduleSize + dy) * rowSize + x * moduleSize * 3;
        std::fill(row, row + moduleSize * 3, 0);
      }
    }
  unsigned char header[54] = {};
  put16(header, 0x4D42);
  put32(header + 2, static_cast<std::uint32_t>(dataSize + 54));
  put32(header + 10, 54);
  put32(header + 14, 40);
  put32(header + 18, static_cast<std::uint32_t>(side));
  // A negative height marks the rows as stored top first, the order the loop above fills them in.
  put32(header + 22, static_cast<std::uint32_t>(-static_cast<std::int32_t>(side)));
  put16(header + 26, 1);
  put16(header + 28, 24);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(header, 1, 14, f) == 14 && std::fwrite(header + 14, 1, 40, f) == 40 &&
            std::fwrite(pixels.data(), 1, dataSize, f) == dataSize;
  // fclose stands first so that the file is closed even after a failed write.
  ok = std::fclose(f) == 0 && ok;
  return ok;
}
