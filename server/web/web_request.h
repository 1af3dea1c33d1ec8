#pragma once
// What a page may read of its request besides the parameters
// (WWWconnection::get): the body text of a POST and the files uploaded with
// a multipart form. Both live until the request ends.
#include <string>
#include <vector>

class WWWconnection;

// The body of a POST whose content type is neither multipart nor
// "binary/octet-stream" (a form or a JSON text), zero-terminated; null when
// the request has none.
const char* requestBody(const WWWconnection& con);

// The path of the temporary file holding the file part `name` of this
// request's multipart body (the last one of that name), or null. Only a
// file part counts: a form field or query parameter of the same name is no
// upload. The file is deleted when the request ends; a page that keeps it
// moves it away first (it lies on the working folder's disk).
const char* uploadedFile(const WWWconnection& con, const char* name);

// The server's side of the same state, kept in the connection's user data.
struct WebRequest {
  struct Upload {
    std::string name;
    std::string path;
  };

  const char* body = nullptr;  // in the connection's arena
  std::vector<Upload> uploads;
  std::string uploadFolder;  // this request's own folder, when it has uploads

  // Forgets the body and deletes this request's upload folder.
  void end();
};

// The request state of a connection served by the web server, made on first use.
WebRequest& webRequest(WWWconnection& con);
