// The catalogue's SELECT, INSERT and UPDATE entries over a real shop
// database, served on a loopback port to a raw client: a product with its
// stock lines, kitchen printers and photo files (stock kept on update,
// damaged photos refused before anything is stored), a new branch's stock
// lines, categories with their options and coupon tiers, renumbering, and
// the one-attribute changes of the back office.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "schema/password.h"
#include "schema/server/service_tables.h"
#include "schema/system_option.h"
#include "server/protocol/client_listener.h"
#include "server/protocol/engine_database.h"
#include "link/message/message.h"
#include "link/message/tests/raw_peer.h"
#include "server/protocol/record_commands.h"
#include "server/protocol/record_instances.h"
#include "link/records/catalogue_orders.h"
#include "link/records/setup_orders.h"
#include "server/protocol/server_api.h"
#include "testing/temp_dir.h"

namespace {

using link_testing::bytesOf;
using link_testing::frame;
using link_testing::RawPeer;

// The terminating zero is part of the message. An empty text is thus one zero byte, which is also
// what ends a list of printer names.
std::string text(const std::string& s) { return s + '\0'; }
std::string i32(std::int32_t v) { return bytesOf(v); }

template <class T>
std::string wire(const T& record) {
  // The connection is never opened. It serves as a buffer that writeRecord fills, and the bytes
  // are copied out before it is destroyed.
  WWWconnection con;
  writeRecord(record, con);
  return std::string(con.sendBuffer.get(), con.sendLength);
}

// The command number stands in front of the frame, and the name and the key are inside it. The two
// builders below keep the same shape.
std::string selectRequest(const char* name, std::int32_t key) {
  return bytesOf<std::int32_t>(SELECT) + frame(text(name) + i32(key));
}
std::string insertRequest(const char* name, const std::string& rest) {
  return bytesOf<std::int32_t>(INSERT) + frame(text(name) + rest);
}
// The object id comes between the name and the body. Commands that need no object, such as
// ProductName, are sent 0 here.
std::string updateRequest(const char* name, std::int32_t oid, const std::string& rest) {
  return bytesOf<std::int32_t>(UPDATE) + frame(text(name) + i32(oid) + rest);
}

// ---- pictures ------------------------------------------------------------------------

struct JpegError {
  // Must stay the first member: libjpeg hands back a pointer to mgr, and jpegExit casts it to the
  // whole structure to find the jump buffer.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};
// libjpeg's own error_exit ends the process, and a replacement must not return to the library.
// This one jumps back into picture(), where setjmp then yields 1.
[[noreturn]] void jpegExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }

// A colour JPEG picture of w x h pixels.
std::string picture(int w, int h) {
  std::vector<unsigned char> pixels(std::size_t(w) * h * 3);
  // A smooth picture: small enough that no request or reply of these tests
  // is split into acknowledged runs.
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      // The division by 8 makes neighbouring pixels nearly equal, which compresses well. The cast
      // wraps large values: the last blue value of a 1000 x 500 picture is (999 + 998 + 120) / 8 =
      // 264, stored as 8.
      for (int c = 0; c < 3; c++) pixels[(std::size_t(y) * w + x) * 3 + c] = static_cast<unsigned char>((x + 2 * y + 60 * c) / 8);
    }
  }
  jpeg_compress_struct cinfo;
  JpegError err;
  // The error manager has to be in place before jpeg_create_compress, because that call already
  // reports its errors through it.
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegExit;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    ADD_FAILURE() << "test picture not encoded";
    return {};
  }
  jpeg_create_compress(&cinfo);
  // With out null and size 0, libjpeg allocates the buffer itself and grows it as needed. The
  // caller owns it and releases it with free.
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // Derives its settings from in_color_space, so the colour space must be set before this call.
  jpeg_set_defaults(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = pixels.data() + std::size_t(cinfo.next_scanline) * w * 3;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  // Flushes the remaining data and puts the final address and length into out and size, so the
  // copy below must come after it.
  jpeg_finish_compress(&cinfo);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  jpeg_destroy_compress(&cinfo);
  std::free(out);
  return bytes;
}

// "WxH" of a JPEG file, from its frame header; "" when there is none.
std::string sizeOf(const std::string& jpeg) {
  // Starts at 2 to skip the start-of-image marker. The bound keeps the furthest read, i + 8,
  // inside the data, so the nine characters of "(missing)" from fileBytes give "" as well.
  for (std::size_t i = 2; i + 9 < jpeg.size();) {
    const auto marker = static_cast<unsigned char>(jpeg[i + 1]);
    // A segment's length is stored high byte first. It counts its own two bytes but not the two of
    // the marker, hence the step of 2 + length.
    const std::size_t length = (std::size_t(static_cast<unsigned char>(jpeg[i + 2])) << 8) |
                               static_cast<unsigned char>(jpeg[i + 3]);
    // These three markers open a baseline, extended or progressive frame. Its header holds one
    // byte of precision, then the height at i + 5 and the width at i + 7, so the two are swapped
    // to give "WxH". Width bytes 0 and 144 give 0 << 8 | 144 = 144.
    if (marker >= 0xC0 && marker <= 0xC2) {
      const auto at = [&](std::size_t k) { return int(static_cast<unsigned char>(jpeg[k])); };
      return std::to_string(at(i + 7) << 8 | at(i + 8)) + "x" + std::to_string(at(i + 5) << 8 | at(i + 6));
    }
    i += 2 + length;
  }
  return "";
}

