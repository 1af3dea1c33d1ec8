#pragma once
// The filter text a client sends with a list request. It is never query
// text: it is read with a small grammar of its own, every field it names must
// be on the list's allow-list, every value it holds is bound as a query
// parameter, and the query is rebuilt from literal pieces chosen from tables
// in the code. A text outside the grammar is refused, and the list then
// answers as for an empty selection.
//
// The grammar (keywords lower case, as the query language spells them):
//
//   filter    := ["and"] [condition] [order]      a leading "and" only where the
//                                                 list puts its own condition first
//   condition := operand {("and" | "or") operand}
//   operand   := "(" condition ")"
//              | "exists" var ":" "(" condition ")"   inside: array[var].path fields
//              | field op value ["escape" 'c']        escape only after like
//   op        := "=" | "!=" | "<>" | ">" | ">=" | "<" | "<=" | "like"
//   value     := 'quoted text' (a quote doubled inside) | number | -number
//              | "true" | "false" | "null"
//   order     := "order" "by" field ["asc" | "desc"] {"," field ["asc" | "desc"]}
//
// The condition keeps the order and grouping the client wrote, so a list
// selects exactly what the same text selected as query text: "and a=1 or b=2"
// after the list's own condition R still reads as "R and a=1 or b=2".
//
// Which comparisons a field takes follows its kind: texts take every
// operator and like with a quoted text; numbers take the six comparisons
// with a number; booleans and references take = and != (true/false, an
// object id or null). A password field is never compared in a query: the
// term must stand in the top-level "and" chain, is taken out of the
// condition, and the list checks each record's stored hash with
// passwordMatches.
//
//   const FilterField customerFields[] = {
//       {"id", "id", FieldKind::text},
//       {"name", "name", FieldKind::text},
//       {"category", "category", FieldKind::reference},
//       {"cards[].id", "cards[i].id", FieldKind::text},   // inside exists only
//   };
//   const FilterVocabulary customerFilter{customerFields};
//
//   ListFilter filter(text, customerFilter, FilterPlace::whole);
//   dbQuery q;
//   filter.addCondition(q);        // nothing when the text is empty
//   q.add(" order by name");
//   if (!filter.refused()) count = cursor.select(q);
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/query.h"

enum class FieldKind : std::uint8_t { text, integer, real, boolean, reference, password };

// One field a list's filter may name. `name` is the field as the client
// writes it; an element field of an array is written with empty brackets
// ("items[].product.name") and may appear only inside exists. `query` is the
// same field in the query language, from a literal ("items[i].product.name":
// exists always names its variable i).
struct FilterField {
  const char* name;
  dbQueryText query;
  FieldKind kind;
  // For a field reached through a reference a record may leave empty: the
  // reference, tested first so that such a record simply does not match
  // (following an empty reference stops the whole request).
  dbQueryText through = "";
};

// A field an order clause may name.
struct OrderField {
  const char* name;
  dbQueryText query;
};

// The allow-list of one list. Without order fields an order clause is
// refused (the list orders by itself).
struct FilterVocabulary {
  std::span<const FilterField> fields;
  std::span<const OrderField> order = {};
};

enum class FilterPlace : std::uint8_t {
  whole,     // the text is the whole condition (and perhaps an order clause)
  appended,  // it follows the list's own condition: empty, or begins with "and"
};

class ListFilter {
 public:
  // Parses `text` against the vocabulary; refused() tells the outcome. The
  // vocabulary must outlive the filter.
  ListFilter(std::string_view text, const FilterVocabulary& vocabulary, FilterPlace place);
  ~ListFilter();
  // The bound values live in the filter: it stays where it is while any
  // query built from it selects.
  ListFilter(const ListFilter&) = delete;
  ListFilter& operator=(const ListFilter&) = delete;

  // The text is outside the grammar or names a field not on the allow-list.
  bool refused() const { return refused_; }
  bool hasCondition() const;

  // Appends the condition to q, as the client wrote it (with its leading
  // " and " in the appended place). Nothing when there is none or the text
  // was refused.
  void addCondition(dbQuery& q) const;
  // Appends " order by ..." when the text had an order clause.
  void addOrder(dbQuery& q) const;

  // The clear password the text asked for, if it named a password field.
  bool hasPassword() const { return hasPassword_; }
  // True without a password term; otherwise whether the clear password
  // matches the stored hash (constant time; a stored value from an older
  // database that is not a hash yet is compared as text).
  bool passwordMatches(std::string_view storedHash) const;

  // The condition and order as they will run, values in place: for tests
  // and logs (a password shows as ***).
  std::string describe() const;

  struct Node;
  struct Value;

 private:
  bool refused_ = false;
  bool hasPassword_ = false;
  bool leadingAnd_ = false;
  std::string password_;
  std::unique_ptr<Node> condition_;
  std::vector<std::pair<const OrderField*, bool>> order_;  // field, descending
  // Bound values; never resized after parsing, so their addresses hold.
  std::vector<Value> values_;
};

// Typed search text made into a "contains" pattern for like with escape
// '!': '%' + text + '%' with every '%', '_' and '!' of the text escaped.
// Matching is by bytes, so Big5 text escapes safely byte by byte.
std::string containsPattern(std::string_view typed);
