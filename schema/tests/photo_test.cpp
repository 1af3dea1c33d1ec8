// Small copies of product photos: sizes, area averaging, and pictures that
// are refused without harm.
#include "schema/photo.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

// mgr has to stay the first member: libjpeg hands back a pointer to it, and testJpegExit() casts
// that pointer to the whole struct to reach jump.
struct TestJpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, and its default ends the process. Jumping back
// to the setjmp() in encode() or decode() turns a bad picture into an ordinary result.
[[noreturn]] void testJpegExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<TestJpegError*>(cinfo->err)->jump, 1); }

// A JPEG picture of w x h pixels, 3 (colour), 1 (grey) or 4 (CMYK) components,
// each sample paint(x, y, component).
template <class Paint>
std::string encode(int w, int h, int components, Paint paint) {
  // Samples lie row by row with the components side by side, at (y * w + x) * components + c. The
  // cast comes first so that the product is computed in size_t, not int.
  std::vector<unsigned char> pixels(std::size_t(w) * h * components);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      for (int c = 0; c < components; c++) pixels[(std::size_t(y) * w + x) * components + c] = paint(x, y, c);
    }
  }
  jpeg_compress_struct cinfo;
  TestJpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  // Set after jpeg_std_error(), which fills in every handler and would overwrite this one.
  err.mgr.error_exit = testJpegExit;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    ADD_FAILURE() << "test picture not encoded";
    return {};
  }
  jpeg_create_compress(&cinfo);
  // With out null, libjpeg allocates the buffer itself and the caller has to free it, on the error
  // path too.
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = components;
  cinfo.in_color_space = components == 3 ? JCS_RGB : components == 1 ? JCS_GRAYSCALE : JCS_CMYK;
  // Derives its settings from in_color_space, so that must be set before; the quality comes after,
  // because the defaults would replace it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = pixels.data() + std::size_t(cinfo.next_scanline) * w * components;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  // Pointer and size are final only after jpeg_finish_compress(), and the bytes are copied before
  // the buffer is freed.
  std::string bytes(reinterpret_cast<const char*>(out), size);
  jpeg_destroy_compress(&cinfo);
  std::free(out);
  return bytes;
}

std::string plain(int w, int h) {
  return encode(w, h, 3, [](int x, int y, int c) { return static_cast<unsigned char>((x + y * 3 + c * 50) & 0xFF); });
}

// ok turns true only once the last row has been read, so a picture that breaks off halfway does
// not count as decoded. at() does not check its arguments against the size.
struct Decoded {
  bool ok = false;
  int width = 0;
  int height = 0;
  int components = 0;
  std::vector<unsigned char> pixels;
  int at(int x, int y, int c) const { return pixels[(std::size_t(y) * width + x) * components + c]; }
};

Decoded decode(const std::string& bytes) {
  Decoded d;
  jpeg_decompress_struct cinfo;
  TestJpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = testJpegExit;
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    d.ok = false;
    return d;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  // The output size is settled by jpeg_start_decompress(), so it is read after that call and
  // before the buffer is sized.
  d.width = static_cast<int>(cinfo.output_width);
  d.height = static_cast<int>(cinfo.output_height);
  d.components = cinfo.output_components;
  d.pixels.resize(std::size_t(d.width) * d.height * d.components);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = d.pixels.data() + std::size_t(cinfo.output_scanline) * d.width * d.components;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  d.ok = true;
  return d;
}

// The picture with the size in its frame header replaced.
std::string withFrameSize(std::string bytes, int w, int h) {
  // FF C0 marks a baseline frame header. Two length bytes and one precision byte follow, then
  // height and width, high byte first, which puts them at i + 5 to i + 8. For a width of 1000 the
  // bytes are 03 E8. The picture data stays as it was, so only the stated size is wrong.
  for (std::size_t i = 0; i + 8 < bytes.size(); i++) {
    if (static_cast<unsigned char>(bytes[i]) == 0xFF && static_cast<unsigned char>(bytes[i + 1]) == 0xC0) {
      bytes[i + 5] = static_cast<char>(h >> 8);
      bytes[i + 6] = static_cast<char>(h & 0xFF);
      bytes[i + 7] = static_cast<char>(w >> 8);
      bytes[i + 8] = static_cast<char>(w & 0xFF);
      return bytes;
    }
  }
  ADD_FAILURE() << "no frame header";
  return bytes;
}

