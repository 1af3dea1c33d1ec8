#include "client/layouts/layout_editing.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "client/shell/session.h"
#include "common/desktop.h"
#include "ui/dialogs.h"
#include "ui/stdctrls.h"

namespace layout_editing {

namespace {

std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

int NumberReader::whole(const ui::TCustomEdit& edit, const std::string& caption, long min, long max) {
  const std::string text = trimmed(edit.Text());
  long value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max) {
    if (failed_.empty()) failed_ = caption;
    return 0;
  }
  return static_cast<int>(value);
}

double NumberReader::decimal(const ui::TCustomEdit& edit, const std::string& caption) {
  const std::string text = trimmed(edit.Text());
  double value = 0;
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  in >> value;
  if (text.empty() || !in || !in.eof() || !std::isfinite(value)) {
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

void openHelp(const std::string& page) { openDocumentIfExists(clientStartDirectory + page); }

}  // namespace layout_editing
