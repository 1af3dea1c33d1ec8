/*
 * Scans through SANE and turns the samples into one opaque bitmap. load sets loaded_, which
 * devices, acquire and unload test first, so a call made before load returns empty-handed. acquire
 * reads up to three frames into memory through readFrame, closes the device, and then builds the
 * pixels with sample. Sizes are checked while the data arrives, and the caller's bitmap is
 * assigned at the very end.
 */
#include "client/catalogue/image_scanner.h"

#include <sane/sane.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "ui/graphics.h"

namespace {

// One frame's samples as the device sent them.
struct Frame {
  SANE_Parameters parameters{};
  std::vector<std::uint8_t> bytes;
};

// The bytes of one frame, read to its end; false on a fault or when the
// picture would pass the cap.
bool readFrame(SANE_Handle handle, Frame& frame) {
  // The parameters are asked for after sane_start, because SANE guarantees them to be exact only
  // once the frame has begun; before that they are an estimate.
  if (sane_start(handle) != SANE_STATUS_GOOD) return false;
  if (sane_get_parameters(handle, &frame.parameters) != SANE_STATUS_GOOD) return false;
  const SANE_Parameters& p = frame.parameters;
  // Both values are divisors later: the pixels here for maxLines, the bytes in acquire's linesOf.
  if (p.pixels_per_line <= 0 || p.bytes_per_line <= 0) return false;
  if (p.depth != 1 && p.depth != 8 && p.depth != 16) return false;
  const long long width = p.pixels_per_line;
  // The pixel cap expressed in lines: a cap of 1,000,000 with 2,000 pixels a line would allow 500
  // lines. A single line wider than the cap gives 0, and the first bytes read then fail the limit.
  const long long maxLines = ui::kMaxImagePixels / width;
  // SANE reports -1 lines when the height is not known beforehand, as with a hand scanner. Such a
  // frame passes here and is held by the byte limit in the loop.
  if (p.lines > 0 && p.lines > maxLines) return false;
  const std::size_t limit = static_cast<std::size_t>(maxLines) * static_cast<std::size_t>(p.bytes_per_line);
  std::vector<std::uint8_t> buffer(64 * 1024);
  for (;;) {
    SANE_Int length = 0;
    const SANE_Status status = sane_read(handle, buffer.data(), static_cast<SANE_Int>(buffer.size()), &length);
    if (status == SANE_STATUS_EOF) break;
    if (status != SANE_STATUS_GOOD) return false;
    // Tested before the bytes are appended, so the frame does not grow past the limit whatever the
    // device sends.
    if (frame.bytes.size() + static_cast<std::size_t>(length) > limit) return false;
    frame.bytes.insert(frame.bytes.end(), buffer.begin(), buffer.begin() + length);
  }
  // At least one whole line is required. A partial last line is accepted here and dropped by
  // linesOf.
  return frame.bytes.size() >= static_cast<std::size_t>(p.bytes_per_line);
}

// Sample x of a line at the frame's depth, as 0..255 (1-bit: 1 is black).
std::uint32_t sample(const Frame& f, const std::uint8_t* line, long x, int channel, int channels) {
  const int depth = f.parameters.depth;
  if (depth == 1) {
    // One-bit samples are packed with the highest bit first. In a gray frame pixel 10 is bit 10:
    // byte 1, shifted right by 7 - 2 = 5.
    const long bit = x * channels + channel;
    return (line[bit / 8] >> (7 - bit % 8)) & 1 ? 0 : 255;
  }
  if (depth == 8) return line[x * channels + channel];
  // memcpy avoids a misaligned 16-bit read from the byte buffer. The shift keeps the high byte, so
  // 0xABCD becomes 0xAB.
  std::uint16_t value;
  std::memcpy(&value, line + (x * channels + channel) * 2, 2);  // host order
  return value >> 8;
}

}  // namespace

bool ImageScanner::load() {
  // A second load does not call sane_init again, so a single unload is enough to balance it.
  if (loaded_) return true;
  SANE_Int version = 0;
  loaded_ = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
  return loaded_;
}

void ImageScanner::unload() {
  // Makes the destructor's call harmless after an explicit unload.
  if (!loaded_) return;
  sane_exit();
  loaded_ = false;
}