// A missing file gives a text that no picture equals, so a comparison shows it as missing rather
// than as empty.
std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "(missing)";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- the shop ------------------------------------------------------------------------

class CatalogueCommands : public ::testing::Test {
 protected:
  // The shop is filled and committed before the listener starts, so the login below already finds
  // its employee. The test then talks to the server through client and looks at db directly.
  void SetUp() override {
    ASSERT_TRUE(db.open("shop", dir.file("shop.jov").c_str()));
    db.beginExclusive();
    Employee e;
    e.id = "A1";
    // The record holds the hash, while the login further down sends the plain password. The local
    // keeps the characters alive until the record is inserted.
    const std::string hash = hashPassword("pw");
    e.password = hash.c_str();
    // Every right: the tests are of the entries, not of the rights.
    e.permission = e.insertPermission = e.updatePermission = e.deletePermission = 0x7fffffff;
    insertRecord(db, e);
    SystemOption options;
    insert(options);
    ServerSetup setup;
    insert(setup);
    Branch b;
    b.name = "North";
    north = insertRecord(db, b);
    // The same variable is inserted again under a new name, which makes a second record with an
    // object id of its own.
    b.name = "South";
    south = insertRecord(db, b);
    ProductCategory c;
    c.name = "Drinks";
    drinks = insertRecord(db, c);
    db.commit();

    // The table is filled before the server api that uses it is built.
    installClientLinkCommands(table);
    api = std::make_unique<OstixServerApi>(requests, table, ClientLinkServices{});
    listener = std::make_unique<ClientListener>(*api);
    // Port 0 lets the system choose a free port, so test runs side by side don't collide. The
    // client asks the listener for the real number.
    settings.address = "127.0.0.1:0";
    ASSERT_TRUE(listener->start(settings));
    client = std::make_unique<RawPeer>(listener->port());
    client->send(bytesOf<std::int32_t>(LOGIN) + frame(i32(604) + i32(1) + text("A1") + text("pw")));
    // A bare status takes four bytes, so a longer reply is taken as a successful login. reply()
    // also has to be called here, or the login's answer would be read as that of the first
    // request.
    ASSERT_GT(reply().size(), 4u) << "logged in";
  }
  // The client goes first, then the listener, and the database is closed last because the commands
  // work on it. The listener is checked because googletest calls TearDown even when an ASSERT has
  // ended SetUp early.
  void TearDown() override {
    client.reset();
    if (listener) listener->stop();
    db.close();
  }

  // Each reply is a four-byte length followed by that many bytes. It is read to its end, so that
  // the next call starts at a length again. A length of zero or less becomes a text that tests can
  // compare with.
  std::string reply() {
    const std::int32_t n = client->receiveInt();
    if (n <= 0) return "(no reply)";
    return client->receive(static_cast<std::size_t>(n));
  }
  std::string ask(const std::string& request) {
    client->send(request);
    return reply();
  }
  // Takes the first four bytes of the reply and leaves the rest, since a new product's id is
  // followed by its bar code.
  std::int32_t askForId(const std::string& request) {
    const std::string r = ask(request);
    std::int32_t id = 0;
    if (r.size() >= 4) std::memcpy(&id, r.data(), 4);
    return id;
  }

  template <class T, class F>
  auto read(std::int32_t oid, F f) {
    // Runs f on one record under a shared lock and hands back a copy of its result. f must not
    // return a pointer into the record, as the transaction is over by then. What f changes in the
    // record stays in the cursor's copy and isn't stored; several tests use this to prepare the
    // record they send.
    db.beginTransaction(dbDatabase::dbSharedLock);
    dbCursor<T> c;
    auto value = f(*c.at(dbReference<T>(oid)));
    db.commit();
    return value;
  }
  // Stores records on the test's own thread; the `oid` field as INSERT sets it.
  template <class T, class F>
  std::int32_t store(F fill) {
    // Commits before it returns, so the server sees the record in the next request.
    db.beginExclusive();
    T record;
    fill(record);
    const std::int32_t oid = insertRecord(db, record);
    db.commit();
    return oid;
  }

