#pragma once
// How a page writes its reply. The server puts the status line, the length
// and "Connection: close" in front; a page writes one of the head forms
// below (each ends the head with an empty line) and then its body. A page
// that writes no head at all is answered "404 Not found".
//
//   writeHtmlHead(con);                 // HTML and plain text pages
//   con.withEncoding(WWWconnection::encodingRaw).putText("<b>").putText(name).putText("</b>");
//
//   JsonWriter json;                    // JSON services: Big5 in, UTF-8 out
//   json.text("total", "2");
//   json.beginArray("Items");
//   json.beginObject().text("name", product.name).number("oid", product.oid).end();
//   json.end();
//   writeJsonReply(con, json);
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class WWWconnection;

// "Content-type: text/html; charset=big5": HTML pages and plain text answers.
void writeHtmlHead(WWWconnection& con);
// The JSON services: readable by a web page of any origin.
void writeJsonHead(WWWconnection& con);
// The ordering service ("json", "customerExist"): as the JSON services, with
// the request header a device's web view sends, and a text/html type.
void writeOrderingHead(WWWconnection& con);
// The XML stock answer.
void writeXmlHead(WWWconnection& con);

// One JSON text, written as it is built. Texts are given in the server's
// code page (Big5) and come out as UTF-8; each is converted first and then
// escaped, so a Big5 character whose second byte is a backslash stays one
// character. Members appear in the order they are written.
class JsonWriter {
 public:
  // Starts the outer object.
  JsonWriter();

  // The name of the next value, inside an object.
  JsonWriter& key(std::string_view big5Name);
  // Values: inside an object after key(), inside an array on their own.
  JsonWriter& text(std::string_view big5Text);
  JsonWriter& number(std::int64_t value);
  JsonWriter& beginObject();
  JsonWriter& beginArray();
  // Members: key(name) and the value in one call.
  JsonWriter& text(std::string_view name, std::string_view big5Text) { return key(name).text(big5Text); }
  JsonWriter& number(std::string_view name, std::int64_t value) { return key(name).number(value); }
  JsonWriter& beginObject(std::string_view name) { return key(name).beginObject(); }
  JsonWriter& beginArray(std::string_view name) { return key(name).beginArray(); }
  // Closes the innermost open object or array.
  JsonWriter& end();

  // The UTF-8 text, every open object and array closed.
  const std::string& finish();

 private:
  void beforeValue();
  void appendString(std::string_view big5);

  std::string out_;
  // Per open container: whether a value has been written in it yet, and
  // whether it is an array.
  struct Level {
    bool array;
    bool hasValue;
  };
  std::vector<Level> open_;
  bool afterKey_ = false;
};

// The JSON service head and the writer's text as the body.
void writeJsonReply(WWWconnection& con, JsonWriter& json);

// A text for HTML or XML that never ends its element or attribute: & < > "
// and ' as &amp; &lt; &gt; &quot; &#39; (Big5 stays Big5: no trail byte
// is one of these).
std::string markupEscaped(std::string_view text);

// The JSON text of a UTF-8 string value (quotes included): the escapes of
// the double quote, the backslash and the slash, \b \t \n \f \r, and
// \u00XX for every other control byte.
void appendJsonString(std::string& out, std::string_view utf8);
