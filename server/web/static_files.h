#pragma once
// Which file of the working folder a request path names, if any.
//
// Only the web files of the working folder itself and the photos in its
// "photo" folder are served, and only by the endings html, htm, css, js,
// jpg, jpeg, png, gif, ico and json (any case): never the database, the
// backups, the journal, the settings or the language files. The path is
// decoded ("+" is a blank, "%XX" a byte), cut at its first "..", a
// backslash read as "/"; a path that is absolute or names a drive is no
// file. What is left is resolved with every symbolic link followed, and
// the file it reaches must lie in one of the two folders.
#include <optional>
#include <string>
#include <string_view>

// Decodes a URL path in place: "+" becomes a blank, "%" and two characters
// one byte; decoding stops at the first ".." (decoded), where the path then
// ends. Returns the decoded length.
std::size_t decodeUrlPath(char* path, std::size_t length);

// The file a decoded path (without its leading "/") names, resolved; none
// when it is not one the server hands out.
std::optional<std::string> staticFilePath(const std::string& folder, std::string_view decodedPath);

// The content type the server announces for a file: "image/jpeg" when the
// path holds ".jpg" (exactly so), else "text/html".
const char* staticContentType(std::string_view decodedPath);
