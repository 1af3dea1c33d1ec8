#include "schema/photo.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

namespace {

// Quality of the small copies: sharp enough for the text on packaging.
constexpr int thumbnailQuality = 90;

// libjpeg reports a fatal error by calling error_exit, which must not
// return; the default one ends the process. Ours jumps back to the guarded
// call below. Only libjpeg's own frames (plain C) lie between the jump and
// its target, so no destructor is skipped.
struct JpegFailure {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

[[noreturn]] void jumpOut(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegFailure*>(cinfo->err)->jump, 1);
}

// Warnings of data that is missing (a picture cut short) end the work as
// errors: the decoder would otherwise fill the rest with grey. Other
// warnings (odd but readable markers) are tolerated, silently.
void onMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  const int code = cinfo->err->msg_code;
  if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) jumpOut(cinfo);
}

void installFailure(JpegFailure& failure) {
  jpeg_std_error(&failure.mgr);
  failure.mgr.error_exit = jumpOut;
  failure.mgr.emit_message = onMessage;
}

// Runs step(context) so that a libjpeg error answers false. The step must
// hold no object with a destructor of its own.
bool guarded(JpegFailure& failure, void (*step)(void*), void* context) {
  if (setjmp(failure.jump) != 0) return false;
  step(context);
  return true;
}

struct Decoder {
  jpeg_decompress_struct cinfo{};
  JpegFailure failure{};
  bool created = false;
  const std::string* bytes = nullptr;
  bool headerRead = false;
  unsigned char* pixels = nullptr;  // output_width x output_height x 3, the caller's

  Decoder() {
    installFailure(failure);
    cinfo.err = &failure.mgr;
  }
  ~Decoder() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  static void readHeader(void* context) {
    auto* d = static_cast<Decoder*>(context);
    jpeg_create_decompress(&d->cinfo);
    d->created = true;
    jpeg_mem_src(&d->cinfo, reinterpret_cast<const unsigned char*>(d->bytes->data()),
                 static_cast<unsigned long>(d->bytes->size()));
    d->headerRead = jpeg_read_header(&d->cinfo, TRUE) == JPEG_HEADER_OK;
  }
  static void outputSize(void* context) { jpeg_calc_output_dimensions(&static_cast<Decoder*>(context)->cinfo); }
  static void decode(void* context) {
    auto* d = static_cast<Decoder*>(context);
    jpeg_start_decompress(&d->cinfo);
    if (d->cinfo.output_components != 3) ERREXIT(&d->cinfo, JERR_BAD_J_COLORSPACE);
    const std::size_t stride = std::size_t(d->cinfo.output_width) * 3;
    while (d->cinfo.output_scanline < d->cinfo.output_height) {
      JSAMPROW row = d->pixels + std::size_t(d->cinfo.output_scanline) * stride;
      jpeg_read_scanlines(&d->cinfo, &row, 1);
    }
    jpeg_finish_decompress(&d->cinfo);
  }
};

struct Encoder {
  jpeg_compress_struct cinfo{};
  JpegFailure failure{};
  bool created = false;
  const unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  unsigned char* out = nullptr;  // malloc'd by libjpeg
  unsigned long outSize = 0;

  Encoder() {
    installFailure(failure);
    cinfo.err = &failure.mgr;
  }
  ~Encoder() {
    if (created) jpeg_destroy_compress(&cinfo);
    std::free(out);
  }
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  static void encode(void* context) {
    auto* e = static_cast<Encoder*>(context);
    jpeg_create_compress(&e->cinfo);
    e->created = true;
    jpeg_mem_dest(&e->cinfo, &e->out, &e->outSize);
    e->cinfo.image_width = static_cast<JDIMENSION>(e->width);
    e->cinfo.image_height = static_cast<JDIMENSION>(e->height);
    e->cinfo.input_components = 3;
    e->cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&e->cinfo);
    jpeg_set_quality(&e->cinfo, thumbnailQuality, TRUE);
    jpeg_start_compress(&e->cinfo, TRUE);
    const std::size_t stride = std::size_t(e->width) * 3;
    while (e->cinfo.next_scanline < e->cinfo.image_height) {
      JSAMPROW row = const_cast<unsigned char*>(e->pixels) + std::size_t(e->cinfo.next_scanline) * stride;
      jpeg_write_scanlines(&e->cinfo, &row, 1);
    }
    jpeg_finish_compress(&e->cinfo);
  }
};

// How the pixels of one axis of the new picture cover the old one: new
// pixel k covers [k * from / to, (k + 1) * from / to) of the old axis, and
// takes each old pixel in proportion to the part of it covered.
struct AxisWeights {
  std::vector<int> first;   // per new pixel: the first old pixel it covers
  std::vector<int> count;   // and how many
  std::vector<int> offset;  // where its weights start in `weight`
  std::vector<float> weight;

