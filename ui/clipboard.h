#pragma once
// The clipboard that edits cut, copy and paste through: the system's under
// a windowing back end, a plain text kept in memory headless (so a test can
// put text there and paste it).
#include <string>

namespace ui {

class TClipboard {
 public:
  // Big5 text; empty when the clipboard holds none.
  std::string AsText() const;
  void setAsText(const std::string& big5);
  bool HasText() const { return !AsText().empty(); }
  void Clear() { setAsText(std::string()); }
};

TClipboard& Clipboard();

}  // namespace ui
