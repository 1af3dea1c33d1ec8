#pragma once
// Product photos. The server keeps a photo a till sends as it came, and
// beside it a small copy for lists and menus:
//
//   photo/<object id>.jpg    the photo as received
//   photo/<object id>S.jpg   the same, productThumbnailWidth pixels wide
//
//   std::string small = photoBytes;
//   if (resizeJpegToWidth(productThumbnailWidth, small)) writeFile(..., small);
#include <cstdint>
#include <string>

// Width of a product photo's small copy.
inline constexpr int productThumbnailWidth = 144;

// The largest picture, in pixels, that resizeJpegToWidth decodes or makes:
// a photo claiming more is refused before anything is allocated for it.
inline constexpr std::int64_t maxPhotoPixels = std::int64_t(64) * 1024 * 1024;

// Replaces the JPEG picture in `jpeg` by a copy `width` pixels wide whose
// height keeps the proportions: width x old height / old width, rounded to
// the nearest pixel (at least 1). Colour pictures and grey ones come out in
// 24-bit colour; each new pixel is the average of the area of the old
// picture it covers (smaller pictures are enlarged the same way).
// False, with `jpeg` unchanged, when width is below 1, when the bytes are
// not a whole JPEG picture (cut short, damaged, of no width or height, of
// a colour model other than grey or colour), or when either picture would
// have more than maxPhotoPixels pixels. Never ends the process.
bool resizeJpegToWidth(int width, std::string& jpeg);