  // monthSale is not set here, so a line sent by a form carries its default and not the stored
  // sales.
  BranchInfo line(std::int32_t branch, std::int32_t quantity, std::int32_t bound, float price) {
    BranchInfo r;
    r.branch = dbReference<Branch>(branch);
    r.quantity = quantity;
    r.bound = bound;
    r.price = price;
    return r;
  }
  // INSERT "Product": the record (stock 99, which the lines replace), the
  // lines, the printers and the photo bytes.
  std::string productRequest(const char* name, const char* barcode, const std::vector<BranchInfo>& lines,
                              const std::string& printers, const std::string& photo) {
    Product p;
    p.name = name;
    p.barcode = barcode;
    p.category = dbReference<ProductCategory>(drinks);
    p.quantity = 99;
    // INSERT puts the number of lines in front of them. UPDATE sends its lines without a count.
    std::string rest = wire(p) + i32(static_cast<std::int32_t>(lines.size()));
    for (const BranchInfo& l : lines) rest += wire(l);
    // printers holds zero-terminated names, and the empty text after them ends the list. A photo
    // of no bytes leaves just the size 0.
    return insertRequest("Product", rest + printers + text("") + i32(static_cast<std::int32_t>(photo.size())) + photo);
  }
  // Tea has 5 in North and 7 in South, 12 in all. The bounds and prices of the two lines differ,
  // so a test can tell which line a value came from.
  std::int32_t insertTea(const std::string& photo) {
    return askForId(productRequest("Tea", "4711", {line(north, 5, 2, 12.5f), line(south, 7, 3, 13.0f)},
                                   text("K1") + text("K2"), photo));
  }
  // Photos lie in a folder next to the database file and are named after the product's object id:
  // 17.jpg for the full picture and 17S.jpg for the small one.
  std::string photoFile(std::int32_t oid, const char* suffix) {
    return dir.file("photo/" + std::to_string(oid) + suffix);
  }
  // The names come in the order of the product's list. The inner cursor works inside the
  // transaction that read() has opened.
  std::vector<std::string> printersOf(std::int32_t oid) {
    return read<Product>(oid, [](Product& p) {
      std::vector<std::string> names;
      dbCursor<ProductPrinter> c;
      for (std::size_t i = 0; i < p.printers.length(); i++) names.push_back(c.at(p.printers[i])->printer);
      return names;
    });
  }
  // The first number is the product's own quantity, followed by those of its lines in list order.
  // Tea gives 12, 5, 7.
  std::vector<std::int32_t> stockOf(std::int32_t oid) {
    return read<Product>(oid, [](Product& p) {
      std::vector<std::int32_t> q{p.quantity};
      dbCursor<BranchInfo> c;
      for (std::size_t i = 0; i < p.branchInfos.length(); i++) q.push_back(c.at(p.branchInfos[i])->quantity);
      return q;
    });
  }

  // Members are destroyed in reverse order. The directory is declared first so that it outlives
  // the database in it, and db, requests and table come before the api and the listener that use
  // them.
  testing_support::TempDir dir;
  ostixDatabase db;
  EngineRequestDatabase requests{db};
  CommandTable table;
  ClientLinkSettings settings;
  std::unique_ptr<OstixServerApi> api;
  std::unique_ptr<ClientListener> listener;
  std::unique_ptr<RawPeer> client;
  std::int32_t north = 0, south = 0, drinks = 0;
};

TEST_F(CatalogueCommands, ANewProductTakesItsStockFromItsLinesAndKeepsItsPhotoAsSentWithASmallCopy) {
  const std::string jpeg = picture(1000, 500);
  // Guards the assumption made in picture() that the photo travels in one piece.
  ASSERT_LT(jpeg.size(), 60000u);
  const std::string answer =
      ask(productRequest("Tea", "4711", {line(north, 5, 2, 12.5f), line(south, 7, 3, 13.0f)},
                         text("K1") + text("K2"), jpeg));
  // Four bytes of object id and "4711" with its closing zero.
  ASSERT_EQ(answer.size(), 4u + 5u);
  std::int32_t oid = 0;
  std::memcpy(&oid, answer.data(), 4);
  EXPECT_EQ(answer.substr(4), text("4711"));

  // The product was sent with a quantity of 99. It is stored with 5 + 7 = 12, the sum of its
  // lines.
  EXPECT_EQ(stockOf(oid), (std::vector<std::int32_t>{12, 5, 7}));
  EXPECT_EQ(printersOf(oid), (std::vector<std::string>{"K1", "K2"}));
  EXPECT_TRUE(read<Product>(oid, [](Product& p) { return p.hasPhoto; }));
  EXPECT_EQ(fileBytes(photoFile(oid, ".jpg")), jpeg);
  const std::string small = fileBytes(photoFile(oid, "S.jpg"));
  // The small copy is 144 wide and keeps the proportions: 500 * 144 / 1000 = 72.
  EXPECT_EQ(sizeOf(small), "144x72");

  // SELECT sends it back whole: printers, stock lines with their branch
  // names, the photo as stored.
  const std::string expected = read<Product>(oid, [&](Product& p) {
    // The expected reply is put together from the stored records, so it includes whatever the
    // server filled in on insert.
    dbCursor<BranchInfo> rows;
    std::string lines = i32(2);
    const char* names[] = {"North", "South"};
    // Here each line has its branch's name in front, which the lines of INSERT and UPDATE do not.
    for (std::size_t i = 0; i < 2; i++) lines += text(names[i]) + wire(*rows.at(p.branchInfos[i]));
    return i32(STATUS_DONE) + wire(p) + text("K1") + text("K2") + text("") + lines +
           i32(static_cast<std::int32_t>(jpeg.size())) + jpeg;
  });
  EXPECT_EQ(ask(selectRequest("Product", oid)), expected);

  // The sales screens get the small copy, else the full one, else nothing.
  struct Case {
    const char* remove;
    std::string photo;
  };
  // The removals add up: the first case has both files, the second only the full one, the third
  // neither. The reply is a size and the bytes with no status in front, so a missing photo is
  // simply the size 0.
  const Case cases[] = {
      {nullptr, i32(static_cast<std::int32_t>(small.size())) + small},
      {"S.jpg", i32(static_cast<std::int32_t>(jpeg.size())) + jpeg},
      {".jpg", i32(0)},
  };
  for (const Case& c : cases) {
    if (c.remove != nullptr) std::filesystem::remove(photoFile(oid, c.remove));
    EXPECT_EQ(ask(selectRequest("ProductPhoto", oid)), c.photo) << (c.remove ? c.remove : "both files");
  }
}

