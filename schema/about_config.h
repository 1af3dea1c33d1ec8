#pragma once
// The one record that says how far a database's data has been carried: the
// shop's name and the last one-time correction step that ran on it. The
// server keeps the data patch level of the shop database here; a terminal
// keeps the step of its local settings upgrade in its own copy.
#include <cstdint>

#include "schema/fields.h"

struct AboutConfig {
  const char* regName = "";  // the shop's name (LOGIN sends it, the server's title shows it)
  std::int16_t version = 0;  // the last correction step that ran; 0 in a new record

  static dbTableDescriptor dbDescriptor;
};
