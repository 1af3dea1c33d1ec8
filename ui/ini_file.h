#pragma once
// Ini files with profile semantics: a missing key reads as the caller's
// default, a key with an empty value as an empty text; section and key names
// match without regard to ASCII case; values are Big5 bytes, kept byte for
// byte. A file written in UTF-8 (valid UTF-8 with characters beyond ASCII,
// as any Linux editor writes it) is read as UTF-8 and its values come out
// in Big5 all the same; a write keeps the file in the encoding it has. Any
// other file is Big5. Every write goes to the file at once (written whole to a temporary
// file, then renamed over the old one, so a crash never leaves half a file);
// a write to a folder that cannot be written is lost without an error.
#include <string>
#include <vector>

#include "ui/types.h"

namespace ui {

// How an ini file's text is read.
enum class IniEncoding { none, ascii, utf8, big5 };
IniEncoding iniFileEncoding(const std::string& fileName);
// "UTF-8", "Big5", "ASCII" or "missing", for a log line.
const char* iniEncodingName(IniEncoding encoding);

class TIniFile : public TObject {
  UI_CLASS(TIniFile, TObject, "TCustomIniFile")
  explicit TIniFile(std::string fileName);
  const std::string& FileName() const { return fileName_; }

  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  // Decimal (or 0x / $ hexadecimal) integers; the default when the value is
  // missing or no whole number.
  int ReadInteger(const std::string& section, const std::string& key, int def) const;
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;
  double ReadFloat(const std::string& section, const std::string& key, double def) const;
  bool WriteString(const std::string& section, const std::string& key, const std::string& value);
  bool WriteInteger(const std::string& section, const std::string& key, int value);
  bool WriteBool(const std::string& section, const std::string& key, bool value);

  // Told the file, section and key of every read while set (null: none):
  // the settings reference is checked against what the programs really
  // read, so a key cannot be added without being documented.
  using ReadObserver = void (*)(const std::string& file, const std::string& section, const std::string& key);
  static void setReadObserver(ReadObserver observer);

  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;
  std::vector<std::string> ReadSection(const std::string& section) const;  // keys in file order
  std::vector<std::string> ReadSections() const;
  bool EraseSection(const std::string& section);
  bool DeleteKey(const std::string& section, const std::string& key);

 private:
  std::vector<std::string> load() const;
  bool save(const std::vector<std::string>& lines) const;
  std::string fileName_;
};

}  // namespace ui
