// The shop's settings records and floors, and the shop's picture, through a
// real server and a raw client.
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "server/protocol/commands/tests/link_fixture.h"

namespace staff_testing {
namespace {

// A small grey JPEG picture.
std::string jpegPicture() {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  // The error handler has to be in place before jpeg_create_compress, which already reports its
  // failures through it. The standard handler ends the process on a fatal error, so no return
  // value is checked below.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With a null buffer and size 0 the library allocates the output itself and grows it as needed.
  // The pointer and the size are final only after jpeg_finish_compress.
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = 8;
  cinfo.image_height = 8;
  cinfo.input_components = 1;
  cinfo.in_color_space = JCS_GRAYSCALE;
  // The defaults depend on in_color_space, so the input fields must be filled in before this call.
  jpeg_set_defaults(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  unsigned char row[8] = {0, 32, 64, 96, 128, 160, 192, 224};
  for (int y = 0; y < 8; y++) {
    // The library takes an array of row pointers, here an array of one. The same ramp from 0 to
    // 224 is written for each of the 8 rows.
    JSAMPROW r = row;
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  // The bytes are copied while the buffer still exists. Destroying the compressor does not release
  // a memory destination's buffer, hence the separate free.
  std::string bytes(reinterpret_cast<const char*>(out), size);
  jpeg_destroy_compress(&cinfo);
  std::free(out);
  return bytes;
}

// A file that cannot be opened reads as "(none)", so a table can expect a deleted picture just as
// it expects bytes. An empty file would give "" instead.
std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "(none)";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using SettingsCommands = LinkFixture;

// On empty tables a BarcodeSetup select is refused with a reply, while the six requests below get
// none. The known refusal therefore serves as a marker: had a silent request been answered, its
// reply would arrive in the marker's place.
TEST_F(SettingsCommands, EmptySettingTablesGetNoReplyAndTheSessionGoesOn) {
  const std::string barcodeRefused = ask(selectRequest("BarcodeSetup", 0));
  ASSERT_EQ(barcodeRefused, status(STATUS_REFUSED));
  const std::string silent[] = {
      selectRequest("PriceCode", 0),
      selectRequest("MenuOption", 0),
      selectRequest("SystemOption", 0),
      updateRequest("PriceCode", 0, wire(PriceCode{})),
      updateRequest("MenuOption", 0, wire(MenuOption{})),
      updateRequest("SystemOption", 0, wire(SystemOption{}) + '\0'),
  };
  for (const std::string& request : silent) {
    client->send(request);
    // The next reply is that of the request after it.
    EXPECT_EQ(ask(selectRequest("BarcodeSetup", 0)), barcodeRefused);
  }
  client->send(updateRequest("BarcodeSetup", 0, wire(BarcodeSetup{})));
  // Read raw, the reply still has its length in front: 4, for the four bytes of the status.
  EXPECT_EQ(client->readToEnd(), bytesOf<std::int32_t>(4) + status(STATUS_REFUSED)) << "then the session ends";
}

// The keys 777, -3, 0 and 12345 belong to no record, yet each request reaches the table's one
// record.
TEST_F(SettingsCommands, SingleSettingRecordsAreFoundWhateverTheKey) {
  BarcodeSetup setup;
  setup.barcode = "123";
  PriceCode codes;
  codes.c1 = "A";
  MenuOption menu;
  inDatabase([&] {
    insert(setup);
    insert(codes);
    insert(menu);
  });
  // Changed only after the insert, so the table still holds "123" and "A". The selects below can
  // match these copies only if the updates were stored.
  setup.barcode = "456";
  codes.c1 = "B";
  EXPECT_EQ(ask(updateRequest("BarcodeSetup", 777, wire(setup))), status(STATUS_DONE));
  EXPECT_EQ(ask(updateRequest("PriceCode", -3, wire(codes))), status(STATUS_DONE));
  for (std::int32_t key : {0, 12345}) {
    EXPECT_EQ(ask(selectRequest("BarcodeSetup", key)), status(STATUS_DONE) + wire(setup));
    EXPECT_EQ(ask(selectRequest("PriceCode", key)), status(STATUS_DONE) + wire(codes));
    EXPECT_EQ(ask(selectRequest("MenuOption", key)), status(STATUS_DONE) + wire(menu));
  }
}

// The floor number is a position in the table, starting at 1, and not an object id.
TEST_F(SettingsCommands, FloorsAreCountedFromOne) {
  inDatabase([] {
    for (std::int16_t n = 1; n <= 2; n++) insert(FloorSize{n, n});
  });
  // Gives the sizes in table order, each followed by a space: "1x1 2x2 " before the first request.
  auto floors = [&] {
    return inDatabase([] {
      std::string all;
      dbCursor<FloorSize> c;
      for (auto* f = c.selectAll() ? c.current() : nullptr; f; f = c.next()) {
        all += std::to_string(f->row) + "x" + std::to_string(f->col) + " ";
      }
      return all;
    });
  };
  struct Case {
    std::int32_t floor;
    std::int32_t answer;
    const char* floors;
  };
  // The rows share one table and build on each other. Floor 2 turns 2x2 into 9x7, floors 3 and 0
  // lie just outside the range and change nothing, and floor 1 then replaces 1x1.
  const Case cases[] = {{2, STATUS_DONE, "1x1 9x7 "}, {3, STATUS_REFUSED, "1x1 9x7 "}, {0, STATUS_REFUSED, "1x1 9x7 "},
                        {1, STATUS_DONE, "9x7 9x7 "}};
  for (const Case& c : cases) {
    EXPECT_EQ(askForInt(updateRequest("FloorSize", c.floor, wire(FloorSize{9, 7}))), c.answer) << c.floor;
    EXPECT_EQ(floors(), c.floors) << c.floor;
  }
}

TEST_F(SettingsCommands, TheOptionsRecordKeepsItsSecretsAndCarriesTheShopsPicture) {
  SystemOption options;
  options.id = "sms-account";
  options.tel = "2345 6789";
  const std::int32_t oid = inDatabase([&] { return static_cast<std::int32_t>(insert(options).getOid()); });
  // The picture is a file named after the record's object id, so the id has to be known before the
  // path can be formed.
  const std::string picture = dir.file("photo/" + std::to_string(oid) + ".jpg");
  const std::string jpeg = jpegPicture();

  SystemOption shown = options;
  shown.id = "";  // the account never leaves the server
  // The trailing 0 is the picture's size: no picture is stored yet.
  EXPECT_EQ(ask(selectRequest("SystemOption", 0)), status(STATUS_DONE) + wire(shown) + bytesOf<std::int32_t>(0));

  struct Step {
    const char* what;
    std::string picturePart;
    std::string stored;
  };
  // A picture part is a flag byte, and after flag 1 a size and that many bytes. The steps run in
  // order on one file: the picture stored first must outlast the second and third steps, and the
  // last one removes it.
  const Step steps[] = {
      {"a picture", '\1' + bytesOf(static_cast<std::int32_t>(jpeg.size())) + jpeg, jpeg},
      {"flag 0 keeps it", std::string(1, '\0'), jpeg},
      {"bytes that are no picture keep it", '\1' + bytesOf<std::int32_t>(4) + "abcd", jpeg},
      {"size 0 deletes it", '\1' + bytesOf<std::int32_t>(0), "(none)"},
  };
  shown.tel = "9876 5432";
  for (const Step& s : steps) {
    EXPECT_EQ(ask(updateRequest("SystemOption", 4242, wire(shown) + s.picturePart)), status(STATUS_DONE)) << s.what;
    EXPECT_EQ(fileBytes(picture), s.stored) << s.what;
  }
  // Read from the database because the reply hides the id. The updates sent an empty id, which
  // left the stored account as it was while the telephone number changed.
  EXPECT_EQ(inDatabase([&] {
              dbCursor<SystemOption> c;
              const SystemOption* o = c.at(dbReference<SystemOption>(static_cast<oid_t>(oid)));
              return std::string(o->id) + "/" + o->tel;
            }),
            "sms-account/9876 5432");

  // The last step deleted the picture, so it is sent again. The select then ends with the size and
  // the bytes where it ended with 0 before.
  ASSERT_EQ(ask(updateRequest("SystemOption", 0, wire(shown) + steps[0].picturePart)), status(STATUS_DONE));
  EXPECT_EQ(ask(selectRequest("SystemOption", 0)),
            status(STATUS_DONE) + wire(shown) + bytesOf(static_cast<std::int32_t>(jpeg.size())) + jpeg);
}

// The SMS account changes only with the service password the form asked
// for, sent after the picture: without it, or with a wrong one, the server
// stores nothing; an update that leaves the account alone needs none.
TEST_F(SettingsCommands, TheSmsAccountChangesOnlyWithTheServicePassword) {
  SystemOption options;
  options.id = "acct";
  options.password = "old-secret";
  options.tel = "1";
  const std::int32_t oid = inDatabase([&] { return static_cast<std::int32_t>(insert(options).getOid()); });
  auto stored = [&] {
    return inDatabase([&] {
      dbCursor<SystemOption> c;
      const SystemOption* o = c.at(dbReference<SystemOption>(static_cast<oid_t>(oid)));
      return std::string(o->id) + "/" + o->password + "/" + o->tel;
    });
  };
  // Writes the record with its secrets, so that a typed password reaches the server.
  auto withSecrets = [](const SystemOption& r) {
    WWWconnection con;
    writeRecordWithSecrets(r, con);
    return std::string(con.sendBuffer.get(), con.sendLength);
  };
  const std::string refused = status(STATUS_REFUSED) + text(noPermissionText);
  SystemOption sent;
  sent.tel = "2";
  sent.password = "new-secret";  // only the password box typed: the till shows the id empty
  SystemOption plain;
  plain.tel = "3";
  struct Case {
    const char* what;
    std::string request;
    std::string answer;
    std::string after;
  };
  // The rows build on each other. The refused ones leave even the telephone number at "1", so a
  // refusal drops the whole update and not just the password. The third puts a picture part of
  // size 0 first, so the password must be looked for after it. In the accepted row the empty id
  // keeps "acct".
  const Case cases[] = {
      {"the password without the service password", withSecrets(sent) + '\0', refused, "acct/old-secret/1"},
      {"with a wrong service password", withSecrets(sent) + '\0' + text("GUESS"), refused, "acct/old-secret/1"},
      {"a picture part and then a wrong one", withSecrets(sent) + '\1' + bytesOf<std::int32_t>(0) + text("LUNAR"),
       refused, "acct/old-secret/1"},
      {"with the service password in any case", withSecrets(sent) + '\0' + text("lunarFox"), status(STATUS_DONE),
       "acct/new-secret/2"},
      {"the account left alone needs none", wire(plain) + '\0', status(STATUS_DONE), "acct/new-secret/3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ask(updateRequest("SystemOption", 0, c.request)), c.answer) << c.what;
    EXPECT_EQ(stored(), c.after) << c.what;
  }
}

}  // namespace
}  // namespace staff_testing
