#pragma once
// What the layout designers share: numbers read back from their edits with
// a message naming the box that holds no number, the font and picture
// buttons, the stored forms of fonts and pictures, and the help pages.
#include <cstdint>
#include <string>

#include "engine/array.h"
#include "ui/graphics.h"

namespace ui {
class TComponent;
class TCustomEdit;
}  // namespace ui

namespace layout_editing {

// Reads the numbers of a designer's edits. The first edit that holds no
// number (or one outside its field's range) is remembered with its caption;
// the caller stores nothing then and shows `message()`.
class NumberReader {
 public:
  // A whole number in [min, max].
  int whole(const ui::TCustomEdit& edit, const std::string& caption, long min = -32768, long max = 32767);
  // A decimal number.
  double decimal(const ui::TCustomEdit& edit, const std::string& caption);
  bool ok() const { return failed_.empty(); }
  // "<caption> 必須是數字." for the first edit that failed.
  std::string message() const;

 private:
  std::string failed_;
};

// The font dialog on a block's font; OK copies the chosen font and colour.
// Answers whether OK was pressed.
bool chooseFont(ui::TFont& font);

// The picture file dialog with `filter`; the last four characters of the
// chosen name, upper-cased, decide: ".BMP" loads a bitmap, ".JPG" (when
// `jpegToo`) decodes a JPEG. Any other ending, a file that is no picture or
// Cancel leaves `out` unchanged and answers false.
bool choosePicture(ui::TComponent* owner, const std::string& filter, bool jpegToo, ui::TBitmap& out);
inline constexpr const char* jpegOrBitmapFilter = "JPeg Image (*.jpg)|*.jpg|Bitmap (*.bmp)|*.bmp";
inline constexpr const char* bitmapFilter = "Bitmap (*.bmp)|*.bmp";

// A font as its stored 60-byte record, and the colour kept beside it.
void storeFont(const ui::TFont& font, dbArray<signed char>& bytes, std::int32_t& color);
// A picture as a whole JPEG file (the image library's default quality) or a
// BMP file; no picture stores an empty array.
void storeJpeg(const ui::TBitmap& picture, dbArray<signed char>& bytes);
void storeBmp(const ui::TBitmap& picture, dbArray<signed char>& bytes);
// A stored picture file decoded; an empty or undecodable array gives no
// picture.
ui::TBitmap storedPicture(const dbArray<signed char>& bytes);

// Opens a help page below the client's start folder ("/help/pos.htm"),
// only when the file is there.
void openHelp(const std::string& page);

}  // namespace layout_editing
