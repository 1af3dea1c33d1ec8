/*
 * Turns a bitmap into an 8-bit grey image with white margins, scans it with zbar and returns the
 * data of the symbols found.
 */
#include "ui/testing/barcode_reader.h"

#include <zbar.h>

namespace ui::testing {

using namespace zbar;

std::vector<std::string> readBarcodes(const TBitmap& picture) {
  std::vector<std::string> out;
  if (picture.Empty()) return out;
  // Grey levels, with a white border so that a symbol touching the edge
  // still has its quiet zone.
  const int border = 40;
  const int w = picture.Width() + 2 * border, h = picture.Height() + 2 * border;
  // Starts all white, so only the picture's own pixels are written below.
  std::vector<unsigned char> grey(static_cast<std::size_t>(w) * h, 0xFF);
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) {
      std::uint32_t p = picture.pixel(x, y);
      // The weights add up to 1000, which keeps white at 255; a pixel of 0xFF0000 becomes 76.
      grey[static_cast<std::size_t>(y + border) * w + x + border] =
          static_cast<unsigned char>((((p >> 16) & 0xFF) * 299 + ((p >> 8) & 0xFF) * 587 + (p & 0xFF) * 114) / 1000);
    }
  zbar_image_scanner_t* scanner = zbar_image_scanner_create();
  zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 1);
  zbar_image_t* image = zbar_image_create();
  zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
  zbar_image_set_size(image, static_cast<unsigned>(w), static_cast<unsigned>(h));
  // With no cleanup handler the pixels still belong to grey, which must live until the image is
  // destroyed.
  zbar_image_set_data(image, grey.data(), grey.size(), nullptr);
  if (zbar_scan_image(scanner, image) > 0)
    for (const zbar_symbol_t* s = zbar_image_first_symbol(image); s; s = zbar_symbol_next(s))
      out.emplace_back(zbar_symbol_get_data(s), zbar_symbol_get_data_length(s));
  zbar_image_destroy(image);
  zbar_image_scanner_destroy(scanner);
  return out;
}

}  // namespace ui::testing
