#pragma once
// Random bytes from the kernel's secure source, for everything a stranger
// must not guess: first passwords, web session tokens.
#include <cstddef>

namespace platform {

// Fills the buffer; throws std::runtime_error when the kernel gives none.
void secureRandom(void* out, std::size_t size);

}  // namespace platform