TEST_F(CatalogueCommands, AProductWithADamagedPhotoIsRefusedAndNothingIsStored) {
  const std::string jpeg = picture(1000, 500);
  struct Case {
    const char* name;
    std::string photo;
    std::string answerHead;  // of the reply
    bool stored;
  };
  // Half a picture still begins with a proper JPEG header, so looking at the first bytes alone
  // would accept it. The noise has no header at all.
  const Case cases[] = {
      {"Cut", jpeg.substr(0, jpeg.size() / 2), i32(STATUS_REFUSED), false},
      {"Noise", std::string(600, 'x'), i32(STATUS_REFUSED), false},
      {"Bare", "", "", true},  // no photo: no files, no flag
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string answer = ask(productRequest(c.name, c.name, {line(north, 1, 0, 1.0f)}, "", c.photo));
    // The reply for a stored product holds an object id that isn't known beforehand, so it is not
    // compared.
    if (!c.stored) {
      EXPECT_EQ(answer, c.answerHead);
    }
    // Opens the transaction by hand because read() needs an object id, and a refused product has
    // none.
    db.beginTransaction(dbDatabase::dbSharedLock);
    dbCursor<Product> products;
    dbQuery byName;
    // The query's overloaded comma operator appends the name as a parameter of the condition.
    byName = "name=", c.name;
    const bool stored = products.select(byName) != 0;
    EXPECT_EQ(stored, c.stored);
    if (stored) {
      EXPECT_FALSE(products.current()->hasPhoto);
      EXPECT_FALSE(std::filesystem::exists(photoFile(products.current()->oid, ".jpg")));
    }
    db.commit();
  }
  // The photo folder may exist, but no file may be left in it.
  EXPECT_FALSE(std::filesystem::exists(dir.file("photo")) &&
               !std::filesystem::is_empty(dir.file("photo")));
}

TEST_F(CatalogueCommands, AProductUpdateKeepsTheStockAndReplacesPrintersAndPhotoOnlyWhenAWholePictureComes) {
  // A wide picture first and a tall one later, so that the two can't be confused in size or
  // content.
  const std::string first = picture(1000, 500);
  const std::int32_t oid = insertTea(first);
  ASSERT_GT(oid, 0);
  // The record as the product form sends it back, with its two stock lines.
  auto request = [&](const char* name, const std::string& tail) {
    // Reads the record anew for every request, so the version sent is the current one although
    // earlier updates have raised it. The changes below touch only the cursor's copy.
    return read<Product>(oid, [&](Product& p) {
      p.name = name;
      // The quantity and the average cost sent here are wrong on purpose. The checks expect the
      // stored 12 and 0.0 to remain, as the form has no say in either.
      p.quantity = 0;
      p.averageCost = 99;
      return updateRequest("Product", oid,
                           wire(p) + wire(line(north, 0, 4, 20.0f)) + wire(line(south, 0, 4, 21.0f)) + tail);
    });
  };
  auto name = [&] { return read<Product>(oid, [](Product& p) { return std::string(p.name); }); };
  auto hasPhoto = [&] { return read<Product>(oid, [](Product& p) { return p.hasPhoto; }); };

  // The tail is the printer list, its closing empty text and the photo flag. With flag 0 no size
  // follows.
  EXPECT_EQ(ask(request("Green tea", text("K3") + text("") + '\0')), i32(STATUS_DONE));
  EXPECT_EQ(name(), "Green tea");
  EXPECT_EQ(stockOf(oid), (std::vector<std::int32_t>{12, 5, 7}));
  EXPECT_EQ(read<Product>(oid, [](Product& p) { return p.averageCost; }), 0.0);
  EXPECT_EQ(printersOf(oid), (std::vector<std::string>{"K3"}));
  EXPECT_TRUE(hasPhoto()) << "flag 0 leaves the photo";
  EXPECT_EQ(fileBytes(photoFile(oid, ".jpg")), first);

  // A damaged picture refuses the whole request.
  const std::string cut = first.substr(0, first.size() - 200);
  EXPECT_EQ(ask(request("Broken", text("") + '\1' + i32(static_cast<std::int32_t>(cut.size())) + cut)),
            i32(STATUS_REFUSED));
  // The name and the printers came before the picture in the request. That they are unchanged
  // shows that the picture is checked before anything is written.
  EXPECT_EQ(name(), "Green tea");
  EXPECT_EQ(printersOf(oid), (std::vector<std::string>{"K3"}));
  EXPECT_EQ(fileBytes(photoFile(oid, ".jpg")), first);

  const std::string second = picture(300, 600);
  EXPECT_EQ(ask(request("Tall", text("") + '\1' + i32(static_cast<std::int32_t>(second.size())) + second)),
            i32(STATUS_DONE));
  EXPECT_EQ(fileBytes(photoFile(oid, ".jpg")), second);
  // The width decides the scale even for a tall picture: 600 * 144 / 300 = 288. The height is not
  // held to 144.
  EXPECT_EQ(sizeOf(fileBytes(photoFile(oid, "S.jpg"))), "144x288");
  EXPECT_TRUE(hasPhoto());

  // Flag 1 with size 0 deletes both files.
  EXPECT_EQ(ask(request("Tall", text("") + '\1' + i32(0))), i32(STATUS_DONE));
  // The flag in the record and the two files have to go together.
  EXPECT_FALSE(hasPhoto());
  EXPECT_FALSE(std::filesystem::exists(photoFile(oid, ".jpg")));
  EXPECT_FALSE(std::filesystem::exists(photoFile(oid, "S.jpg")));
  // Three updates with a quantity of 0 have been accepted by now, and the stock is still that of
  // the insert.
  EXPECT_EQ(stockOf(oid), (std::vector<std::int32_t>{12, 5, 7}));
}

