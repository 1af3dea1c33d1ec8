#pragma once
// Record classes of the selection and index tests, registered at program
// start. `Goods` has indexes of every kind; `PlainGoods` is the same record
// with none, so every query can be answered both ways.
#include <cstdint>

#include "engine/cursor.h"

namespace select_test {

struct Stamp {
  std::int32_t stamp;
};

struct Shelf {
  const char* label;  // hashed
  std::int32_t floor;  // T-tree
  static dbTableDescriptor dbDescriptor;
};

struct Goods {
  std::int32_t serial;  // no index: the record's identity in the tests
  std::int32_t code;    // hashed
  std::int32_t rank;    // T-tree
  const char* name;     // T-tree
  const char* barcode;  // hashed
  double price;         // T-tree
  std::int32_t plain;   // no index
  Stamp when;           // T-tree on when.stamp
  dbReference<Shelf> shelf;  // hashed
  static dbTableDescriptor dbDescriptor;
};

struct PlainGoods : Goods {
  static dbTableDescriptor dbDescriptor;
};

// A value of every kind twice, one field with a T-tree and one hashed;
// `PlainMixed` is the same record without indexes.
struct Mixed {
  std::int32_t serial;
  std::int8_t i1t;
  std::int16_t i2h;
  std::int32_t i4t;
  std::int32_t i4h;
  std::int64_t i8t;
  std::int64_t i8h;
  float r4t;
  float r4h;
  double r8t;
  double r8h;
  const char* st;
  const char* sh;
  static dbTableDescriptor dbDescriptor;
};

struct PlainMixed : Mixed {
  static dbTableDescriptor dbDescriptor;
};

// Records linked for START FROM / FOLLOW BY.
struct Part {
  std::int32_t serial;
  dbReference<Part> next;
  dbArray<dbReference<Part>> children;
  static dbTableDescriptor dbDescriptor;
};

// Desks and clerks point at each other (inverse references).
struct Clerk;
struct Desk {
  const char* label;  // T-tree
  dbArray<dbReference<Clerk>> clerks;
  static dbTableDescriptor dbDescriptor;
};
struct Clerk {
  const char* name;  // hashed
  dbReference<Desk> desk;
  static dbTableDescriptor dbDescriptor;
};

}  // namespace select_test
