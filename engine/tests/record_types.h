#pragma once
// Record classes of the record and cursor tests. They register their tables
// at program start, as the system's record classes do, so every database
// these tests open holds them.
#include <cstdint>

#include "engine/cursor.h"

namespace engine_test {

struct Entry {
  std::int32_t key;
  const char* name;
  std::int32_t qty;
  static dbTableDescriptor dbDescriptor;
};

// Like a date field: a structure of one stamp.
struct Stamp {
  std::int32_t stamp;
};

// An array element with a text of its own.
struct Line {
  const char* name;
  std::int32_t qty;
};

// Every kind of field.
struct Sample {
  bool flag;
  std::int8_t tiny;
  std::int16_t small;
  std::int32_t number;
  std::int64_t big;
  float amount;
  double total;
  const char* text;
  dbReference<Entry> item;
  dbArray<dbReference<Entry>> items;
  dbArray<signed char> bytes;
  Stamp when;
  char code[6];
  dbArray<Line> lines;
  const char* tail;
  static dbTableDescriptor dbDescriptor;
};

// Owners and pets point at each other; removing an owner removes its pets.
struct Pet;
struct Owner {
  const char* name;
  dbArray<dbReference<Pet>> pets;
  static dbTableDescriptor dbDescriptor;
};
struct Pet {
  const char* name;
  dbReference<Owner> owner;
  static dbTableDescriptor dbDescriptor;
};

}  // namespace engine_test