TEST(Photo, SmallCopyHasTheWidthAndTheRoundedProportionalHeight) {
  struct Case {
    int width, height, to, expectWidth, expectHeight;
  };
  const Case cases[] = {
      {1000, 750, 144, 144, 108},
      {1000, 755, 144, 144, 109},  // 108.72
      {100, 50, 144, 144, 72},     // enlarged
      {3000, 2000, 144, 144, 96},  // decoded at a fraction of its size first
      {999, 1, 144, 144, 1},       // never less than a row
      {37, 91, 10, 10, 25},        // 24.59
  };
  for (const Case& c : cases) {
    std::string bytes = plain(c.width, c.height);
    // The routine replaces the bytes in place, so what is decoded next is the copy.
    ASSERT_TRUE(resizeJpegToWidth(c.to, bytes)) << c.width << "x" << c.height;
    const Decoded d = decode(bytes);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, c.expectWidth) << c.width << "x" << c.height;
    EXPECT_EQ(d.height, c.expectHeight) << c.width << "x" << c.height;
    EXPECT_EQ(d.components, 3);
  }
  std::string grey = encode(400, 300, 1, [](int, int, int) { return static_cast<unsigned char>(90); });
  ASSERT_TRUE(resizeJpegToWidth(productThumbnailWidth, grey));
  const Decoded g = decode(grey);
  // A grey picture goes in with one component and its copy comes out with three. The height is 300
  // * 144 / 400 = 108.
  EXPECT_EQ(g.components, 3);
  EXPECT_EQ(g.height, 108);
  EXPECT_NEAR(g.at(70, 50, 0), 90, 4);
}

TEST(Photo, EachPixelIsTheAverageOfTheAreaItCovers) {
  // One-pixel black and white squares average to grey (a picture small
  // enough to be scaled from its full size); the red left half and the
  // blue right half keep their colours.
  std::string checks = encode(280, 210, 3, [](int x, int y, int) {
    return static_cast<unsigned char>((x + y) % 2 != 0 ? 255 : 0);
  });
  std::string halves = encode(1000, 750, 3, [](int x, int, int c) {
    const bool left = x < 500;
    return static_cast<unsigned char>((left && c == 0) || (!left && c == 2) ? 255 : 0);
  });
  ASSERT_TRUE(resizeJpegToWidth(144, checks));
  ASSERT_TRUE(resizeJpegToWidth(144, halves));
  const Decoded grey = decode(checks);
  const Decoded split = decode(halves);
  for (int y = 8; y < 100; y += 30) {
    for (int x = 8; x < 136; x += 32) {
      for (int c = 0; c < 3; c++) EXPECT_NEAR(grey.at(x, y, c), 128, 24) << x << "," << y;
    }
    // The colours meet at column 72 of the copy; columns 10 and 133 lie well away from the blurred
    // edge.
    EXPECT_GT(split.at(10, y, 0), 220);
    EXPECT_LT(split.at(10, y, 2), 35);
    EXPECT_LT(split.at(133, y, 0), 35);
    EXPECT_GT(split.at(133, y, 2), 220);
  }
}

TEST(Photo, PicturesThatCannotBeReadAreRefusedAndLeftAsTheyCame) {
  const std::string whole = plain(1000, 750);
  struct Case {
    const char* what;
    std::string bytes;
    int width;
  };
  // Three grounds for refusal: bytes that are damaged or no JPEG, a colour space that is not
  // supported, and a requested width that is zero, negative or too large. The last group uses the
  // intact picture, so only the width can be the cause.
  const Case cases[] = {
      {"cut in half", whole.substr(0, whole.size() / 2), 144},
      {"cut after the headers", whole.substr(0, 700), 144},
      {"cut before the frame", whole.substr(0, 20), 144},
      {"no width", withFrameSize(whole, 0, 750), 144},
      {"no height", withFrameSize(whole, 1000, 0), 144},
      {"absurd size", withFrameSize(whole, 60000, 60000), 144},
      {"not a picture", std::string("GIF89a and then some bytes"), 144},
      {"print colours", encode(64, 48, 4, [](int, int, int) { return static_cast<unsigned char>(100); }), 144},
      {"empty", std::string(), 144},
      {"no width asked", whole, 0},
      {"negative width asked", whole, -144},
      {"a copy too large to make", whole, 100000},
  };
  for (const Case& c : cases) {
    std::string bytes = c.bytes;
    EXPECT_FALSE(resizeJpegToWidth(c.width, bytes)) << c.what;
    // A failed call must not have written to its argument, even when decoding had already begun,
    // as with the picture cut in half.
    EXPECT_EQ(bytes, c.bytes) << c.what;
  }
  // And the routine still works afterwards.
  std::string again = whole;
  EXPECT_TRUE(resizeJpegToWidth(144, again));
}

}  // namespace