// Sales move the stock lines' 30-day sales without raising the product's
// version: a product form read before a sale, saved after it, leaves them
// as the sales left them (the price and bound it sends are taken).
TEST_F(CatalogueCommands, AProductSavedFromACopyReadBeforeASaleKeepsTheThirtyDaySales) {
  const std::int32_t oid = insertTea("");
  ASSERT_GT(oid, 0);
  // The request is complete before the sale below, so it carries the version and the line values
  // of that earlier moment.
  const std::string form = read<Product>(oid, [&](Product& p) {
    p.name = "Green tea";
    return updateRequest("Product", oid,
                         wire(p) + wire(line(north, 5, 6, 14.0f)) + wire(line(south, 7, 6, 15.0f)) + text("") + '\0');
  });
  {
    // Sold since the form was read.
    db.beginExclusive();
    dbCursor<Product> products;
    const Product* p = products.at(dbReference<Product>(oid));
    // Rows can be written only through a cursor opened for update, and each one needs its own
    // update() call before the cursor moves on.
    dbCursor<BranchInfo> rows(dbCursorForUpdate);
    for (std::size_t i = 0; i < p->branchInfos.length(); i++) {
      // The lines get 3 and 4, so values swapped between them would be noticed too.
      rows.at(p->branchInfos[i])->monthSale = static_cast<std::int32_t>(3 + i);
      rows.update();
    }
    db.commit();
  }
  // The sale left the product's version alone, so the old form is accepted instead of ending in a
  // conflict.
  EXPECT_EQ(ask(form), i32(STATUS_DONE));
  read<Product>(oid, [](Product& p) {
    dbCursor<BranchInfo> rows;
    for (std::size_t i = 0; i < p.branchInfos.length(); i++) {
      const BranchInfo* row = rows.at(p.branchInfos[i]);
      EXPECT_EQ(row->monthSale, static_cast<std::int32_t>(3 + i));
      EXPECT_EQ(row->bound, 6);
      EXPECT_EQ(row->price, i == 0 ? 14.0f : 15.0f);
    }
    // read() keeps the result of f in a variable, so a function that only checks still has to
    // return something.
    return 0;
  });
}

TEST_F(CatalogueCommands, ANewBranchGivesEveryProductAnEmptyStockLineWithTheFirstLinesBoundAndPrice) {
  const std::int32_t tea = insertTea("");
  // A product without lines has no bound or price to copy, which is the other case of the test.
  const std::int32_t bare = askForId(productRequest("Bare", "1", {}, "", ""));
  ASSERT_GT(bare, 0);
  auto version = [&](std::int32_t oid) { return read<Product>(oid, [](Product& p) { return int(p.version); }); };
  // Taken before the branch is added, to be compared with the versions after it.
  const int teaVersion = version(tea), bareVersion = version(bare);
  Branch east;
  east.name = "East";
  const std::int32_t eastOid = askForId(insertRequest("Branch", wire(east)));
  ASSERT_GT(eastOid, 0);
  struct Case {
    std::int32_t product;
    std::int32_t bound;
    float price;
    int version;
  };
  // Tea's new line must take 2 and 12.5 from North, its first line, not 3 and 13 from South. Bare
  // gets 0 and 0. Both versions go up by one.
  for (const Case& c : {Case{tea, 2, 12.5f, teaVersion + 1}, Case{bare, 0, 0.0f, bareVersion + 1}}) {
    read<Product>(c.product, [&](Product& p) {
      dbCursor<BranchInfo> rows;
      // The new line is added at the end of the list, so Tea has it third and Bare has it as its
      // only one.
      const BranchInfo* last = rows.at(p.branchInfos[p.branchInfos.length() - 1]);
      EXPECT_EQ(last->branch.getOid(), static_cast<oid_t>(eastOid));
      EXPECT_EQ(last->quantity, 0);
      EXPECT_EQ(last->bound, c.bound);
      EXPECT_EQ(last->price, c.price);
      EXPECT_EQ(int(p.version), c.version);
      return 0;
    });
  }
}

