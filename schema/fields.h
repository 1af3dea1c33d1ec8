#pragma once
// What every record class of the shop needs to describe itself to the engine.
#include <cstdint>

#include "engine/array.h"
#include "engine/descriptor.h"
#include "engine/reference.h"
#include "schema/layout.h"

// The member constructor for a member stored under another name: an older
// layout may keep a value under a name of its own (e.g. "quantity4") that
// the current code reads from one member in every build.
#define DB_FIELD_AS(Record, member, storedName, flags)                                                        \
  (new dbFieldDescriptor(storedName, offsetof(Record, member), sizeof(static_cast<Record*>(nullptr)->member), \
                         (flags)))
