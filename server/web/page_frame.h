#pragma once
// The frame of every HTML page of the web server: the head with the shop's
// banner, the footer, and the error page. Pages are Big5, as the head's
// meta line says; every value put into them is HTML-escaped.
//
//   writeWebPageHeader(con, "主目錄");
//   con.withEncoding(WWWconnection::encodingRaw).putText("<td>").putText(name).putText("</td>");
//   writeWebPageFooter(con);
class WWWconnection;

// The content-type line (it ends the reply head), the style sheet and the
// script of the working folder, the HTML head with the title, the body tag
// (with an onLoad script when one is given), and, when the shop has a
// name, the banner with the name and the title.
bool writeWebPageHeader(WWWconnection& con, const char* title, const char* loadScript = nullptr);
bool writeWebPageFooter(WWWconnection& con);
// A whole page: the message, a back button and a log-in-again button.
bool writeWebErrorPage(WWWconnection& con, const char* message);

// The log-in-again button of the error and log-out pages.
void writeLoginAgainButton(WWWconnection& con);
