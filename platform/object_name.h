#pragma once
// Names of objects shared between processes (shared memory, semaphores,
// events, mutexes). The engine names them after the database, whose name
// may be any folder name, non-ASCII included; POSIX wants one leading '/',
// no other '/', and at most 255 bytes.
#include <string>
#include <string_view>

namespace platform {

// Maps any text to a valid POSIX shared-object name. Distinct inputs give
// distinct names (long ones are cut and carry a hash of the whole text).
std::string objectName(std::string_view raw);

}  // namespace platform
