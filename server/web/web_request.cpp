/*
 * Keeps a request's body and uploads in the connection's user data: webRequest creates the state
 * on demand, the lookups only read it, releaseRequest cleans up and frees it.
 */
#include "server/web/web_request.h"

#include <cstring>
#include <filesystem>

#include "link/message/www_connection.h"

namespace {

void releaseRequest(void* p) {
  auto* request = static_cast<WebRequest*>(p);
  request->end();
  delete request;
}

const WebRequest* findRequest(const WWWconnection& con) {
  // The release function's address marks user data set here; anything else gives null, not a wrong
  // cast.
  return con.releaseUserData == releaseRequest ? static_cast<const WebRequest*>(con.userData) : nullptr;
}

}  // namespace

void WebRequest::end() {
  body = nullptr;
  uploads.clear();
  if (!uploadFolder.empty()) {
    // A failed delete is ignored and the path still cleared, so a second end() does nothing.
    std::error_code ec;
    std::filesystem::remove_all(uploadFolder, ec);
    uploadFolder.clear();
  }
}

WebRequest& webRequest(WWWconnection& con) {
  if (const WebRequest* r = findRequest(con)) return *const_cast<WebRequest*>(r);
  auto* r = new WebRequest;
  con.setUserData(r, releaseRequest);
  return *r;
}

const char* requestBody(const WWWconnection& con) {
  const WebRequest* r = findRequest(con);
  return r != nullptr ? r->body : nullptr;
}

const char* uploadedFile(const WWWconnection& con, const char* name) {
  const WebRequest* r = findRequest(con);
  if (r == nullptr) return nullptr;
  for (auto it = r->uploads.rbegin(); it != r->uploads.rend(); ++it) {
    // The pointer belongs to the upload's string, so it dies when end() clears the list.
    if (it->name == name) return it->path.c_str();
  }
  return nullptr;
}
