#include "client/layouts/layout_editing.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "client/session/session.h"
#include "common/desktop.h"
#include "common/typed_number.h"
#include "ui/dialogs.h"
#include "ui/printers.h"
#include "ui/stdctrls.h"

namespace layout_editing {

// Both read through the one reading of typed numbers; the designer names
// the box itself in its message.
int NumberReader::whole(const ui::TCustomEdit& edit, const std::string& caption, long min, long max) {
  int value = 0;
  std::string conversion;
  if (!readTypedInteger(edit.Text(), value, conversion, &edit, min, max)) {
    if (failed_.empty()) failed_ = caption;
    return 0;
  }
  return value;
}

double NumberReader::decimal(const ui::TCustomEdit& edit, const std::string& caption) {
  double value = 0;
  std::string conversion;
  if (!readTypedAmount(edit.Text(), value, conversion, &edit)) {
    if (failed_.empty()) failed_ = caption;
    return 0;
  }
  return value;
}

std::string NumberReader::message() const { return failed_ + " 必須是數字."; }

bool chooseFont(ui::TFont& font) {
  ui::TFontDialog dialog(nullptr, "FontDialog1");
  dialog.Font = font;
  if (!dialog.Execute()) return false;
  font = dialog.Font;
  return true;
}

bool choosePicture(ui::TComponent* owner, const std::string& filter, bool jpegToo, ui::TBitmap& out) {
  ui::TOpenDialog dialog(owner, "OpenPictureDialog");
  dialog.Filter = filter;
  if (!dialog.Execute()) return false;
  const std::string& name = dialog.FileName;
  std::string ending = name.size() >= 4 ? name.substr(name.size() - 4) : name;
  std::transform(ending.begin(), ending.end(), ending.begin(), [](unsigned char c) { return std::toupper(c); });
  if (ending != ".BMP" && !(jpegToo && ending == ".JPG")) return false;
  std::ifstream file(name, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ui::TBitmap picture;
  if (!file.good() && !file.eof()) return false;
  if (!ui::decodeImage(bytes, picture)) return false;
  out = std::move(picture);
  return true;
}

void storeFont(const ui::TFont& font, dbArray<signed char>& bytes, std::int32_t& color) {
  const auto record = font.logFont().toBytes();
  bytes.assign(reinterpret_cast<const signed char*>(record.data()), record.size());
  color = static_cast<std::int32_t>(font.Color);
}

namespace {
void storeFile(const std::string& file, dbArray<signed char>& bytes) {
  if (file.empty()) bytes.clear();
  else bytes.assign(reinterpret_cast<const signed char*>(file.data()), file.size());
}
}  // namespace

void storeJpeg(const ui::TBitmap& picture, dbArray<signed char>& bytes) {
  storeFile(picture.Empty() ? std::string() : ui::encodeJpeg(picture), bytes);
}

void storeBmp(const ui::TBitmap& picture, dbArray<signed char>& bytes) {
  storeFile(picture.Empty() ? std::string() : ui::encodeBmp(picture), bytes);
}

ui::TBitmap storedPicture(const dbArray<signed char>& bytes) {
  ui::TBitmap picture;
  if (bytes.length() > 0) ui::decodeImage({reinterpret_cast<const char*>(bytes.base()), bytes.length()}, picture);
  return picture;
}

std::string decimalText(double value) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << value;
  return out.str();
}

void zoomIn(ui::TPrintPreview& preview, int most) {
  preview.Zoom = std::min(most, preview.Zoom + preview.ZoomStep);
  preview.Invalidate();
}

void zoomOut(ui::TPrintPreview& preview) {
  if (preview.Zoom <= preview.ZoomStep) return;
  preview.Zoom -= preview.ZoomStep;
  preview.Invalidate();
}

void openHelp(const std::string& page) { openDocumentIfExists(clientStartDirectory + page); }

}  // namespace layout_editing
