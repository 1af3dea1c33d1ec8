#pragma once
// "version.cfg" in the working folder holds the record layout the folder's
// database was last opened with, as a decimal integer and a line end. Each
// server build accepts only its own layout and the one before it (which it
// converts and then records as its own), so an old database is carried
// forward one build at a time and a newer database is never opened by an
// older build.
#include <optional>
#include <string>

inline constexpr char versionFileName[] = "version.cfg";

struct VersionGateResult {
  bool accepted = false;
  std::string refusal;  // the message when refused (Big5)
  // The version the file held; nothing when the file is missing or holds
  // no number.
  std::optional<long long> stored;
  bool rewrite = false;  // accepted, and the file must be written with the build's version
};

// The check alone: `content` is the file's text (nothing when the file is
// missing), `build` the program's record layout.
VersionGateResult checkSchemaVersion(const std::optional<std::string>& content, int build);

// Reads "version.cfg" in the folder, checks it and, when it is accepted but
// does not hold the build's version (a missing file included), writes the
// build's version into it (a write that fails is ignored).
VersionGateResult runSchemaVersionGate(const std::string& folder, int build);
