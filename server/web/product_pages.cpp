#include "server/web/product_pages.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

#include "common/amount_format.h"
#include "engine/cursor.h"
#include "engine/ostix.h"
#include "platform/random.h"
#include "schema/photo.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/server/service_tables.h"
#include "server/admin/server_state.h"
#include "server/protocol/commands/product_photos.h"
#include "link/message/www_connection.h"
#include "server/web/catalogue_kit.h"
#include "server/web/product_catalogue.h"
#include "server/web/page_frame.h"
#include "server/web/reply.h"
#include "server/web/web_devices.h"
#include "server/web/web_request.h"

namespace {

constexpr int pageRows = 25;
constexpr char productError[] = "產品錯誤.";

WWWconnection& raw(WWWconnection& con) { return con.withEncoding(WWWconnection::encodingRaw); }

// A number below 99999999 that makes each link new to the browser's cache.
int cacheBreaker() {
  std::uint32_t bits = 0;
  platform::secureRandom(&bits, sizeof bits);
  return static_cast<int>(bits % 99999999u);
}

bool updatesAllowed() {
  dbCursor<ServerSetup> setups;
  return setups.selectAll() > 0 && setups.current()->updateWeb;
}

// The product named by "oid".
enum class Lookup { noParameter, unreadable, notFound, found };

Lookup requestedProduct(WWWconnection& con, std::int32_t& oid) {
  const char* text = con.get("oid");
  if (text == nullptr) return Lookup::noParameter;
  if (!strictInt(text, oid)) return Lookup::unreadable;
  ostixCursor<Product> products;
  return products.at(dbReference<Product>(static_cast<oid_t>(oid))) != nullptr ? Lookup::found : Lookup::notFound;
}

// The photo cell and the detail lines of the product pages.
void writeProductDetails(WWWconnection& con, std::int32_t oid, const Product& p) {
  if (productPhotoExists(oid, false)) {
    raw(con).putText("<td><img src=").putText(webPhotoName(oid).c_str()).putText("></td>");
  }
  raw(con).putText("<td>");
  const std::string category = categoryName(p.category);
  raw(con).putText("類別:").putText(category.c_str()).putText("<BR>");
  raw(con).putText("名稱:").putText(p.name).putText("<BR>");
  raw(con).putText("條碼:").putText(p.barcode).putText("<BR>");
  raw(con).putText("摘要一:").putText(p.description1).putText("<BR>");
  raw(con).putText("摘要二:").putText(p.description2).putText("<BR>");
  if (const std::optional<BranchLine> line = firstBranchLine(p)) {
    raw(con).putText("售價:").putText(formatDecimals(line->price, -1).c_str()).putText("<BR>");
  }
}

// The forms that change the product, shown only while updates are allowed.
void writeChangeForms(WWWconnection& con, std::int32_t oid, const Product& p) {
  raw(con).putText(
      "<FORM name=uploadForm  enctype='multipart/form-data' Content-Disposition: form-data method=post action='/'>"
      "<P>更改圖案檔案:<input type=file name=datafile size=40>"
      "<input type=hidden name=page value=uploadProduct>"
      "<input type=hidden name=oid value='");
  raw(con).putInt(oid);
  raw(con).putText("'><input type='submit' name='Submit' value='傳送檔案'></FORM>");
  raw(con).putText("<FORM name=updateForm  action= method=post><BR>摘要一:<input name=description1 value='");
  const std::string value = markupEscaped(p.description1);
  con.appendBytes(value.data(), value.size());
  raw(con).putText("'><input type=hidden name=page value=updateProduct><input type=hidden name=oid value='");
  raw(con).putInt(oid);
  raw(con).putText("'><input type='submit' name='Submit' value='更改'></FORM>");
}

// The index of "searchProduct": absent is 0; nullopt when it is no number.
std::optional<std::int32_t> firstRow(WWWconnection& con) {
  const char* text = con.get("index");
  if (text == nullptr) return 0;
  std::int32_t index = 0;
  if (!strictInt(text, index)) return std::nullopt;
  return index < 0 ? 0 : index;
}

// The chosen category: the leading digits of "category", 0 for all.
std::int32_t chosenCategory(WWWconnection& con) {
  const char* text = con.get("category");
  std::int32_t value = 0;
  for (const char* c = text; c != nullptr && *c >= '0' && *c <= '9'; ++c) {
    if (value > 214748363) return 0;
    value = value * 10 + (*c - '0');
  }
  return value;
}

void writePageButton(WWWconnection& con, const char* label, const char* buttonType, std::int32_t index,
                     std::int32_t category) {
  std::string html = std::string("<input type=button ") + buttonType +
                     "class='btn btn-lg btn-primary btn-block' value='" + label +
                     "' onClick=\"location='?page=searchProduct&session=0&index=" + std::to_string(index);
  if (category != 0) html += "&category=" + std::to_string(category);
  html += "'\">";
  con.appendBytes(html.data(), html.size());
}

}  // namespace

