/*
 * Gives query tests a schema to compile against, hand-packed records to evaluate on, and a text
 * form of compiled trees to compare. The plain structs mirror application objects, and the
 * functions beside them build descriptor chains that tie struct members to database fields. A
 * record image takes its layout from a described table, gathers values by field name in a byte
 * buffer, and can then be stored through the database. It relies on the table's stored offsets, so
 * the table descriptor has to be complete before an image is built. Syntax errors are collected
 * instead of thrown, so a test can go on and inspect them.
 */
#pragma once
// Tables, record images and tree renderings shared by the query tests.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/compiler.h"
#include "engine/database.h"
#include "engine/descriptor.h"
#include "engine/expr.h"
#include "engine/interpret.h"
#include "engine/query.h"

// Test access to the text of a query: conditions generated at run time
// (long literals, random texts), which code outside the tests cannot add.
struct dbQueryTestPeer {
  static void addText(dbQuery& q, const char* text) { q.append(dbQueryElement::qText, text, nullptr); }
};

namespace query_test {

struct Stamp {
  std::int32_t stamp;
};

struct Category {
  const char* name;
  std::int32_t rank;
  dbReference<Category> parent;
};

// The members differ in storage form on purpose: integers of 1, 2, 4 and 8 bytes, both real
// widths, a text, a reference, four arrays, a nested struct and raw bytes. A new member becomes
// visible to queries only once productFields describes it as well.
struct Product {
  std::int32_t oid;
  bool canSale;
  std::int8_t small;
  std::int16_t mid;
  std::int32_t price;
  std::int64_t big;
  float amount;
  double cost;
  const char* name;
  dbReference<Category> category;
  dbArray<dbReference<Category>> options;
  dbArray<signed char> bytes;
  dbArray<std::int32_t> counts;
  dbArray<const char*> tags;
  Stamp transDate;
  char raw[8];
};

// A computed component of Stamp: the stamp divided by 1000.
class ThousandsTrampoline : public dbAnyMethodTrampoline {
 public:
  using dbAnyMethodTrampoline::dbAnyMethodTrampoline;
  // The value is copied out with memcpy because a packed record gives no alignment guarantee for a
  // 4-byte read. Integer division drops the remainder: a stamp of 1700000000 yields 1700000, and
  // 999 yields 0.
  void invoke(char* data, void* result) override {
    std::int32_t stamp;
    std::memcpy(&stamp, data + field->storedOffset, 4);
    std::int32_t v = stamp / 1000;
    std::memcpy(result, &v, 4);
  }
  // Returning the same object keeps this trampoline in use, with no specialised replacement.
  dbAnyMethodTrampoline* optimize() override { return this; }
};

// An array element has no member of its own in a struct, so no offset is given. Its size is what
// has to be set by hand, and the describe functions then add the element type.
inline dbFieldDescriptor* elementOf(std::size_t size) {
  dbFieldDescriptor* e = new dbFieldDescriptor("[]");
  e->appSize = size;
  return e;
}

inline dbFieldDescriptor* stampComponents() {
  dbFieldDescriptor* thousands = new dbFieldDescriptor("thousands", 0, 0, 0);
  // The type is the int4 code shifted by tpMethodBase, which marks the component as computed while
  // still telling the compiler that the result is a 4-byte integer. The trampoline takes the
  // descriptor as its argument, so the descriptor has to be created first.
  thousands->type = thousands->appType = dbFieldDescriptor::tpInt4 + dbFieldDescriptor::tpMethodBase;
  thousands->method = new ThousandsTrampoline(thousands);
  return dbChainFields({describeInt4Field(DB_FIELD(Stamp, stamp, 0)), thousands});
}

// The parent field names its target table as text, so Category can refer to itself without needing
// its own finished descriptor here.
inline dbFieldDescriptor* categoryFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(Category, name, 0)),
      describeInt4Field(DB_FIELD(Category, rank, 0)),
      describeRefField(DB_FIELD(Category, parent, 0), "Category"),
  });
}

// Each call allocates a new chain of descriptors, so two tables built from it share none. Arrays
// of numbers and texts need an element descriptor and an allocator for their element type, while
// the nested struct carries its components as a chain of its own.
inline dbFieldDescriptor* productFields() {
  return dbChainFields({
      describeInt4Field(DB_FIELD(Product, oid, 0)),
      describeBoolField(DB_FIELD(Product, canSale, 0)),
      describeInt1Field(DB_FIELD(Product, small, 0)),
      describeInt2Field(DB_FIELD(Product, mid, 0)),
      describeInt4Field(DB_FIELD(Product, price, 0)),
      describeInt8Field(DB_FIELD(Product, big, 0)),
      describeReal4Field(DB_FIELD(Product, amount, 0)),
      describeReal8Field(DB_FIELD(Product, cost, 0)),
      describeStringField(DB_FIELD(Product, name, 0)),
      describeRefField(DB_FIELD(Product, category, 0), "Category"),
      describeRefArrayField(DB_FIELD(Product, options, 0), "Category"),
      describeByteArrayField(DB_FIELD(Product, bytes, 0)),
      describeArrayField(DB_FIELD(Product, counts, 0), describeInt4Field(elementOf(4)),
                         &dbArray<std::int32_t>::allocateArray),
      describeArrayField(DB_FIELD(Product, tags, 0), describeStringField(elementOf(sizeof(const char*))),
                         &dbArray<const char*>::allocateArray),
      new dbFieldDescriptor("transDate", offsetof(Product, transDate), sizeof(Stamp), 0, nullptr, stampComponents()),
      describeRawBinaryField(DB_FIELD(Product, raw, 0), 1),
  });
}

