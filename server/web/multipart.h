#pragma once
// Our reader of "multipart/form-data" bodies (browser forms with files).
// Everything is a view into the body, which the caller keeps; nothing is
// read outside it, whatever the body holds.
#include <string_view>
#include <vector>

// One part of the body.
struct FormPart {
  std::string_view name;      // the form field's name
  std::string_view fileName;  // as the client sent it (not used as a path)
  bool isFile = false;        // the part's head names a file
  std::string_view content;   // the bytes between the part's head and the next boundary
};

// The boundary of a "multipart/form-data" content type (quotes removed);
// empty when the type is another or names no boundary.
std::string_view multipartBoundary(std::string_view contentType);

// Splits the body into its parts. Parts without a form-data disposition or
// without a name are passed over. False when the body does not follow the
// form: no opening boundary, a part head without its empty line, or a part
// without the boundary that ends it.
bool parseMultipartForm(std::string_view body, std::string_view boundary, std::vector<FormPart>& parts);