  AxisWeights(int from, int to) : first(to), count(to), offset(to) {
    const double scale = double(from) / double(to);
    for (int k = 0; k < to; k++) {
      const double a = k * scale;
      const double b = std::min(double(from), (k + 1) * scale);
      int lo = std::min(from - 1, static_cast<int>(std::floor(a)));
      int hi = std::max(lo + 1, std::min(from, static_cast<int>(std::ceil(b))));
      first[k] = lo;
      count[k] = hi - lo;
      offset[k] = static_cast<int>(weight.size());
      double total = 0;
      for (int i = lo; i < hi; i++) total += std::max(0.0, std::min(b, i + 1.0) - std::max(a, double(i)));
      for (int i = lo; i < hi; i++) {
        const double part = std::max(0.0, std::min(b, i + 1.0) - std::max(a, double(i)));
        weight.push_back(static_cast<float>(total > 0 ? part / total : 1.0 / (hi - lo)));
      }
    }
  }
};

// Area averaging of an RGB picture to the new size.
std::vector<unsigned char> scaleByArea(const unsigned char* pixels, int width, int height, int newWidth,
                                       int newHeight) {
  const AxisWeights xs(width, newWidth);
  const AxisWeights ys(height, newHeight);
  std::vector<unsigned char> out(std::size_t(newWidth) * newHeight * 3);
  std::vector<float> row(std::size_t(newWidth) * 3);
  const std::size_t stride = std::size_t(width) * 3;
  for (int y = 0; y < newHeight; y++) {
    std::fill(row.begin(), row.end(), 0.0f);
    for (int j = 0; j < ys.count[y]; j++) {
      const float wy = ys.weight[ys.offset[y] + j];
      const unsigned char* source = pixels + std::size_t(ys.first[y] + j) * stride;
      for (int x = 0; x < newWidth; x++) {
        float r = 0, g = 0, b = 0;
        for (int i = 0; i < xs.count[x]; i++) {
          const float wx = xs.weight[xs.offset[x] + i];
          const unsigned char* p = source + std::size_t(xs.first[x] + i) * 3;
          r += wx * p[0];
          g += wx * p[1];
          b += wx * p[2];
        }
        row[x * 3] += wy * r;
        row[x * 3 + 1] += wy * g;
        row[x * 3 + 2] += wy * b;
      }
    }
    unsigned char* target = out.data() + std::size_t(y) * newWidth * 3;
    for (std::size_t i = 0; i < row.size(); i++) {
      target[i] = static_cast<unsigned char>(std::clamp(std::lround(row[i]), 0L, 255L));
    }
  }
  return out;
}

}  // namespace

bool resizeJpegToWidth(int width, std::string& jpeg) {
  if (width < 1 || jpeg.empty()) return false;
  Decoder decoder;
  decoder.bytes = &jpeg;
  if (!guarded(decoder.failure, Decoder::readHeader, &decoder) || !decoder.headerRead) return false;
  const std::int64_t oldWidth = decoder.cinfo.image_width;
  const std::int64_t oldHeight = decoder.cinfo.image_height;
  if (oldWidth < 1 || oldHeight < 1 || oldWidth * oldHeight > maxPhotoPixels) return false;
  const std::int64_t newHeight = std::max<std::int64_t>(1, (width * oldHeight * 2 + oldWidth) / (oldWidth * 2));
  if (std::int64_t(width) * newHeight > maxPhotoPixels) return false;

  // Decode at the smallest size the decoder offers that still covers the
  // new picture: a big photo is then never held whole.
  decoder.cinfo.out_color_space = JCS_RGB;
  for (unsigned denominator : {8u, 4u, 2u, 1u}) {
    decoder.cinfo.scale_num = 1;
    decoder.cinfo.scale_denom = denominator;
    if (!guarded(decoder.failure, Decoder::outputSize, &decoder)) return false;
    if (denominator == 1 ||
        (decoder.cinfo.output_width >= JDIMENSION(width) && decoder.cinfo.output_height >= JDIMENSION(newHeight))) {
      break;
    }
  }
  const int decodedWidth = static_cast<int>(decoder.cinfo.output_width);
  const int decodedHeight = static_cast<int>(decoder.cinfo.output_height);
  std::vector<unsigned char> pixels(std::size_t(decodedWidth) * decodedHeight * 3);
  decoder.pixels = pixels.data();
  if (!guarded(decoder.failure, Decoder::decode, &decoder)) return false;

  const std::vector<unsigned char> scaled =
      scaleByArea(pixels.data(), decodedWidth, decodedHeight, width, static_cast<int>(newHeight));
  Encoder encoder;
  encoder.pixels = scaled.data();
  encoder.width = width;
  encoder.height = static_cast<int>(newHeight);
  if (!guarded(encoder.failure, Encoder::encode, &encoder)) return false;
  jpeg.assign(reinterpret_cast<const char*>(encoder.out), encoder.outSize);
  return true;
}