// Catches query errors (and counts them) instead of printing them; other
// classes go the usual way (printed and thrown).
class QuietDatabase : public dbDatabase {
 public:
  // Returning normally from a syntax error lets the code that reported it carry on, so callers
  // detect failure through queryErrors. The counter only grows; a test running several queries on
  // one database has to compare differences or reset it. The message is copied into a string and
  // does not depend on the caller's buffer.
  void handleError(int errClass, const char* msg, int arg) override {
    if (errClass == dbQuerySyntaxError) {
      queryErrors += 1;
      lastMessage = msg;
      lastPosition = arg;
      return;
    }
    dbDatabase::handleError(errClass, msg, arg);
  }
  int queryErrors = 0;
  std::string lastMessage;
  int lastPosition = -1;
};

// A packed record image built field by field, as the database stores it.
class RecordImage {
 public:
  // The fixed part starts zeroed, then every text outside an array gets a one-byte empty string. A
  // text that the test does not set therefore has size 1 and a valid offset instead of size 0 and
  // offset 0.
  explicit RecordImage(const dbTableDescriptor& table) : table_(table), bytes_(table.fixedSize, 0) {
    for (const dbFieldDescriptor* fd = table.allFields; fd != nullptr; fd = fd->nextInTable) {
      if (fd->type == dbFieldDescriptor::tpString && (fd->attr & dbFieldDescriptor::ComponentOfArray) == 0) {
        text(fd->longName.c_str(), "");
      }
    }
  }
  const dbFieldDescriptor& field(const char* longName) const {
    for (const dbFieldDescriptor* fd = table_.allFields; fd != nullptr; fd = fd->nextInTable) {
      if (fd->longName == longName) return *fd;
    }
    // The failure is recorded but does not stop the test. The first field is returned because a
    // reference must refer to something, so later writes with a misspelt name land in that field.
    ADD_FAILURE() << "no field " << longName;
    return *table_.allFields;
  }
  template <class T>
  RecordImage& set(const char* name, T value) {
    // The width written is that of T, not of the field. The argument needs the exact stored type:
    // a plain int given for a 2-byte field would also overwrite the two bytes after it.
    std::memcpy(&bytes_[field(name).storedOffset], &value, sizeof value);
    return *this;
  }
  RecordImage& bytes(const char* name, const void* data, std::size_t n) {
    std::memcpy(&bytes_[field(name).storedOffset], data, n);
    return *this;
  }
  RecordImage& text(const char* name, const char* s) {
    // The pair is the size including the terminating zero and the offset from the start of the
    // record. In an image of 40 bytes, "ab" gives {3, 40}, and the image grows to 43. The offset
    // must be taken before the insertion. Setting the same text twice leaves the earlier bytes
    // behind, unreferenced.
    std::uint32_t words[2] = {static_cast<std::uint32_t>(std::strlen(s) + 1), static_cast<std::uint32_t>(bytes_.size())};
    bytes_.insert(bytes_.end(), s, s + words[0]);
    std::memcpy(&bytes_[field(name).storedOffset], words, 8);
    return *this;
  }
  // The body starts on a multiple of 4, so an image of 29 bytes is padded to 32 and the array's
  // offset becomes 32. Elements are copied as they lie in memory, which suits only types whose
  // stored and in-memory forms are the same.
  RecordImage& array(const char* name, const void* elements, std::size_t count, std::size_t elementSize) {
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);
    std::uint32_t words[2] = {static_cast<std::uint32_t>(count), static_cast<std::uint32_t>(bytes_.size())};
    const char* p = static_cast<const char*>(elements);
    bytes_.insert(bytes_.end(), p, p + count * elementSize);
    std::memcpy(&bytes_[field(name).storedOffset], words, 8);
    return *this;
  }
  // An array of strings: the texts follow the body, each offset counted from its element.
  RecordImage& texts(const char* name, const std::vector<std::string>& values) {
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);
    std::size_t body = bytes_.size();
    std::uint32_t words[2] = {static_cast<std::uint32_t>(values.size()), static_cast<std::uint32_t>(body)};
    bytes_.resize(body + values.size() * 8);
    for (std::size_t i = 0; i < values.size(); i++) {
      // For "a" and "bc" the body holds two 8-byte pairs. The first text starts 16 bytes after
      // element 0, giving {2, 16}; the second starts at body + 18, which is 10 bytes after element
      // 1, giving {3, 10}.
      std::uint32_t element[2] = {static_cast<std::uint32_t>(values[i].size() + 1),
                                  static_cast<std::uint32_t>(bytes_.size() - (body + i * 8))};
      std::memcpy(&bytes_[body + i * 8], element, 8);
      bytes_.insert(bytes_.end(), values[i].c_str(), values[i].c_str() + values[i].size() + 1);
    }
    std::memcpy(&bytes_[field(name).storedOffset], words, 8);
    return *this;
  }
  // Stores the image as a new record of its table (inside a write transaction).
  oid_t insert(dbDatabase& db) const {
    oid_t oid = db.newRecord(table_.tableId, bytes_.size());
    char* w = db.writableRecord(oid);
    // The header is skipped so that the size and table links set up by newRecord stay as they are;
    // the image's own header bytes are only zeros.
    std::memcpy(w + sizeof(dbRecord), bytes_.data() + sizeof(dbRecord), bytes_.size() - sizeof(dbRecord));
    return oid;
  }
  const std::vector<char>& bytes() const { return bytes_; }

 private:
  const dbTableDescriptor& table_;
  std::vector<char> bytes_;
};