TEST_F(CatalogueCommands, ACategoryKeepsItsOptionsInOrderAndSendsEachWithItsObjectId) {
  ProductCategory cakes;
  cakes.name = "Cakes";
  // After the category come the number of tiers and two floats for each, here 100 with 10 and 200
  // with 25.
  const std::int32_t cat = askForId(insertRequest(
      "ProductCategory", wire(cakes) + i32(2) + bytesOf(100.0f) + bytesOf(10.0f) + bytesOf(200.0f) + bytesOf(25.0f)));
  ASSERT_GT(cat, 0);
  std::int32_t ids[3] = {};
  const char* names[3] = {"A", "B", "C"};
  for (int i = 0; i < 3; i++) {
    ProductCategoryOption o;
    o.name = names[i];
    o.price = float(i);
    ids[i] = askForId(insertRequest("ProductCategoryOption", i32(cat) + wire(o)));
    ASSERT_GT(ids[i], 0);
  }
  // No category has this id, so the option has no list to go into.
  EXPECT_EQ(ask(insertRequest("ProductCategoryOption", i32(cat + 1000) + wire(ProductCategoryOption{}))),
            i32(STATUS_REFUSED));

  // Joins the option names in list order, so that a whole order compares as one short text such as
  // "BAC".
  auto order = [&] {
    return read<ProductCategory>(cat, [&](ProductCategory& c) {
      std::string s;
      dbCursor<ProductCategoryOption> o;
      for (std::size_t i = 0; i < c.options.length(); i++) s += o.at(c.options[i])->name;
      return s;
    });
  };
  struct Move {
    const char* name;
    int option;
    std::int32_t answer;
    const char* order;
  };
  // Each move starts from the order the last one left, and the number names an option in ids, not
  // a place in the list. B moves up and ABC becomes BAC, B moves down and it is ABC again, then A
  // moves down and it is BAC. A refused move leaves the order alone.
  const Move moves[] = {
      {"ProductCategoryOptionUp", 0, STATUS_REFUSED, "ABC"},   // already first
      {"ProductCategoryOptionDown", 2, STATUS_REFUSED, "ABC"},  // already last
      {"ProductCategoryOptionUp", 1, STATUS_DONE, "BAC"},
      {"ProductCategoryOptionDown", 1, STATUS_DONE, "ABC"},
      {"ProductCategoryOptionDown", 0, STATUS_DONE, "BAC"},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(std::string(m.name) + " " + names[m.option]);
    EXPECT_EQ(ask(updateRequest(m.name, cat, i32(ids[m.option]))), i32(m.answer));
    EXPECT_EQ(order(), m.order);
  }
  EXPECT_EQ(ask(updateRequest("ProductCategoryOptionDown", drinks, i32(ids[0]))), i32(STATUS_REFUSED))
      << "an empty list";

  ProductCategoryOption renamed;
  renamed.name = "B2";
  EXPECT_EQ(ask(updateRequest("ProductCategoryOption", cat, i32(ids[1]) + wire(renamed))), i32(STATUS_DONE));
  // The option exists but is not in this category's list, and that is enough to refuse the change.
  EXPECT_EQ(ask(updateRequest("ProductCategoryOption", drinks, i32(ids[1]) + wire(renamed))), i32(STATUS_REFUSED));

  // The category's reply: options in list order with their ids, then tiers.
  const std::string expected = read<ProductCategory>(cat, [&](ProductCategory& c) {
    // Built with the link's own record writers, so the test fixes the order of the parts and not
    // the layout of each record.
    WWWconnection con;
    putValue(con, STATUS_DONE);
    writeRecord(c, con);
    putValue(con, std::int32_t{3});
    dbCursor<ProductCategoryOption> o;
    for (std::size_t i = 0; i < 3; i++) {
      // The object id is passed in from the list's reference, because a client needs it to name
      // the option in a later request.
      writeCategoryOption(*o.at(c.options[i]), static_cast<std::int32_t>(c.options[i].getOid()), con);
    }
    return std::string(con.sendBuffer.get(), con.sendLength) + i32(2) + bytesOf(100.0f) + bytesOf(10.0f) +
           bytesOf(200.0f) + bytesOf(25.0f);
  });
  EXPECT_EQ(ask(selectRequest("ProductCategory", cat)), expected);
  // An option asked for alone comes without its object id, as the client has just sent it.
  EXPECT_EQ(ask(selectRequest("ProductCategoryOption", ids[1])), i32(STATUS_DONE) + wire(renamed));
  EXPECT_EQ(ask(selectRequest("ProductCategoryOption", cat)), i32(STATUS_REFUSED)) << "not an option";

  // An update sends the tiers whole: they replace the stored ones.
  const std::string sent = read<ProductCategory>(cat, [](ProductCategory& c) { return wire(c); });
  EXPECT_EQ(ask(updateRequest("ProductCategory", cat, sent + i32(1) + bytesOf(50.0f) + bytesOf(5.0f))),
            i32(STATUS_DONE));
  const std::string reply = ask(selectRequest("ProductCategory", cat));
  // One tier takes 4 + 4 + 4 = 12 bytes at the end of the reply. Had the two old tiers stayed, the
  // count in these bytes would not be there.
  EXPECT_EQ(reply.substr(reply.size() - 12), i32(1) + bytesOf(50.0f) + bytesOf(5.0f));
}

TEST_F(CatalogueCommands, RenumberingACategoryCountsOnFromItsFirstNumberInTextOrder) {
  // The id, the bar code and the name start out equal, so a renumbering that misses the bar code
  // shows up.
  auto product = [&](std::int32_t category, const char* id) {
    return store<Product>([&](Product& p) {
      p.id = id;
      p.barcode = id;
      p.name = id;
      p.category = dbReference<ProductCategory>(category);
    });
  };
  // Text order puts "999" last, because '9' comes after '1'. Counting on from 1001 leaves the
  // first two as they are and turns 999 into 1003. In numeric order the count would start at 999.
  const std::int32_t a = product(drinks, "1001"), b = product(drinks, "1002"), c = product(drinks, "999");
  EXPECT_EQ(ask(updateRequest("ProductIdReset", drinks, "")), i32(STATUS_DONE));
  const char* expected[] = {"1001", "1002", "1003"};
  const std::int32_t oids[] = {a, b, c};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(read<Product>(oids[i], [](Product& p) { return std::string(p.id) + "/" + p.barcode; }),
              std::string(expected[i]) + "/" + expected[i]);
  }
  const std::int32_t other = store<ProductCategory>([](ProductCategory& cat) { cat.name = "Other"; });
  EXPECT_EQ(ask(updateRequest("ProductIdReset", other, "")), i32(STATUS_REFUSED)) << "no products";

  // A first number that is no number fails the request; nothing changes.
  const std::int32_t letters = store<ProductCategory>([](ProductCategory& cat) { cat.name = "Letters"; });
  // "A7" sorts before "B1", so it is the one that would have to give the first number.
  const std::int32_t x = product(letters, "A7");
  product(letters, "B1");
  // The failed request yields no positive reply length, which differs from a refusal with its
  // status. The test looks at the database directly afterwards.
  EXPECT_EQ(ask(updateRequest("ProductIdReset", letters, "")), "(no reply)");
  EXPECT_EQ(read<Product>(x, [](Product& p) { return std::string(p.id); }), "A7");
}

