#pragma once
// References between records: the object id of the referenced record.
#include "engine/format.h"

class dbAnyReference {
 public:
  dbAnyReference(oid_t oid = 0) : oid(oid) {}
  oid_t getOid() const { return oid; }
  bool isNull() const { return oid == 0; }
  friend bool operator==(const dbAnyReference& a, const dbAnyReference& b) { return a.oid == b.oid; }

 protected:
  oid_t oid;
};

// A reference to a record of T's table; in a record it is exactly the 4-byte id.
template <class T>
class dbReference : public dbAnyReference {
 public:
  dbReference(oid_t oid = 0) : dbAnyReference(oid) {}
};

static_assert(sizeof(dbAnyReference) == 4);
