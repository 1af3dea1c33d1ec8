// The shop's settings: tables of one record (SystemOption with the shop's
// picture, MenuOption, PriceCode, BarcodeSetup) and the floors of the floor
// plan, found by position rather than by object id.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/cursor.h"
#include "engine/database.h"
#include "schema/floor_plan.h"
#include "schema/label_layout.h"
#include "schema/menu_option.h"
#include "schema/photo.h"
#include "schema/promotion.h"
#include "schema/system_option.h"
#include "server/protocol/commands/staff_commands.h"
#include "server/protocol/commands/staff_support.h"
#include "link/message/message.h"
#include "server/protocol/record_commands.h"
#include "server/protocol/rights.h"
#include "link/records/catalogue_orders.h"
#include "link/records/sales_orders.h"
#include "link/records/setup_orders.h"
#include "server/protocol/server_files.h"
#include "server/protocol/session.h"

using staff_support::firstRecord;
using staff_support::keepSession;

namespace {

// ---- the shop's picture -------------------------------------------------------------------

std::string pictureFolder(const WWWconnection& con) { return fileInFolder(workingFolder(con), "photo"); }

std::string picturePath(const WWWconnection& con, oid_t options) {
  return fileInFolder(pictureFolder(con), std::to_string(options) + ".jpg");
}

// The photo block: int32 size and the bytes, or int32 0 without a picture.
void putPicture(WWWconnection& con, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  putValue(con, static_cast<std::int32_t>(bytes.size()));
  if (!bytes.empty()) putBytes(con, bytes.data(), bytes.size());
}

// Whether the bytes are a whole JPEG picture of a size we accept (decoded,
// not guessed from a header).
bool isJpegPicture(const std::string& bytes) {
  std::string probe = bytes;
  return resizeJpegToWidth(1, probe);
}

// Replaces the picture file in one step: written beside it, then renamed
// over it, so a reader sees the old picture or the new one, never half.
void replacePicture(const WWWconnection& con, const std::string& path, const std::string& bytes) {
  ::mkdir(pictureFolder(con).c_str(), 0755);
  FileReplacement(path, bytes).install();
}

// ---- SELECT ------------------------------------------------------------------------------

std::int32_t selectBarcodeSetup(WWWconnection& con, std::int32_t) {
  dbCursor<BarcodeSetup> setups;
  const BarcodeSetup* setup = firstRecord(setups);
  if (setup == nullptr) {
    putValue(con, STATUS_REFUSED);
    return keepSession;
  }
  putValue(con, STATUS_DONE);
  writeRecord(*setup, con);
  return keepSession;
}

// PriceCode, MenuOption: an empty table gets no reply at all.
template <class T>
std::int32_t selectSetting(WWWconnection& con, std::int32_t) {
  dbCursor<T> settings;
  if (const T* setting = firstRecord(settings)) {
    putValue(con, STATUS_DONE);
    writeRecord(*setting, con);
  }
  return keepSession;
}

std::int32_t selectSystemOption(WWWconnection& con, std::int32_t) {
  std::string path;
  {
    dbCursor<SystemOption> options;
    const SystemOption* option = firstRecord(options);
    if (option == nullptr) return keepSession;
    putValue(con, STATUS_DONE);
    writeRecord(*option, con);
    path = picturePath(con, options.currentId());
  }
  // The file is read without holding the database.
  serverDatabase(con).commit();
  putPicture(con, path);
  return keepSession;
}

// ---- UPDATE ------------------------------------------------------------------------------

// Whether the typed text is the service password, in a time that does not
// tell how much of it matched. An empty setting lets no change through.
bool isServicePassword(std::string_view typed, std::string_view password) {
  if (password.empty()) return false;
  unsigned char differ = typed.size() == password.size() ? 0 : 1;
  for (std::size_t i = 0; i < password.size(); ++i) {
    const char c = i < typed.size() ? typed[i] : '\0';
    differ |= static_cast<unsigned char>(c ^ password[i]);
  }
  return differ == 0;
}

std::string upperAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// The options record (service account fields sent as "" keep their stored
// values), then the picture: flag 0 leaves it, a size above 0 replaces it
// with the bytes sent (when they are a JPEG picture), 0 or below deletes it.
// A request that changes the SMS account (its id or password) must end
// with the service password the user typed when the form asked for it
// (compared in capitals with the server's `smsServicePassword`); without
// it, or with a wrong one, nothing is stored and the answer is -2 and
// "沒有這功能權限.".
std::int32_t updateSystemOption(WWWconnection& con, std::int32_t) {
  markRequestConfidential(con);
  std::string path;
  {
    dbCursor<SystemOption> options(dbCursorForUpdate);
    SystemOption* option = firstRecord(options);
    if (option == nullptr) return keepSession;
    const std::string storedId = option->id, storedPassword = option->password;
    readRecord(*option, con);
    const bool secretChanged = storedId != option->id || storedPassword != option->password;

    // The picture part, read whole before anything is stored.
    const bool pictureSent = getValue<std::uint8_t>(con) != 0;
    std::int32_t size = 0;
    std::string bytes;
    if (pictureSent) {
      size = getValue<std::int32_t>(con);
      if (size > 0) {
        if (static_cast<std::size_t>(size) > bytesLeft(con)) throw LinkError();
        bytes.assign(static_cast<std::size_t>(size), '\0');
        getBytes(con, bytes.data(), bytes.size());
      }
    }
    if (secretChanged) {
      const char* proof = bytesLeft(con) > 0 ? getString(con) : "";
      if (!isServicePassword(upperAscii(proof), upperAscii(serviceSecretPassword()))) {
        serverDatabase(con).rollback();
        putValue(con, STATUS_REFUSED);
        putString(con, noPermissionText);
        return keepSession;
      }
    }
    putValue(con, STATUS_DONE);
    options.update();
    path = picturePath(con, options.currentId());
    serverDatabase(con).commit();
    if (!pictureSent) return keepSession;
    if (size <= 0) {
      std::remove(path.c_str());
      return keepSession;
    }
    // Anything but a picture leaves the stored one as it was.
    if (isJpegPicture(bytes)) replacePicture(con, path, bytes);
  }
  return keepSession;
}

// MenuOption, PriceCode: an empty table gets no reply at all.
template <class T>
std::int32_t updateSetting(WWWconnection& con, std::int32_t) {
  dbCursor<T> settings(dbCursorForUpdate);
  T* setting = firstRecord(settings);
  if (setting == nullptr) return keepSession;
  putValue(con, STATUS_DONE);
  readRecord(*setting, con);
  settings.update();
  return keepSession;
}

std::int32_t updateBarcodeSetup(WWWconnection& con, std::int32_t) {
  dbCursor<BarcodeSetup> setups(dbCursorForUpdate);
  BarcodeSetup* setup = firstRecord(setups);
  if (setup == nullptr) {
    putValue(con, STATUS_REFUSED);
    return 0;
  }
  readRecord(*setup, con);
  setups.update();
  putValue(con, STATUS_DONE);
  return keepSession;
}

// Floor n is the n-th FloorSize record, counted from 1.
std::int32_t updateFloorSize(WWWconnection& con, std::int32_t floor) {
  dbCursor<FloorSize> floors(dbCursorForUpdate);
  const std::uint32_t count = floors.selectAll();
  if (floor < 1 || static_cast<std::uint32_t>(floor) > count) {
    putValue(con, STATUS_REFUSED);
    return keepSession;
  }
  FloorSize* size = floors.current();
  for (std::int32_t n = 1; n < floor; n++) size = floors.next();
  readRecord(*size, con);
  floors.update();
  putValue(con, STATUS_DONE);
  return keepSession;
}

}  // namespace

void registerSettingsEntries() {
  registerSelect("BarcodeSetup", selectBarcodeSetup);
  registerSelect("PriceCode", selectSetting<PriceCode>);
  registerSelect("MenuOption", selectSetting<MenuOption>);
  registerSelect("SystemOption", selectSystemOption);

  registerUpdate("SystemOption", updateSystemOption);
  registerUpdate("MenuOption", updateSetting<MenuOption>);
  registerUpdate("PriceCode", updateSetting<PriceCode>);
  registerUpdate("BarcodeSetup", updateBarcodeSetup);
  registerUpdate("FloorSize", updateFloorSize);
}