TEST_F(CatalogueCommands, TheBackOfficeChangesOneAttributeAtATime) {
  const std::int32_t tea = insertTea("");
  ASSERT_GT(tea, 0);
  // Twin starts with a bar code of its own and gets Tea's further down, by a direct write.
  const std::int32_t twin = askForId(productRequest("Twin", "4711x", {line(north, 0, 0, 1.0f)}, "", ""));
  ASSERT_GT(twin, 0);
  const std::int32_t ice = store<ProductCategoryOption>([](ProductCategoryOption& o) { o.name = "Ice"; });
  db.beginExclusive();
  {
    // store() creates the option but puts it in no category. This adds it to the list of the
    // category both products belong to.
    dbCursor<ProductCategory> c(dbCursorForUpdate);
    c.at(dbReference<ProductCategory>(drinks))->options.append(dbReference<ProductCategoryOption>(ice));
    c.update();
    dbCursor<Product> p(dbCursorForUpdate);
    p.at(dbReference<Product>(twin))->barcode = "4711";  // two products share a bar code
    p.update();
  }
  db.commit();
  const std::int32_t brand = store<ProductBrand>([](ProductBrand& b) { b.name = "House"; });
  // Read after the set-up and before the first request, so any version raised by the cases below
  // would show.
  const std::int32_t version = read<Product>(tea, [](Product& p) { return int(p.version); });

  struct Case {
    const char* what;
    std::string request;
    std::string answer;
  };
  // The order matters. The option prices by name must come before the import, which renames Twin.
  // The second printing request sends empty texts to show that they keep the "Sticker" and "K9" of
  // the first, and its flag byte 1 is followed by a receipt byte of 0. With flag 0 that byte is
  // left out altogether.
  const Case cases[] = {
      {"cost", updateRequest("ProductCost", tea, bytesOf(4.5)), i32(STATUS_DONE)},
      {"cost of none", updateRequest("ProductCost", tea + 1000, bytesOf(4.5)), i32(STATUS_REFUSED)},
      {"stop", updateRequest("ProductStop", tea, std::string(1, '\1')), i32(STATUS_DONE)},
      {"printing, category 0 kept, no receipt byte",
       updateRequest("ProductPrinter", tea, i32(0) + '\0' + text("Sticker") + text("K9") + text("")),
       i32(STATUS_DONE)},
      {"printing, empty list kept",
       updateRequest("ProductPrinter", tea, i32(drinks) + '\1' + '\0' + text("") + text("")), i32(STATUS_DONE)},
      {"option price", insertRequest("ProductCategoryOptionPrice", i32(tea) + i32(ice) + bytesOf(0.5f)), ""},
      {"option price by name",
       insertRequest("ProductCategoryOptionPriceName", text("Twin") + text("Ice") + bytesOf(0.75f)), ""},
      {"option name in another case",
       insertRequest("ProductCategoryOptionPriceName", text("Twin") + text("ice") + bytesOf(1.0f)),
       i32(STATUS_REFUSED)},
      {"option price of no product",
       insertRequest("ProductCategoryOptionPriceName", text("Nobody") + text("Ice") + bytesOf(1.0f)),
       i32(STATUS_REFUSED)},
      {"quantity price", insertRequest("ProductDiscount", i32(tea) + i32(10) + bytesOf(9.0f)), ""},
      {"quantity price of none", insertRequest("ProductDiscount", i32(tea + 1000) + i32(10) + bytesOf(9.0f)),
       i32(STATUS_REFUSED)},
      {"import", updateRequest("ProductName", 0,
                               text("Nowhere") + text("House") + text("T-1") + text("4711") + text("Imported") +
                                   text("d1") + text("") + bytesOf(30.0f) + bytesOf(3.0f) + bytesOf(0.5f)),
       i32(STATUS_DONE)},
      {"import of no bar code",
       updateRequest("ProductName", 0, text("") + text("") + text("") + text("none") + text("") + text("") +
                                           text("") + bytesOf(1.0f) + bytesOf(1.0f) + bytesOf(1.0f)),
       i32(STATUS_REFUSED)},
  };
  for (const Case& c : cases) {
    const std::string answer = ask(c.request);
    if (c.answer.empty()) {  // a new line's object id
      std::int32_t id = 0;
      // The id is taken only from a reply of exactly four bytes. Any other length leaves 0, which
      // the check below rejects.
      if (answer.size() == 4) std::memcpy(&id, answer.data(), 4);
      EXPECT_GT(id, 0) << c.what;
    } else {
      EXPECT_EQ(answer, c.answer) << c.what;
    }
  }

  read<Product>(tea, [&](Product& p) {
    EXPECT_EQ(p.averageCost, 4.5);
    EXPECT_TRUE(p.stopped);
    EXPECT_EQ(std::string(p.printer), "Sticker");
    EXPECT_FALSE(p.printReceipt) << "the byte after a set flag";
    EXPECT_EQ(p.category.getOid(), static_cast<oid_t>(drinks)) << "no category named Nowhere";
    EXPECT_EQ(p.brand.getOid(), static_cast<oid_t>(brand));
    // Four fields joined into one text: "T-1", "Imported", "d1" and the empty second description.
    EXPECT_EQ(std::string(p.id) + p.name + p.description1 + p.description2, "T-1Importedd1");
    EXPECT_EQ(p.purchaseCost, 3.0f);
    EXPECT_EQ(int(p.version), version) << "one-attribute changes leave the version";
    dbCursor<BranchInfo> rows;
    // The import sends a single price, and it goes into the stock line of every branch.
    for (std::size_t i = 0; i < p.branchInfos.length(); i++) EXPECT_EQ(rows.at(p.branchInfos[i])->price, 30.0f);
    dbCursor<ProductCategoryOptionPrice> prices;
    // The other option prices were meant for Twin or were refused, so one line is left here. The
    // length is checked again before the access, as EXPECT doesn't stop the test.
    EXPECT_EQ(p.prices.length(), 1u);
    if (p.prices.length() == 1) {
      EXPECT_EQ(prices.at(p.prices[0])->price, 0.5f);
    }
    return 0;
  });
  EXPECT_EQ(printersOf(tea), (std::vector<std::string>{"K9"}));
  EXPECT_EQ(read<Product>(twin, [](Product& p) { return std::string(p.name) + "/" + p.id; }), "Imported/T-1")
      << "a shared bar code changes both";
  read<Product>(twin, [](Product& p) {
    dbCursor<ProductCategoryOptionPrice> prices;
    EXPECT_EQ(p.prices.length(), 1u);
    if (p.prices.length() == 1) {
      // The price sent by name reached Twin and not Tea, which has its 0.5.
      EXPECT_EQ(prices.at(p.prices[0])->price, 0.75f);
    }
    return 0;
  });

  // The quantity price line is changed by its own object id.
  const std::int32_t line = read<Product>(tea, [](Product& p) { return std::int32_t(p.discounts[0].getOid()); });
  EXPECT_EQ(ask(updateRequest("ProductDiscount", line, bytesOf(8.0f))), i32(STATUS_DONE));
  // The id belongs to an existing object, but to a product, so finding an object under the number
  // is not enough.
  EXPECT_EQ(ask(updateRequest("ProductDiscount", tea, bytesOf(8.0f))), i32(STATUS_REFUSED)) << "not such a line";
  EXPECT_EQ(read<ProductDiscount>(line, [](ProductDiscount& d) { return d.price; }), 8.0f);
}

