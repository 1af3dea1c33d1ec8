/*
 * Checks drawing to the pixel without a screen: a control is painted into a list of CanvasOp
 * records, and the tests compare their rectangles, text positions, colours and fonts with
 * worked-out numbers. Text is measured by fixed metrics, half the font height for each byte (11
 * gives 5, 16 gives 8), so a double-byte character is twice as wide as a letter. The other tests
 * pin the conversions of colours, stored font records and image files.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ui/testing/ui_test.h"
#include "ui/tests/sample_form.h"

namespace {

using namespace ui;
using sample::TSampleForm;

class DrawingTest : public ui::testing::HeadlessTest {};

TEST_F(DrawingTest, OwnerDrawnCellsAreRecordedAtFixedMetrics) {
  TSampleForm form(nullptr);
  form.Show();
  std::vector<CanvasOp> fills, texts;
  for (auto& op : headless::paint(form.grid)) {
    if (op.kind == CanvasOpKind::FillRect && op.brushColor == sample::kRowColor) fills.push_back(op);
    if (op.kind == CanvasOpKind::TextOut) texts.push_back(op);
  }
  // Three data rows of four cells; rows are 24 high with 1-pixel lines,
  // columns 1, 120, 80 and 80 wide.
  ASSERT_EQ(fills.size(), 12u);
  EXPECT_EQ(fills[0].rect, (TRect{0, 25, 1, 49}));
  EXPECT_EQ(fills[1].rect, (TRect{2, 25, 122, 49}));
  // Ops come row by row, so index 7 is the last cell of the second data row. Its left edge is 204
  // because the columns span 0..1, 2..122, 123..203 and 204..284; its top is 25 + 24 + 1 = 50.
  EXPECT_EQ(fills[7].rect, (TRect{204, 50, 284, 74}));
  // The header row adds four texts but no fill in the row colour, hence 16 against 12. Index 5 is
  // column 1 of the first data row.
  ASSERT_EQ(texts.size(), 16u);
  // The default font is 11 pixels high: the text sits (24 - 11) / 2 down.
  const CanvasOp& coffee = texts[5];
  EXPECT_EQ(coffee.text, "咖啡");
  EXPECT_EQ(coffee.x, 3);
  EXPECT_EQ(coffee.y, 31);
  EXPECT_EQ(coffee.rect, (TRect{3, 31, 23, 42}));  // 4 bytes of 5 pixels
  EXPECT_EQ(coffee.font.Color, clBlack);
}

TEST_F(DrawingTest, ColoursResolveToRgb) {
  struct Case {
    TColor color;
    Rgb rgb;
  };
  // Red sits in the low byte of a TColor: 16761478 is 0xFFC286, so red is 0x86 and blue 0xFF. A
  // value with the top bit set names a system colour by index instead.
  const Case cases[] = {
      {16761478, {0x86, 0xC2, 0xFF}},
      {static_cast<TColor>(0x8000000F), {0xF0, 0xF0, 0xF0}},  // button face
      {clHighlight, {0x00, 0x78, 0xD7}},
      {clWindowText, {0, 0, 0}},
      {clRed, {0xFF, 0, 0}},
      {15790320, {0xF0, 0xF0, 0xF0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.color);
    EXPECT_EQ(toRgb(c.color), c.rgb);
  }
}

TEST_F(DrawingTest, StoredFontRecordGivesFaceHeightAndWeight) {
  std::string face = "新細明體";
  std::uint8_t bytes[60] = {};
  bytes[0] = 0xF0, bytes[1] = 0xFF, bytes[2] = 0xFF, bytes[3] = 0xFF;  // height -16
  bytes[16] = 0xBC, bytes[17] = 0x02;                                  // weight 700
  bytes[23] = 136;                                                     // Big5 character set
  // The face name takes the last 32 of the 60 bytes, which is why a 59-byte record is refused
  // below.
  std::copy(face.begin(), face.end(), bytes + 28);

  auto lf = LogFont::fromBytes(bytes, sizeof bytes);
  ASSERT_TRUE(lf.has_value());
  EXPECT_EQ(lf->faceName, face);
  EXPECT_EQ(lf->height, -16);
  EXPECT_EQ(lf->weight, 700);
  TFont font;
  font.assign(*lf);
  EXPECT_EQ(font.Name, face);
  // A negative height counts pixels: 16 * 72 / 96 gives 12 points.
  EXPECT_EQ(font.Size(), 12);
  EXPECT_TRUE(font.bold());
  auto back = font.logFont().toBytes();
  // The trip through TFont must keep the whole record, the character set byte included.
  EXPECT_TRUE(std::equal(back.begin(), back.end(), bytes));
  EXPECT_FALSE(LogFont::fromBytes(bytes, 59).has_value());

  // A face longer than the record keeps whole characters only.
  LogFont longFace;
  // 30 + 2 bytes leave no room for the closing zero in 32, and a cut at 31 would keep half a
  // character.
  longFace.faceName = std::string(30, 'a') + "中";
  auto stored = longFace.toBytes();
  EXPECT_EQ(LogFont::fromBytes(stored.data(), stored.size())->faceName, std::string(30, 'a'));
}

TEST_F(DrawingTest, MemoWrapsAtItsWidthInTheFixedMetrics) {
  TForm form(nullptr);
  TMemo memo(&form, "Memo1");
  memo.Font.Height = -16;  // 8 pixels a byte
  memo.Width = 48 + 2 * TMemo::kTextMargin;
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  // 48 pixels hold 6 bytes. A break goes after a space if there is one, else between whole
  // characters, and a line end in the text is dropped from the result.
  const Case cases[] = {
      {"ab cd ef", {"ab cd ", "ef"}},
      {"中文字體", {"中文字", "體"}},
      {"abcdefgh", {"abcdef", "gh"}},
      {"a\r\nb", {"a", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    memo.setText(c.text);
    EXPECT_EQ(memo.Lines(), c.lines);
  }
  EXPECT_EQ(form.Canvas.TextWidth("中文"), 20);  // default font: 5 pixels a byte
}

TEST_F(DrawingTest, PicturesRoundTripThroughJpegAndBmp) {
  TBitmap bmp;
  bmp.setSize(3, 2);
  bmp.setPixel(0, 0, 0xFFFF0000u);
  bmp.setPixel(2, 1, 0xFF0000FFu);
  TBitmap fromBmp;
  ASSERT_TRUE(decodeImage(encodeBmp(bmp), fromBmp));
  EXPECT_EQ(fromBmp.pixels(), bmp.pixels());
  TBitmap fromJpeg;
  ASSERT_TRUE(decodeImage(encodeJpeg(bmp, 90), fromJpeg));
  // JPEG is lossy, so only the size is compared, not the pixels as for BMP.
  EXPECT_EQ(fromJpeg.Width(), 3);
  EXPECT_EQ(fromJpeg.Height(), 2);
  // Both inputs open with a real signature, so the decoder has to fail on what follows it.
  EXPECT_FALSE(decodeImage("\xFF\xD8not a picture", fromJpeg));
  EXPECT_FALSE(decodeImage("BMxx", fromJpeg));
  EXPECT_EQ(fromJpeg.Width(), 3);  // a failed decode leaves the picture alone

  TForm form(nullptr);
  TImage photo(&form, "photo");
  photo.setBounds(0, 0, 60, 30);
  photo.Picture.Bitmap = bmp;
  photo.Stretch = true;
  photo.Proportional = true;
  photo.Center = true;
  // The scale is the smaller of 60 / 3 and 30 / 2, so 15: the picture becomes 45 by 30 and starts
  // at (60 - 45) / 2 = 7.
  EXPECT_EQ(photo.pictureRect(), (TRect{7, 0, 52, 30}));
}

}  // namespace
