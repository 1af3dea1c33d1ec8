#pragma once
// Picture scanners, through the system's scanner access library (SANE).
// The picture dialog uses one for each scan or scanner choice and lets
// nothing stay open between them: load, list or acquire, unload.
//
// A scan becomes a bitmap only within the picture pixel cap: a device that
// announces (or delivers) a larger picture gives nothing.
#include <string>
#include <vector>

namespace ui {
class TBitmap;
}

struct ScannerDevice {
  std::string name;  // what the library opens it by
  std::string vendor, model, type;
};

class ImageScanner {
 public:
  ImageScanner() = default;
  ~ImageScanner() { unload(); }
  ImageScanner(const ImageScanner&) = delete;
  ImageScanner& operator=(const ImageScanner&) = delete;

  // Starts the library; false when it cannot be used.
  bool load();
  void unload();
  bool loaded() const { return loaded_; }
  // The devices the library finds now (local ones only).
  std::vector<ScannerDevice> devices();
  // One picture from the device into `out` (left as it was on failure:
  // no such device, cancelled at the device, a fault, beyond the cap).
  bool acquire(const std::string& device, ui::TBitmap& out);

 private:
  bool loaded_ = false;
};
