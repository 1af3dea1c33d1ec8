/*
 * Fills a buffer from getrandom, looping until no byte is left to fill.
 */
#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace platform {

void secureRandom(void* out, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(out);
  while (size > 0) {
    ssize_t n = ::getrandom(bytes, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("getrandom: ") + std::strerror(errno));
    }
    // A call may give fewer bytes than asked; the next one continues after them.
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace platform