// A compiled tree as text: "(int> price ?)".
inline std::string render(const dbExprNode* n) {
  if (n == nullptr) return "nil";
  int k = n->kind;
  static const char* const relations[6] = {"=", "<>", ">", ">=", "<", "<="};
  // Operands are rendered recursively in their stored order, and their number comes from the node
  // kind. An absent operand shows up as "nil" instead of being dropped.
  auto join = [&](const std::string& head) {
    std::string s = "(" + head;
    for (int i = 0; i < dbExprNode::operandCount(k); i++) s += " " + render(n->operand[i]);
    return s + ")";
  };
  // A direct field load prints as the bare long name. A load through another operand, tested next,
  // prints as a dot node with that operand inside.
  if (dbIsFieldLoad(k)) return n->field->longName;
  if (dbIsFieldLoadAt(k)) return join("." + std::string(n->field != nullptr ? n->field->name : "[]"));
  if (dbIsMethodCall(k)) return join("call:" + std::string(n->field->name));
  if (dbIsParameter(k)) return "?";
  switch (k) {
    case opIntLiteral:
      return std::to_string(n->ivalue);
    case opRealLiteral: {
      char b[32];
      std::snprintf(b, sizeof b, "%g", n->fvalue);
      return b;
    }
    case opStringLiteral:
      return "'" + std::string(n->str.chars) + "'";
    case opTrue:
      return "true";
    case opFalse:
      return "false";
    case opNull:
      return "null";
    case opCurrent:
      return "current";
    case opFirst:
      return "first";
    case opLast:
      return "last";
    case opVoid:
      return "void";
    case opVariable:
      return "$" + std::to_string(n->offset);
    case opDeref:
      return join("deref");
    case opGetAt:
      return join("at");
    case opCharAt:
      return join("char");
    case opArrayLength:
    case opStringLength:
      return join("length");
    case opOr:
      return join("or");
    case opAnd:
      return join("and");
    case opNot:
      return join("not");
    case opIsNull:
      return join("isnull");
    case opIntNeg:
    case opRealNeg:
      return join("neg");
    case opIntToReal:
      return join("real");
    case opIntToReference:
      return join("ref");
    case opLike:
    case opLikeEscape:
      return join("like");
    case opInString:
      return join("in-string");
    case opExists:
      return join("exists$" + std::to_string(n->offset));
    default:
      break;
  }
  // Comparisons come in blocks of six per operand type, in the order of the relations table. Code
  // opIntEq + 8 gives family 1 and relation 2, so "real>". Reordering the opcodes would silently
  // change these names.
  if (k >= opIntEq && k <= opRefNe) {
    static const char* const families[6] = {"int", "real", "str", "raw", "bool", "ref"};
    int family = (k - opIntEq) / 6;
    int relation = (k - opIntEq) % 6;
    // Boolean and reference comparisons are counted from their own first codes, since the division
    // by six does not hold for them.
    if (k >= opBoolEq) {
      family = k >= opRefEq ? 5 : 4;
      relation = k - (k >= opRefEq ? opRefEq : opBoolEq);
    }
    return join(std::string(families[family]) + relations[relation]);
  }
  if (k >= opIntAdd && k <= opIntPow) return join(std::string(1, "+-*/&|^"[k - opIntAdd]));
  // Both real power codes print as "r^", so a test cannot tell an integer exponent from a real one
  // by the operator alone.
  if (k >= opRealAdd && k <= opRealPowInt) return join(std::string("r") + "+-*/^^"[k - opRealAdd]);
  if (k >= opInArrayBool && k <= opInArrayReference) return join("in-array");
  if (k >= opIntBetween && k <= opRawBetween) return join("between");
  // A kind without a name is shown by its number, so an unexpected opcode still appears in the
  // failure text.
  return join("#" + std::to_string(k));
}

}  // namespace query_test
