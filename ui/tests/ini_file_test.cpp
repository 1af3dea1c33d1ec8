/*
 * Pins how TIniFile reads and writes profile files, using real files in a temporary folder for
 * each test. Files are laid down and read back as raw bytes, so line ends, blank lines and
 * encoding are checked exactly and not just the values. Callers pass and get Big5 text whatever
 * the encoding of the file, which is detected from its bytes and kept on a write. A read that
 * finds nothing gives the caller's default.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/big5.h"
#include "testing/temp_dir.h"
#include "ui/ini_file.h"

namespace {

using ui::TIniFile;

// Binary mode here and in writeAll keeps \r\n and the Big5 bytes as they are on every platform.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

TEST(IniFile, ReadsWithProfileSemantics) {
  testing_support::TempDir dir;
  std::string path = dir.file("YesNoForm.ini");
  writeAll(path,
           "[YesNoForm]\r\nCaption=信息\r\nmsg=\r\n; a note\r\nmsg_Size= 12 \r\nquoted=\"離開 \"\r\n"
           "\xA4\x62=trail byte\r\n[STRING]\r\nExit=退出\r\n");
  // The key A4 62 differs from 丁 (A4 42) only in its trail byte, where 0x62 and 0x42 are ASCII b
  // and B. Folding case byte by byte would wrongly match the two.
  TIniFile ini(path);
  struct Case {
    const char* section;
    const char* key;
    std::string expected;
  };
  const Case cases[] = {
      {"YesNoForm", "Caption", "信息"},         // Big5 byte for byte
      {"yesnoform", "CAPTION", "信息"},         // names ignore ASCII case
      {"YesNoForm", "msg", ""},                 // an empty value is empty
      {"YesNoForm", "NoButton", "default"},     // a missing key is the default
      {"Other", "Caption", "default"},          // so is a missing section
      {"YesNoForm", "quoted", "離開 "},
      {"YesNoForm", "丁", "default"},           // double-byte names match exactly
      {"STRING", "Exit", "退出"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ini.ReadString(c.section, c.key, "default"), c.expected);
  }
  // The blanks around 12 are ignored. Text that is no number, and an empty value, give the default
  // 9 in the next two checks.
  EXPECT_EQ(ini.ReadInteger("YesNoForm", "msg_Size", 9), 12);
  EXPECT_EQ(ini.ReadInteger("YesNoForm", "Caption", 9), 9);
  EXPECT_EQ(ini.ReadInteger("YesNoForm", "msg", 9), 9);
  // Caption, msg, msg_Size, quoted and the double-byte key; the note line is not a key.
  EXPECT_EQ(ini.ReadSection("YesNoForm").size(), 5u);
}

TEST(IniFile, WritesKeepTheRestOfTheFile) {
  testing_support::TempDir dir;
  std::string path = dir.file("lang.ini");
  writeAll(path, "[Form]\r\nCaption=old\r\n\r\n[STRING]\r\nExit=退出\r\n");
  TIniFile ini(path);
  // The key is found without regard to case, and the file keeps its own spelling, Caption.
  EXPECT_TRUE(ini.WriteString("Form", "caption", "銷售單"));
  // New keys go after the last key of their section, before the blank line that parts it from the
  // next one. An empty value is still written, as title=.
  EXPECT_TRUE(ini.WriteString("Form", "title", ""));
  EXPECT_TRUE(ini.WriteInteger("Form", "title_Size", 0));
  // The trail byte of each of these characters in Big5 is 0x5C, the backslash, so the value shows
  // that nothing treats it as an escape.
  EXPECT_TRUE(ini.WriteString("New", "a", "許功蓋"));
  EXPECT_EQ(readAll(path),
            "[Form]\r\nCaption=銷售單\r\ntitle=\r\ntitle_Size=0\r\n\r\n[STRING]\r\nExit=退出\r\n\r\n[New]\r\na=許功蓋\r\n");
  EXPECT_EQ(ini.ReadString("New", "a", ""), "許功蓋");

  // A file that does not exist yet is made; a folder that cannot be written
  // loses the write and every read gives its default.
  TIniFile fresh(dir.file("fresh.ini"));
  EXPECT_TRUE(fresh.WriteString("S", "k", "v"));
  EXPECT_EQ(readAll(dir.file("fresh.ini")), "[S]\r\nk=v\r\n");
  TIniFile lost(dir.file("no/such/folder/x.ini"));
  EXPECT_FALSE(lost.WriteString("S", "k", "v"));
  // The refused value is not held in memory either: the read gives the default, not v.
  EXPECT_EQ(lost.ReadString("S", "k", "designed"), "designed");
}

TEST(IniFile, AFileWrittenInUtf8IsReadAsUtf8AndStaysUtf8) {
  testing_support::TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    ui::IniEncoding encoding;
  };
  const std::string big5 = "[Server]\r\nshopName=美味小館\r\n";
  // The same text is stored in each encoding. The byte order mark stands before [Server], so it
  // must be skipped or the section would not be found.
  const Case cases[] = {
      {"utf8.ini", platform::big5ToUtf8(big5), ui::IniEncoding::utf8},
      {"bom.ini", "\xEF\xBB\xBF" + platform::big5ToUtf8(big5), ui::IniEncoding::utf8},
      {"big5.ini", big5, ui::IniEncoding::big5},
      {"ascii.ini", "[Server]\r\nshopName=Tessaly\r\n", ui::IniEncoding::ascii},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file(c.name);
    writeAll(path, c.bytes);
    EXPECT_EQ(ui::iniFileEncoding(path), c.encoding) << c.name;
    TIniFile ini(path);
    const std::string expected = c.encoding == ui::IniEncoding::ascii ? "Tessaly" : "美味小館";
    EXPECT_EQ(ini.ReadString("Server", "shopName", ""), expected) << c.name;
    // A write keeps the file in its encoding.
    ASSERT_TRUE(ini.WriteString("Server", "title", "分店")) << c.name;
    EXPECT_EQ(ini.ReadString("Server", "title", ""), "分店") << c.name;
    // An ASCII file has no encoding to keep, so its first double-byte value turns it into Big5.
    EXPECT_EQ(ui::iniFileEncoding(path), c.encoding == ui::IniEncoding::ascii ? ui::IniEncoding::big5 : c.encoding)
        << c.name;
  }
  // Big5 whose bytes happen to be valid UTF-8 is rare; cut UTF-8 is Big5.
  const std::string cut = dir.file("cut.ini");
  // Two of the three UTF-8 bytes of the character leave an incomplete sequence before the line
  // end, so the file fails as UTF-8.
  writeAll(cut, "[S]\r\nk=" + platform::big5ToUtf8("店").substr(0, 2) + "\r\n");
  EXPECT_EQ(ui::iniFileEncoding(cut), ui::IniEncoding::big5);
  EXPECT_EQ(ui::iniFileEncoding(dir.file("none.ini")), ui::IniEncoding::none);
  EXPECT_STREQ(ui::iniEncodingName(ui::IniEncoding::utf8), "UTF-8");
}

}  // namespace