bool searchProductPage(WWWconnection& con) {
  const std::optional<std::int32_t> index = firstRow(con);
  if (!index) return true;  // no head: the server answers "404 Not found"
  const std::int32_t category = chosenCategory(con);
  writeWebPageHeader(con, "產品列表", "formatTable('oTable');inputForm['name'].focus()");
  raw(con).putText("<FORM name=inputForm action= method=post><INPUT type=hidden value=searchProduct name=page>");
  raw(con).putText("<INPUT type=hidden value=").putInt(0).putText(" name=session>");
  raw(con).putText("<INPUT type=hidden value=").putInt(cacheBreaker()).putText(" name=ran>");
  raw(con).putText(category == 0 ? "類別:<select name=category><option value=0 selected>所有</option>"
                                 : "類別:<select name=category><option value=0 >所有</option>");
  {
    ostixCursor<ProductCategory> categories;
    dbQuery byId("order by id");
    for (bool on = categories.select(byId) > 0 && categories.first(); on; on = categories.next()) {
      const bool chosen = static_cast<std::int32_t>(categories.currentId()) == category;
      raw(con)
          .putText("<option value=")
          .putInt(static_cast<int>(categories.currentId()))
          .putText(chosen ? " selected>" : ">")
          .putText(categories.current()->name)
          .putText("</option>");
    }
  }
  raw(con).putText("</select><INPUT type=submit class='btn btn-lg btn-primary btn-block' value=尋找>");

  // Chosen from the catalogue in memory in order of the barcodes; the rows
  // read from the records as they are (one gone meanwhile is left out).
  const std::shared_ptr<const ProductCatalogue> catalogue = productCatalogue();
  std::vector<oid_t> chosen;
  catalogue->forEachByBarcode([&](std::size_t i) {
    const CatalogueEntry& e = catalogue->entries[i];
    if (e.canSale && (category == 0 || e.category == static_cast<oid_t>(category))) chosen.push_back(e.oid);
  });
  const std::int32_t total = static_cast<std::int32_t>(chosen.size());
  if (total == 0) {
    raw(con).putText("<P>沒有資料");
  } else {
    const std::int32_t last = *index + pageRows < total ? *index + pageRows : total;
    raw(con)
        .putText(" 總數: ")
        .putInt(total)
        .putText(" --- 顯示: ")
        .putInt(*index + 1)
        .putText(" 至 ")
        .putInt(last)
        .putText("<P>");
    if (*index != 0) writePageButton(con, "上一頁", "type=button ", *index - pageRows, category);
    if (*index + pageRows < total) writePageButton(con, "下一頁", "", *index + pageRows, category);
    raw(con).putText(
        "<P><Table id=oTable border=1><TR><TH width=60>類別<TH>名稱<TH width=50>條碼<TH width=50>功能</TR>");
    ostixCursor<Product> products;
    for (std::int32_t row = *index; row < last; ++row) {
      const Product* p = products.at(dbReference<Product>(chosen[static_cast<std::size_t>(row)]));
      if (p == nullptr) continue;
      const std::string categoryText = categoryName(p->category);
      raw(con)
          .putText("<TR><TD width=60>")
          .putText(categoryText.c_str())
          .putText("<TD>")
          .putText(p->name)
          .putText("<TD width=50>")
          .putText(p->barcode)
          .putText("<TD width=50><a href='?page=selectProduct&oid=")
          .putInt(static_cast<int>(chosen[static_cast<std::size_t>(row)]))
          .putText("&r=")
          .putInt(cacheBreaker())
          .putText("'>檢視</a></TR>");
    }
    raw(con).putText("</TABLE>");
  }
  raw(con).putText("</FORM><P>");
  return writeWebPageFooter(con);
}

