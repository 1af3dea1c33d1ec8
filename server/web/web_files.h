#pragma once
// The web files the program brings along: the log-in page "login.htm", the
// style sheet "bootstrap.css" and the script "common.js" of the HTML pages
// (their sources are server/web/files/). They are served from the working
// folder like any file there; the web server puts each one in when the
// folder has none, and never overwrites a shop's own.
#include <span>
#include <string>
#include <string_view>

struct WebFile {
  std::string_view name;
  std::string_view bytes;
};

std::span<const WebFile> builtInWebFiles();

// Writes each built-in file the folder lacks (whole or not at all).
void installWebFiles(const std::string& folder);
