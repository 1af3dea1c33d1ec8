/*
 * Turns a request path into the real path of a file that may be sent, or into nothing.
 * decodeUrlPath rewrites the raw path in place and has to run first; staticFilePath then checks
 * the decoded text and resolves it on disk, and staticContentType picks the announced type from
 * the decoded text.
 */
#include "server/web/static_files.h"

#include <array>
#include <filesystem>

#include "link/message/www_connection.h"
#include "server/web/http_text.h"

namespace {

constexpr std::array<std::string_view, 10> servedEndings = {"html", "htm", "css", "js", "jpg",
                                                            "jpeg", "png", "gif", "ico", "json"};

bool hasServedEnding(std::string_view path) {
  std::size_t dot = path.rfind('.');
  std::size_t slash = path.rfind('/');
  // A dot before the last slash belongs to a folder name: "a.js/readme" has no ending.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return false;
  std::string_view ending = path.substr(dot + 1);
  for (std::string_view e : servedEndings) {
    if (equalsIgnoringCase(ending, e)) return true;
  }
  return false;
}

}  // namespace

std::size_t decodeUrlPath(char* path, std::size_t length) {
  const char* src = path;
  const char* end = path + length;
  char* dst = path;
  while (src < end) {
    char c = decodeUrlCharacter(src, end);
    // The first dot is already stored when the second arrives, so it is taken back: "a/../b" ends
    // as "a/".
    if (c == '.' && dst > path && dst[-1] == '.') {
      --dst;  // the path ends before the ".."
      break;
    }
    *dst++ = c;
  }
  *dst = '\0';
  return static_cast<std::size_t>(dst - path);
}

std::optional<std::string> staticFilePath(const std::string& folder, std::string_view decodedPath) {
  std::string path(decodedPath);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.empty() || path.front() == '/' || path.find(':') != std::string::npos ||
      path.find('\0') != std::string::npos || !hasServedEnding(path)) {
    return std::nullopt;
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path root = fs::canonical(folder, ec);
  if (ec) return std::nullopt;
  // Fails for a file that does not exist. Both paths are canonical, so comparing folders below is
  // exact.
  fs::path file = fs::canonical(root / path, ec);
  if (ec || !fs::is_regular_file(file, ec)) return std::nullopt;
  fs::path where = file.parent_path();
  if (where != root) {
    fs::path photos = fs::canonical(root / "photo", ec);
    if (ec || where != photos) return std::nullopt;
  }
  return file.string();
}

const char* staticContentType(std::string_view decodedPath) {
  return decodedPath.find(".jpg") != std::string_view::npos ? "image/jpeg" : "text/html";
}
