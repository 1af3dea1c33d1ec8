/*
 * Writes the HTML that surrounds a page's own content, and a complete page for errors. A page
 * calls the header function, puts its body on the same connection and ends with the footer; the
 * text goes out in the order of these calls. writeWebErrorPage() runs that whole sequence itself.
 */
#include "server/web/page_frame.h"

#include <string>

#include "server/admin/server_form.h"
#include "link/message/www_connection.h"
#include "server/web/reply.h"

bool writeWebPageHeader(WWWconnection& con, const char* title, const char* loadScript) {
  writeHtmlHead(con);
  con.withEncoding(WWWconnection::encodingRaw).putText("<LINK href='bootstrap.css' rel=stylesheet>");
  con.withEncoding(WWWconnection::encodingRaw).putText("<SCRIPT language=javascript src='common.js'></SCRIPT>");
  con.withEncoding(WWWconnection::encodingRaw)
      .putText("<html><head><title>")
      .putText(title)
      .putText(
          "</title><LINK href='bootstrap.css' type=text/css rel=stylesheet><meta http-equiv=Content-Type "
          "content=text/html; charset=big5><meta name='viewport' content='width=device-width, initial-scale=1, "
          "maximum-scale=1, user-scalable=no'></head>");
  con.setEncoding(WWWconnection::encodingRaw);
  // The script lands between double quotes in the onLoad attribute, so it must quote its own
  // strings with single quotes, as the product list does with formatTable('oTable').
  if (loadScript != nullptr) {
    con.putText("<body bgcolor=#FFFFFF text=#000000 onLoad=\"").putText(loadScript).putText("\">");
  } else {
    con.putText("<body bgcolor=#FFFFFF text=#000000>");
  }
  // The shop's name is the one the database keeps for receipts; a database
  // without it shows no banner.
  AboutConfigShopName shop;
  std::string name;
  if (shop.read(name)) {
    con.withEncoding(WWWconnection::encodingRaw)
        .putText("<center><h1>")
        .putText(name.c_str())
        .putText("</h1><P><h3>")
        .putText(title)
        .putText("</h3>");
  }
  con.setEncoding(WWWconnection::encodingRaw);
  return true;
}

// The result is always true, so a page can end with "return writeWebPageFooter(con)" and report
// itself as answered.
bool writeWebPageFooter(WWWconnection& con) {
  con.withEncoding(WWWconnection::encodingRaw).putText("</center></body></html>");
  return true;
}

void writeLoginAgainButton(WWWconnection& con) {
  con.withEncoding(WWWconnection::encodingRaw)
      .putText(
          "<P><input type=button class='btn btn-lg btn-primary btn-block'  value='重新登入' "
          "onclick=\"location='?page=webLogin'\">");
}

// Starts with the header, which ends the reply head, so a page must choose this before it has
// written anything itself. The back button goes one step back in the browser's history.
bool writeWebErrorPage(WWWconnection& con, const char* message) {
  writeWebPageHeader(con, "錯誤信息");
  con.withEncoding(WWWconnection::encodingRaw)
      .putText("<CENTER><H1>")
      .putText(message)
      .putText(
          "</H1><p><input type=button class='btn btn-lg btn-primary btn-block' value='返回上一頁' "
          "onClick=javascript:history.go(-1)></CENTER>");
  writeLoginAgainButton(con);
  writeWebPageFooter(con);
  return true;
}
