#pragma once
// Fetching the remote-support program from the maker's FTP server (libcurl,
// passive mode, TLS when the server offers it). The file arrives as
// "<program>.part" beside its final place and a later attempt continues it;
// it becomes "<program>" (mode 0700) only when it is as long as the server
// says and its SHA-256 is the one in the settings, so a half or foreign
// file is never run. The password never leaves this object except to the
// server.
#include <cstdint>
#include <functional>
#include <string>

struct SupportDownloadSettings {
  std::string host;  // "host" or "host:port"
  std::string user;
  std::string password;
  std::string program;  // a plain file name, used here and on the server
  std::string sha256;   // hex
};

class SupportDownload {
 public:
  SupportDownload(SupportDownloadSettings settings, std::string folder);
  ~SupportDownload();  // ends the FTP session (QUIT)
  SupportDownload(const SupportDownload&) = delete;
  SupportDownload& operator=(const SupportDownload&) = delete;

  // Logs in and asks the size of the program: false when the server cannot
  // be reached, refuses the login or does not tell the size.
  bool connect();
  bool connected() const { return connected_; }
  std::int64_t remoteSize() const { return remoteSize_; }

  // Fetches the rest of the part file; progress(bytes so far, the resumed
  // part included) runs during the transfer and cancels it by answering
  // false. Then checks and keeps the file: true when "<program>" is there.
  // A failed transfer keeps the part for the next attempt; a complete part
  // that fails the check is deleted.
  bool fetch(const std::function<bool(std::int64_t)>& progress);

  // Ends the FTP session now: QUIT on an idle session; one whose transfer
  // was aborted is closed (the server sees the connection end).
  void close();

  std::string programPath() const;
  std::string partPath() const;

 private:
  bool keepIfSound();
  SupportDownloadSettings settings_;
  std::string folder_;
  void* curl_ = nullptr;
  bool connected_ = false;
  std::int64_t remoteSize_ = -1;
};

// A plain file name: not empty, no separator, not "." or "..".
bool isPlainFileName(const std::string& name);
// The SHA-256 of a file as lower-case hex; empty when it cannot be read.
std::string fileSha256(const std::string& path);
