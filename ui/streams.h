#pragma once
// Byte streams: a stream in memory and a stream over a file, with a read and
// write position, as the screens and the server pass data around.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace ui {

// Raised when a stream cannot be read, written or opened.
class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TStream {
 public:
  virtual ~TStream() = default;
  // Reads up to count bytes at the position; returns how many were read.
  virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
  // Writes count bytes at the position; returns how many were written.
  virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
  virtual std::int64_t Size() const = 0;
  virtual std::int64_t Position() const = 0;
  virtual void setPosition(std::int64_t position) = 0;

  // Reads or writes exactly count bytes; raises EStreamError when it cannot.
  void ReadBuffer(void* buffer, std::int64_t count);
  void WriteBuffer(const void* buffer, std::int64_t count);
  // Copies count bytes (0: the whole source from its start) from source.
  std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

class TMemoryStream : public TStream {
 public:
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Size() const override { return static_cast<std::int64_t>(data_.size()); }
  std::int64_t Position() const override { return position_; }
  void setPosition(std::int64_t position) override { position_ = position < 0 ? 0 : position; }
  void Clear();
  void setSize(std::int64_t size);
  const char* Memory() const { return data_.data(); }
  std::string str() const { return std::string(data_.begin(), data_.end()); }
  void LoadFromFile(const std::string& path);
  void SaveToFile(const std::string& path) const;

 private:
  std::vector<char> data_;
  std::int64_t position_ = 0;
};

enum TFileMode : unsigned {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmCreate = 0xFF00,
};

class TFileStream : public TStream {
 public:
  // Opens the file (fmCreate makes it anew, empty); raises EStreamError.
  TFileStream(const std::string& path, unsigned mode, unsigned permissions = 0644);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Size() const override;
  std::int64_t Position() const override { return position_; }
  void setPosition(std::int64_t position) override { position_ = position < 0 ? 0 : position; }
  // Makes what was written durable on disk.
  void Flush();

 private:
  int fd_ = -1;
  std::int64_t position_ = 0;
};

}  // namespace ui
