#pragma once
// A named block of memory shared by every process of the machine that opens
// the same name: the stand-in for a named kernel object.
//
// Unlike kernel objects, POSIX shared memory outlives a process killed with
// SIGKILL. So every holder keeps a shared lock on the object for as long as it
// has it open; an opener that finds no live holder treats the object as new
// and initialises it afresh, whatever a dead process left behind. When the
// last holder closes, the name is removed.
#include <cstddef>
#include <functional>
#include <string>

namespace platform {

class SharedRegion {
 public:
  SharedRegion() = default;
  ~SharedRegion();
  SharedRegion(const SharedRegion&) = delete;
  SharedRegion& operator=(const SharedRegion&) = delete;

  // Opens the region called `name` (any text: it is made a valid object name)
  // of `size` bytes. When no live process holds it, the region is zeroed and
  // `init` runs on it before any other opener can see it; `created()` then
  // answers true. Returns 0 or an errno value.
  int open(const std::string& name, std::size_t size,
           const std::function<void(void*)>& init = {});

  // An anonymous region private to this process (for unnamed objects).
  int openPrivate(std::size_t size, const std::function<void(void*)>& init = {});

  void close();

  void* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool created() const { return created_; }
  bool isOpen() const { return data_ != nullptr; }
  const std::string& name() const { return name_; }

 private:
  int fd_ = -1;
  void* data_ = nullptr;
  std::size_t size_ = 0;
  bool created_ = false;
  bool anonymous_ = false;
  std::string name_;
};

}  // namespace platform