std::vector<ScannerDevice> ImageScanner::devices() {
  std::vector<ScannerDevice> out;
  if (!loaded_) return out;
  const SANE_Device** list = nullptr;
  if (sane_get_devices(&list, SANE_TRUE) != SANE_STATUS_GOOD || list == nullptr) return out;
  // The null-terminated list and its strings belong to the library and end with the next listing
  // or sane_exit, so they are copied into strings here; a null text becomes "".
  for (; *list != nullptr; ++list) {
    const SANE_Device& d = **list;
    out.push_back({d.name ? d.name : "", d.vendor ? d.vendor : "", d.model ? d.model : "", d.type ? d.type : ""});
  }
  return out;
}

bool ImageScanner::acquire(const std::string& device, ui::TBitmap& out) {
  if (!loaded_ || device.empty()) return false;
  SANE_Handle handle = nullptr;
  if (sane_open(device.c_str(), &handle) != SANE_STATUS_GOOD) return false;
  // A colour picture may come as one frame or as red, green and blue.
  Frame gray, red, green, blue, rgb;
  bool ok = true;
  // A one-pass device marks its first frame as the last and leaves the loop at once; a three-pass
  // device runs it for each colour. The frames are filed by format, so the order of the colours
  // does not matter.
  for (int frames = 0; ok && frames < 3; ++frames) {
    Frame f;
    ok = readFrame(handle, f);
    if (!ok) break;
    const bool last = f.parameters.last_frame;
    switch (f.parameters.format) {
      case SANE_FRAME_GRAY: gray = std::move(f); break;
      case SANE_FRAME_RGB: rgb = std::move(f); break;
      case SANE_FRAME_RED: red = std::move(f); break;
      case SANE_FRAME_GREEN: green = std::move(f); break;
      case SANE_FRAME_BLUE: blue = std::move(f); break;
      default: ok = false; break;
    }
    if (last) break;
  }
  // Cancel and close come before the test of `ok`, so the handle is released after a failed frame
  // as well.
  sane_cancel(handle);
  sane_close(handle);
  if (!ok) return false;

  ui::TBitmap picture;
  // The height comes from the bytes received, since the announced number of lines may be unknown:
  // 2,550 bytes at 1,000 a line give 2 lines.
  auto linesOf = [](const Frame& f) {
    return static_cast<int>(f.bytes.size() / static_cast<std::size_t>(f.parameters.bytes_per_line));
  };
  if (!gray.bytes.empty() || !rgb.bytes.empty()) {
    const Frame& f = gray.bytes.empty() ? rgb : gray;
    const int channels = gray.bytes.empty() ? 3 : 1;
    const int width = f.parameters.pixels_per_line, height = linesOf(f);
    picture.setSize(width, height);
    for (int y = 0; y < height; ++y) {
      // Lines are stepped by bytes_per_line and not by width times channels, because a device may
      // pad its lines.
      const std::uint8_t* line = f.bytes.data() + static_cast<std::size_t>(y) * f.parameters.bytes_per_line;
      for (int x = 0; x < width; ++x) {
        const std::uint32_t r = sample(f, line, x, 0, channels);
        const std::uint32_t g = channels == 3 ? sample(f, line, x, 1, 3) : r;
        const std::uint32_t b = channels == 3 ? sample(f, line, x, 2, 3) : r;
        // The top byte is full opacity, then red, green and blue: 0x12, 0x34, 0x56 give
        // 0xFF123456. A gray frame repeats its one sample in all three.
        picture.setPixel(x, y, 0xFF000000u | (r << 16) | (g << 8) | b);
      }
    }
  } else {
    if (red.bytes.empty() || green.bytes.empty() || blue.bytes.empty()) return false;
    const int width = red.parameters.pixels_per_line;
    // The shortest pass sets the height, so no frame is read past its end: 1200, 1200 and 1198
    // lines give 1198. Passes of different widths cannot be laid over each other and are refused.
    const int height = std::min({linesOf(red), linesOf(green), linesOf(blue)});
    if (green.parameters.pixels_per_line != width || blue.parameters.pixels_per_line != width) return false;
    picture.setSize(width, height);
    for (int y = 0; y < height; ++y) {
      auto lineOf = [y](const Frame& f) {
        return f.bytes.data() + static_cast<std::size_t>(y) * f.parameters.bytes_per_line;
      };
      for (int x = 0; x < width; ++x) {
        const std::uint32_t r = sample(red, lineOf(red), x, 0, 1);
        const std::uint32_t g = sample(green, lineOf(green), x, 0, 1);
        const std::uint32_t b = sample(blue, lineOf(blue), x, 0, 1);
        picture.setPixel(x, y, 0xFF000000u | (r << 16) | (g << 8) | b);
      }
    }
  }
  if (picture.Empty()) return false;
  out = std::move(picture);
  return true;
}