TEST_F(CatalogueCommands, PromotionsAndSetMealsComeWithTheirLinesWhichAnUpdateReplaces) {
  Discount d;
  d.name = "Two for one";
  DiscountItem item;
  item.quantity = 2;
  item.price = 5.0f;
  // The record, the number of lines and the lines themselves, a layout that set meals share.
  const std::string request = wire(d) + i32(2) + wire(item) + wire(item);
  const std::int32_t oid = askForId(insertRequest("Discount", request));
  ASSERT_GT(oid, 0);
  EXPECT_EQ(ask(insertRequest("Discount", request)), i32(STATUS_REFUSED)) << "the name is taken";
  // The record's oid field must hold its own object id, so the server fills it in when it stores
  // the promotion.
  EXPECT_EQ(read<Discount>(oid, [](Discount& r) { return std::make_pair(r.oid, r.items.length()); }),
            std::make_pair(oid, std::size_t{2}));

  Package p;
  p.name = "Lunch";
  PackageItem pi;
  pi.quantity = 1;
  const std::int32_t lunch = askForId(insertRequest("Package", wire(p) + i32(1) + wire(pi)));
  ASSERT_GT(lunch, 0);
  // The first set meal in an empty table gets the number 1, though the request set none.
  EXPECT_EQ(read<Package>(lunch, [](Package& r) { return std::make_pair(r.id, r.items.length()); }),
            std::make_pair(1, std::size_t{1}));

  // Copied before the update, so it holds the version that the first of the two updates below uses
  // up.
  const std::string sent = read<Discount>(oid, [](Discount& r) { return wire(r); });
  item.quantity = 3;
  // One line replaces the two stored ones. Sending the very same bytes again conflicts, because
  // this update has raised the version.
  EXPECT_EQ(ask(updateRequest("Discount", oid, sent + i32(1) + wire(item))), i32(STATUS_DONE));
  EXPECT_EQ(ask(updateRequest("Discount", oid, sent + i32(1) + wire(item))), i32(STATUS_CONFLICT))
      << "the version moved on";
  read<Discount>(oid, [](Discount& r) {
    dbCursor<DiscountItem> items;
    EXPECT_EQ(r.items.length(), 1u);
    if (r.items.length() == 1) {
      // The quantity of 3 shows that the remaining line is the new one and not one of the old
      // lines, which had 2.
      EXPECT_EQ(items.at(r.items[0])->quantity, 3);
    }
    return 0;
  });
}

}  // namespace