bool selectProductPage(WWWconnection& con) {
  std::int32_t oid = 0;
  switch (requestedProduct(con, oid)) {
    case Lookup::unreadable: return true;
    case Lookup::noParameter:
    case Lookup::notFound: return writeWebErrorPage(con, productError);
    case Lookup::found: break;
  }
  ostixCursor<Product> products;
  const Product* p = products.at(dbReference<Product>(static_cast<oid_t>(oid)));
  writeWebPageHeader(con, "檢視產品");
  raw(con).putText("<table><tr>");
  writeProductDetails(con, oid, *p);
  raw(con).putText(
      "<P><input type=button class='btn btn-lg btn-primary btn-block' value='返回列表' "
      "onClick=javascript:history.go(-1)></tr></table>");
  // Only the shop's own PCs (webDeviceAddresses) may change a product: a
  // browser elsewhere is not offered forms it could not send.
  if (updatesAllowed() && webDeviceAllowed(con.peer ? con.peer.get() : "")) writeChangeForms(con, oid, *p);
  return writeWebPageFooter(con);
}

namespace {

// The start of the pages that change a product: the device, the product
// and the shop's switch (else the error page). False when the page is done.
bool openProductChange(WWWconnection& con, std::int32_t& oid) {
  requireWebDevice(con);
  const Lookup lookup = requestedProduct(con, oid);
  if (lookup == Lookup::unreadable) return false;
  if (lookup != Lookup::found || !updatesAllowed()) {
    writeWebErrorPage(con, productError);
    return false;
  }
  return true;
}

}  // namespace

bool updateProductPage(WWWconnection& con) {
  std::int32_t oid = 0;
  if (!openProductChange(con, oid)) return true;
  const char* description = con.get("description1");
  // The reads above end before the write lock is asked for.
  theDatabase.commit();
  theDatabase.beginExclusive();
  ostixCursor<Product> products(dbCursorForUpdate);
  Product* p = products.at(dbReference<Product>(static_cast<oid_t>(oid)));
  if (p == nullptr || !updatesAllowed()) return writeWebErrorPage(con, productError);
  // Written as a till's change is: a till holding the old copy sees the
  // new version and cannot write the old description back.
  p->description1 = description != nullptr ? description : "";
  p->version = static_cast<std::int8_t>(p->version + 1);
  products.update();

  writeWebPageHeader(con, "成功更改產品");
  raw(con).putText("<CENTER><table><tr>");
  writeProductDetails(con, oid, *p);
  raw(con).putText(
      "</tr></table></CENTER><P><CENTER><input type=button class=button value='返回列表' "
      "onClick=javascript:history.go(-2)></CENTER>");
  return writeWebPageFooter(con);
}

namespace {

std::optional<std::string> readUpload(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// The photo steps of an upload; false when nothing was changed.
bool storeUploadedPhoto(std::int32_t oid, const char* upload) {
  // Decoded and scaled, and both new files written complete, before the
  // database is locked or anything is replaced.
  const std::optional<std::string> bytes = readUpload(upload);
  if (!bytes) return false;
  const std::optional<PreparedPhoto> photo = preparePhoto(*bytes);
  if (!photo) return false;
  theDatabase.commit();
  std::optional<PhotoReplacement> files;
  try {
    files.emplace(webFolder(), oid, *photo);
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "uploadProduct: %s\n", e.what());
    return false;
  }
  // Under the exclusive lock: the record first, then the two renames. Two
  // uploads for one product replace both files one after the other.
  theDatabase.beginExclusive();
  ostixCursor<Product> products(dbCursorForUpdate);
  Product* p = products.at(dbReference<Product>(static_cast<oid_t>(oid)));
  if (p == nullptr || !updatesAllowed()) return false;
  p->hasPhoto = true;
  p->version = static_cast<std::int8_t>(p->version + 1);
  products.update();
  try {
    files->install();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "uploadProduct: %s\n", e.what());
    theDatabase.rollback();
    return false;
  }
  return true;
}

}  // namespace

bool uploadProductPage(WWWconnection& con) {
  std::int32_t oid = 0;
  if (!openProductChange(con, oid)) return true;
  writeHtmlHead(con);
  // Only this request's own file part counts as the upload.
  const char* upload = uploadedFile(con, "datafile");
  const bool stored = upload != nullptr && storeUploadedPhoto(oid, upload);
  con.appendBytes(stored ? "OK" : "FAIL", stored ? 2 : 4);
  return true;
}

namespace {

const PageEntry pages[] = {
    {"searchProduct", searchProductPage},
    {"selectProduct", selectProductPage},
    {"updateProduct", updateProductPage},
    {"uploadProduct", uploadProductPage},
};

}  // namespace

std::span<const PageEntry> productPages() { return pages; }
