/*
 * Turns a filter text written by the client into a condition and an order that may be added to a
 * database query. The constructor runs the whole parse: a scanner cuts the text into tokens, a
 * recursive-descent parser checks them against the vocabulary and builds a tree of nodes, and the
 * values go into a separate vector that the nodes index. Later the tree is walked again to write
 * the query, with names, operators and escapes taken from literals in the code and the vocabulary,
 * and the client's values bound as parameters. A password term is taken out of the tree and
 * checked apart, against a stored hash. A text outside the grammar or the vocabulary refuses the
 * filter as a whole.
 */
#include "server/protocol/lists/filter.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "schema/password.h"

// ---- the parsed form ----------------------------------------------------------------------

struct ListFilter::Value {
  // Tells which one of the members below holds the value; both sinks switch on it, so a new kind
  // needs a case in each of them.
  enum Kind : std::uint8_t { isText, isInteger, isReal, isBoolean, isReference } kind = isText;
  std::string chars;             // text
  const char* pointer = nullptr;  // bound for text: set once parsing is over
  std::int64_t integer = 0;
  double real = 0;
  bool flag = false;
  std::int32_t oid = 0;
};

namespace {

// The order must stay that of opText, which emit() indexes with the enumerator's number.
enum class Op : std::uint8_t { eq, ne, gt, ge, lt, le, like };

// What stands right of the operator when it is no bound value.
enum class Literal : std::uint8_t { none, null };

}  // namespace

// One node of the parsed condition. The kind decides which members count: a chain uses operands
// and orBefore, a group or exists uses inner, a term uses the rest. Nodes own their children, but
// point into the vocabulary for their field, so the vocabulary must outlive the filter.
struct ListFilter::Node {
  enum Kind : std::uint8_t { chain, group, exists, term } kind = term;
  // chain: operands, and before each but the first its connective (true: or)
  std::vector<std::unique_ptr<Node>> operands;
  // One entry shorter than operands: orBefore[i - 1] stands between operands i - 1 and i. For "a
  // or b and c" it holds true, false. Whoever removes an operand must remove a connective too.
  std::vector<bool> orBefore;
  // group, exists: the chain inside
  std::unique_ptr<Node> inner;
  // term
  const FilterField* field = nullptr;
  Op op = Op::eq;
  Literal literal = Literal::none;
  // An index and not a pointer, because values_ may move its elements as it grows during parsing.
  // Not read when literal is null.
  std::size_t value = 0;  // index into values_
  char escape = 0;        // like ... escape 'c'; 0 for none
};

namespace {

// ---- literal pieces of the rebuilt query ---------------------------------------------------

constexpr dbQueryText opText[] = {"=", "!=", ">", ">=", "<", "<=", " like "};

struct EscapeText {
  char c;
  dbQueryText text;
};
// The escape characters a pattern may name (each one a literal of its own:
// the query language takes no parameter there).
constexpr EscapeText escapeTexts[] = {
    {'!', " escape '!'"}, {'\\', " escape '\\'"}, {'#', " escape '#'"}, {'^', " escape '^'"},
    {'~', " escape '~'"}, {'/', " escape '/'"},   {'|', " escape '|'"}, {'@', " escape '@'"},
    {'$', " escape '$'"}, {'&', " escape '&'"},   {'*', " escape '*'"}, {'+', " escape '+'"},
    {'=', " escape '='"}, {'?', " escape '?'"},   {':', " escape ':'"}, {';', " escape ';'"},
};

// Answers null for a character that is not in the table. term() uses that as its test, which is
// why emit() can dereference the result without asking again.
const dbQueryText* escapeText(char c) {
  for (const EscapeText& e : escapeTexts) {
    if (e.c == c) return &e.text;
  }
  return nullptr;
}

constexpr std::size_t maxQuotedLength = 4096;  // as the query language's own limit
// The limit also bounds the recursion of emit() and holdsPassword() and the destruction of the
// tree, since all of them follow the same nesting.
constexpr int maxDepth = 32;                   // parentheses and exists, nested

// ---- tokens -------------------------------------------------------------------------------

enum class Tok : std::uint8_t {
  end,
  name,
  text,
  number,
  lparen,
  rparen,
  lbracket,
  rbracket,
  dot,
  comma,
  colon,
  minus,
  op,
  bad,
};

// The spelling is a view into the client's text and is valid only as long as that text; a quoted
// text is a copy, because undoing its doubled quotes changes it.
struct Token {
  Tok kind = Tok::end;
  std::string_view spelling;  // names and numbers as written
  std::string text;           // a quoted text, quotes undone
  Op op = Op::eq;
};

// Takes ASCII letters only, so a byte of any other script outside quotes makes a bad token. Inside
// quotes such bytes are kept as they are.
bool isNameStart(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; }
bool isNameChar(unsigned char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}

  // Answers the next token and moves past it. At the end of the text it answers Tok::end, the
  // default kind, however often it is called. Whatever fits no token becomes Tok::bad, which
  // Parser::advance() refuses.
  Token next() {
    Token t;
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r' || s_[pos_] == '\n')) ++pos_;
    if (pos_ >= s_.size()) return t;
    const std::size_t start = pos_;
    const unsigned char c = static_cast<unsigned char>(s_[pos_++]);
    switch (c) {
      case '(': t.kind = Tok::lparen; return t;
      case ')': t.kind = Tok::rparen; return t;
      case '[': t.kind = Tok::lbracket; return t;
      case ']': t.kind = Tok::rbracket; return t;
      case '.': t.kind = Tok::dot; return t;
      case ',': t.kind = Tok::comma; return t;
      case ':': t.kind = Tok::colon; return t;
      case '-': t.kind = Tok::minus; return t;
      case '=': return op(t, Op::eq);
      case '!':
        // A lone "!" leaves the switch, is neither digit nor name start, and so ends as a bad
        // token.
        if (peek() == '=') return ++pos_, op(t, Op::ne);
        break;
      case '<':
        if (peek() == '=') return ++pos_, op(t, Op::le);
        if (peek() == '>') return ++pos_, op(t, Op::ne);
        return op(t, Op::lt);
      case '>':
        if (peek() == '=') return ++pos_, op(t, Op::ge);
        return op(t, Op::gt);
      case '\'': {
        for (;;) {
          if (pos_ >= s_.size()) return bad(t);  // unterminated
          const char ch = s_[pos_++];
          if (ch == '\'') {
            // Two quotes in a row stand for one quote inside the text: 'O''Neil' gives O'Neil. A
            // quote followed by anything else closes the text.
            if (peek() != '\'') break;
            ++pos_;
          }
          // Tested before the character is added, so exactly 4096 characters pass and one more
          // makes the token bad. The count is of the text with its quotes undone.
          if (t.text.size() == maxQuotedLength) return bad(t);
          t.text.push_back(ch);
        }
        t.kind = Tok::text;
        return t;
      }
      default:
        break;
    }
    if (isDigit(c)) {
      while (pos_ < s_.size() && isDigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      // The dot belongs to the number only when a digit follows: "1.5" is one token, while "1."
      // gives a number and a dot, which the parser then refuses.
      if (peek() == '.' && pos_ + 1 < s_.size() && isDigit(static_cast<unsigned char>(s_[pos_ + 1]))) {
        ++pos_;
        while (pos_ < s_.size() && isDigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      }
      // A number runs into no letter ("12a" is no number).
      if (pos_ < s_.size() && isNameChar(static_cast<unsigned char>(s_[pos_]))) return bad(t);
      t.kind = Tok::number;
      t.spelling = s_.substr(start, pos_ - start);
      return t;
    }
    if (isNameStart(c)) {
      while (pos_ < s_.size() && isNameChar(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      t.kind = Tok::name;
      t.spelling = s_.substr(start, pos_ - start);
      return t;
    }
    return bad(t);
  }

 private:
  // Answers '\0' at the end of the text, so the callers can compare it without a bounds check of
  // their own.
  char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
  static Token& op(Token& t, Op o) {
    t.kind = Tok::op;
    t.op = o;
    return t;
  }
  static Token& bad(Token& t) {
    t.kind = Tok::bad;
    return t;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

// Thrown inside the parser only; the constructor turns it into refused().
struct Refused {};

}  // namespace

// ---- the parser ---------------------------------------------------------------------------

namespace {

// Recursive descent with one token of lookahead: tok_ is the token not yet consumed, and each
// method leaves it on the first token after what it has read. An error is thrown as Refused, from
// the constructor too, since that already reads the first token.
class Parser {
 public:
  using Node = ListFilter::Node;
  using Value = ListFilter::Value;

  Parser(std::string_view text, const FilterVocabulary& vocabulary, std::vector<Value>& values)
      : scanner_(text), vocabulary_(vocabulary), values_(values) {
    advance();
  }

  bool atEnd() const { return tok_.kind == Tok::end; }
  // Keywords are compared exactly and are lower case: "AND" is an ordinary name here, so it joins
  // no conditions.
  bool atKeyword(std::string_view word) const { return tok_.kind == Tok::name && tok_.spelling == word; }
  void expectKeyword(std::string_view word) {
    if (!atKeyword(word)) throw Refused{};
    advance();
  }
  void expectEnd() const {
    if (!atEnd()) throw Refused{};
  }

  // condition := operand {("and" | "or") operand}
  std::unique_ptr<Node> chain() {
    // The chain is kept flat, with no grouping by precedence. As emit() writes operands and
    // connectives in the same order, the query language applies its own precedence to them.
    auto n = std::make_unique<Node>();
    n->kind = Node::chain;
    n->operands.push_back(operand());
    for (;;) {
      if (atKeyword("and") || atKeyword("or")) {
        n->orBefore.push_back(atKeyword("or"));
        advance();
        n->operands.push_back(operand());
      } else {
        return n;
      }
    }
  }

  // order := "order" "by" item {"," item}
  void order(std::vector<std::pair<const OrderField*, bool>>& items) {
    expectKeyword("order");
    expectKeyword("by");
    for (;;) {
      // Element fields are not allowed in an order, so a name with brackets is refused here,
      // before the lookup.
      const std::string name = path(false);
      const OrderField* field = nullptr;
      for (const OrderField& f : vocabulary_.order) {
        if (name == f.name) field = &f;
      }
      if (field == nullptr) throw Refused{};
      bool descending = false;
      if (atKeyword("desc")) {
        descending = true;
        advance();
      } else if (atKeyword("asc")) {
        advance();
      }
      items.emplace_back(field, descending);
      if (tok_.kind != Tok::comma) return;
      advance();
    }
  }

 private:
  void advance() {
    tok_ = scanner_.next();
    if (tok_.kind == Tok::bad) throw Refused{};
  }
  void expect(Tok kind) {
    if (tok_.kind != kind) throw Refused{};
    advance();
  }
  static bool isKeyword(std::string_view w) {
    static constexpr std::string_view words[] = {"and", "or",   "like",  "escape", "exists", "order",
                                                 "by",  "asc",  "desc",  "true",   "false",  "null",
                                                 "not", "in",   "is",    "between"};
    for (std::string_view k : words) {
      if (w == k) return true;
    }
    return false;
  }
  std::string_view name() {
    // Keywords cannot serve as names, so a field or an exists variable called "order" or "in" is
    // refused. Words such as "not" and "between" have no rule in this grammar and are listed only
    // to be refused as names.
    if (tok_.kind != Tok::name || isKeyword(tok_.spelling)) throw Refused{};
    std::string_view n = tok_.spelling;
    advance();
    return n;
  }

  // field := name {"." name}, or inside exists array "[" var "]" {"." name}.
  // Answers the field as the allow-list writes it.
  std::string path(bool elementsAllowed) {
    std::string p(name());
    if (tok_.kind == Tok::lbracket) {
      advance();
      // The index must be the variable of the exists being read. Its name is then dropped: inside
      // "exists k:(...)", cards[k].id becomes "cards[].id", the spelling under which the
      // vocabulary lists it.
      if (!elementsAllowed || variable_.empty() || name() != variable_) throw Refused{};
      expect(Tok::rbracket);
      p += "[]";
      if (tok_.kind != Tok::dot) throw Refused{};  // an element is read through a field
    }
    while (tok_.kind == Tok::dot) {
      advance();
      p += '.';
      p += name();
    }
    return p;
  }

  std::unique_ptr<Node> operand() {
    if (tok_.kind == Tok::lparen) {
      Deeper d(*this);
      advance();
      auto n = std::make_unique<Node>();
      n->kind = Node::group;
      n->inner = chain();
      expect(Tok::rparen);
      return n;
    }
    if (atKeyword("exists")) {
      Deeper d(*this);
      // variable_ is non-empty exactly while an exists is being read, so this also catches one
      // hidden in parentheses inside another. A single level is enough for emit() to call every
      // variable i.
      if (!variable_.empty()) throw Refused{};  // one level of exists
      advance();
      variable_ = name();
      expect(Tok::colon);
      expect(Tok::lparen);
      auto n = std::make_unique<Node>();
      n->kind = Node::exists;
      n->inner = chain();
      expect(Tok::rparen);
      // Cleared once the exists is closed, so that a later term can no longer use the variable and
      // a second exists beside the first is accepted.
      variable_ = {};
      return n;
    }
    return term();
  }

  std::unique_ptr<Node> term() {
    auto n = std::make_unique<Node>();
    n->kind = Node::term;
    const std::string name = path(true);
    for (const FilterField& f : vocabulary_.fields) {
      if (name == f.name) n->field = &f;
    }
    // (path() has refused an element field outside its exists.)
    if (n->field == nullptr) throw Refused{};
    if (tok_.kind == Tok::op) {
      // The operator is stored before advance() replaces the token it is read from. value() needs
      // it as well, since the field's kind limits the operators.
      n->op = tok_.op;
    } else if (atKeyword("like")) {
      n->op = Op::like;
    } else {
      throw Refused{};
    }
    advance();
    value(*n);
    if (atKeyword("escape")) {
      if (n->op != Op::like) throw Refused{};
      advance();
      // The escape must be a single character from escapeTexts, because it is written into the
      // query as a literal and not bound.
      if (tok_.kind != Tok::text || tok_.text.size() != 1 || escapeText(tok_.text[0]) == nullptr) throw Refused{};
      n->escape = tok_.text[0];
      advance();
    }
    return n;
  }

  // Reads the value by the field's kind, not by how it looks: a quoted number on an integer field
  // is refused, as is a bare number on a text field. Text and numbers may be compared by order,
  // booleans and references only for equality, a password only with "=".
  void value(Node& n) {
    const FieldKind kind = n.field->kind;
    const bool equality = n.op == Op::eq || n.op == Op::ne;
    Value v;
    switch (kind) {
      case FieldKind::text:
      case FieldKind::password:
        if (tok_.kind != Tok::text) throw Refused{};
        if (kind == FieldKind::password && n.op != Op::eq) throw Refused{};
        v.kind = Value::isText;
        v.chars = std::move(tok_.text);
        advance();
        break;
      case FieldKind::integer:
      case FieldKind::real:
        if (n.op == Op::like) throw Refused{};
        number(v, kind == FieldKind::real);
        break;
      case FieldKind::boolean:
        if (!equality) throw Refused{};
        if (!atKeyword("true") && !atKeyword("false")) throw Refused{};
        v.kind = Value::isBoolean;
        v.flag = atKeyword("true");
        advance();
        break;
      case FieldKind::reference:
        if (!equality) throw Refused{};
        if (atKeyword("null")) {
          n.literal = Literal::null;
          advance();
          // Returns before a value is stored: null is written as a literal, so the node's index
          // keeps its default and emit() must look at the literal first.
          return;
        }
        number(v, false);
        // A reference is a whole number that fits 32 bits. "1.5" comes back from number() as a
        // real and is refused, as is 2147483648, one above the maximum.
        if (v.kind != Value::isInteger || v.integer < std::numeric_limits<std::int32_t>::min() ||
            v.integer > std::numeric_limits<std::int32_t>::max()) {
          throw Refused{};
        }
        v.kind = Value::isReference;
        v.oid = static_cast<std::int32_t>(v.integer);
        break;
    }
    n.value = values_.size();
    values_.push_back(std::move(v));
  }

  // number := ["-"] digits ["." digits]. Whole numbers are bound as
  // integers, others (and every value of a real field) as reals.
  void number(Value& v, bool asReal) {
    bool negative = false;
    if (tok_.kind == Tok::minus) {
      negative = true;
      advance();
    }
    if (tok_.kind != Tok::number) throw Refused{};
    const std::string_view s = tok_.spelling;
    const char* first = s.data();
    const char* last = s.data() + s.size();
    if (!asReal && s.find('.') == std::string_view::npos) {
      std::int64_t i = 0;
      auto r = std::from_chars(first, last, i);
      // The digits are read without their sign, so negating i cannot overflow. The lowest 64-bit
      // number is refused for the same reason: its digits alone are one above the maximum.
      if (r.ec != std::errc() || r.ptr != last) throw Refused{};
      v.kind = Value::isInteger;
      v.integer = negative ? -i : i;
    } else {
      double d = 0;
      auto r = std::from_chars(first, last, d);
      if (r.ec != std::errc() || r.ptr != last || !std::isfinite(d)) throw Refused{};
      v.kind = Value::isReal;
      v.real = negative ? -d : d;
    }
    advance();
  }

  // Counts one level of nesting for as long as it lives: 32 levels pass, the 33rd throws. When the
  // constructor throws, its destructor does not run and the count stays raised, which does not
  // matter as the refusal ends the parse.
  struct Deeper {
    explicit Deeper(Parser& p) : p_(p) {
      if (++p_.depth_ > maxDepth) throw Refused{};
    }
    ~Deeper() { --p_.depth_; }
    Parser& p_;
  };

  Scanner scanner_;
  Token tok_;
  const FilterVocabulary& vocabulary_;
  std::vector<Value>& values_;
  std::string_view variable_;  // of the exists being read
  int depth_ = 0;
};

// Where a rebuilt condition goes: a query, or a text for describe().
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void text(dbQueryText t) = 0;
  virtual void value(const ListFilter::Value& v) = 0;
};

class QuerySink : public Sink {
 public:
  explicit QuerySink(dbQuery& q) : q_(q) {}
  void text(dbQueryText t) override { q_.add(t); }
  void value(const ListFilter::Value& v) override {
    switch (v.kind) {
      // Binds the pointer and not the string, so it may run only after the ListFilter constructor
      // has set the pointers.
      case ListFilter::Value::isText: q_.bind(v.pointer); break;
      case ListFilter::Value::isInteger: q_.bind(v.integer); break;
      case ListFilter::Value::isReal: q_.bind(v.real); break;
      case ListFilter::Value::isBoolean: q_.bind(v.flag); break;
      case ListFilter::Value::isReference: q_.bind(v.oid); break;
    }
  }

 private:
  dbQuery& q_;
};

class TextSink : public Sink {
 public:
  void text(dbQueryText t) override { s += t.text(); }
  void value(const ListFilter::Value& v) override {
    switch (v.kind) {
      case ListFilter::Value::isText:
        s += '\'';
        for (char c : v.chars) {
          s += c;
          // Doubles a quote as the scanner expects it, so that a described text reads as it could
          // be typed in a filter.
          if (c == '\'') s += c;
        }
        s += '\'';
        break;
      case ListFilter::Value::isInteger: s += std::to_string(v.integer); break;
      case ListFilter::Value::isReal: {
        char buf[64];
        // The shortest form of a double needs at most 24 characters, so the buffer cannot be too
        // small and the error code is not looked at.
        auto r = std::to_chars(buf, buf + sizeof buf, v.real);
        s.append(buf, r.ptr);
        break;
      }
      case ListFilter::Value::isBoolean: s += v.flag ? "true" : "false"; break;
      case ListFilter::Value::isReference: s += std::to_string(v.oid); break;
    }
  }
  std::string s;
};

// Writes a node and all below it to the sink. Values go through out.value(), everything else is a
// literal or vocabulary text. With the customer fields, "exists k:(cards[k].id='7')" comes out as
// "exists i:((cards[i] != null and cards[i].id='7'))", the 7 being a bound parameter when the sink
// is a query.
void emit(const ListFilter::Node& n, const std::vector<ListFilter::Value>& values, Sink& out) {
  using Node = ListFilter::Node;
  switch (n.kind) {
    case Node::chain:
      for (std::size_t i = 0; i < n.operands.size(); ++i) {
        if (i > 0) out.text(n.orBefore[i - 1] ? dbQueryText(" or ") : dbQueryText(" and "));
        emit(*n.operands[i], values, out);
      }
      break;
    case Node::group:
      out.text("(");
      emit(*n.inner, values, out);
      out.text(")");
      break;
    case Node::exists:
      out.text("exists i:(");
      emit(*n.inner, values, out);
      out.text(")");
      break;
    case Node::term: {
      // A field reached through a reference gets a test that the reference is not null. The
      // parentheses keep the test with its comparison when the term stands in an "or" chain. With
      // "!=" too, a record whose reference is null does not match.
      const bool guarded = *n.field->through.text() != '\0';
      if (guarded) {
        out.text("(");
        out.text(n.field->through);
        out.text(" != null and ");
      }
      out.text(n.field->query);
      out.text(opText[static_cast<int>(n.op)]);
      if (n.literal == Literal::null) {
        out.text("null");
      } else {
        out.value(values[n.value]);
      }
      if (n.escape != 0) out.text(*escapeText(n.escape));
      if (guarded) out.text(")");
      break;
    }
  }
}

// Searches the whole subtree. The constructor calls it after taking out the top-level password
// term, so a hit means one inside a group or an exists.
bool holdsPassword(const ListFilter::Node& n) {
  if (n.kind == ListFilter::Node::term) return n.field->kind == FieldKind::password;
  if (n.inner != nullptr && holdsPassword(*n.inner)) return true;
  for (const auto& op : n.operands) {
    if (holdsPassword(*op)) return true;
  }
  return false;
}

}  // namespace

// ---- ListFilter ---------------------------------------------------------------------------

ListFilter::ListFilter(std::string_view text, const FilterVocabulary& vocabulary, FilterPlace place) {
  // The parser reads the text only within this constructor and the filter keeps copies of what it
  // needs, so the text may go away afterwards. The vocabulary may not.
  try {
    Parser p(text, vocabulary, values_);
    if (place == FilterPlace::appended) {
      // Empty, or "and" and a condition.
      if (p.atEnd()) return;
      // An appended text continues a condition the caller has already written, so it must open
      // with "and"; an order alone is refused in this place.
      p.expectKeyword("and");
      leadingAnd_ = true;
      condition_ = p.chain();
    } else if (!p.atEnd() && !p.atKeyword("order")) {
      condition_ = p.chain();
    }
    if (p.atKeyword("order")) {
      if (vocabulary.order.empty()) throw Refused{};
      p.order(order_);
    }
    // Anything left over refuses the filter, so a condition is not cut short in silence at the
    // first word that fits no rule.
    p.expectEnd();

    // Password terms leave the condition; only a top-level "and" chain may
    // hold one, so the records it selects are a superset of the answer.
    if (condition_ != nullptr) {
      Node& top = *condition_;
      std::size_t passwords = 0;
      bool anyOr = false;
      for (bool o : top.orBefore) anyOr = anyOr || o;
      for (const auto& op : top.operands) {
        if (op->kind == Node::term && op->field->kind == FieldKind::password) ++passwords;
      }
      // With an "or" the rest would select too little: from "name='A' or password='x'" only
      // name='A' would remain, and customers of other names with that password would be lost. With
      // "and" the rest selects at least all the records wanted.
      if (passwords > 1 || (passwords == 1 && anyOr)) throw Refused{};
      for (std::size_t i = 0; i < top.operands.size(); ++i) {
        const Node& op = *top.operands[i];
        if (op.kind != Node::term || op.field->kind != FieldKind::password) continue;
        hasPassword_ = true;
        // The value is copied but left in values_, because removing it would shift the indexes
        // held by the other terms.
        password_ = values_[op.value].chars;
        top.operands.erase(top.operands.begin() + static_cast<std::ptrdiff_t>(i));
        // Takes out one connective with the operand, so that there is again one fewer than
        // operands. Which of the two neighbours goes makes no difference, as all of them are "and"
        // here.
        if (!top.orBefore.empty()) top.orBefore.erase(top.orBefore.begin() + static_cast<std::ptrdiff_t>(i > 0 ? i - 1 : 0));
        break;
      }
      // The password was the only term. An empty chain would leave a dangling "and" in an appended
      // query, so the condition goes altogether.
      if (top.operands.empty()) {
        condition_.reset();
        leadingAnd_ = false;
      }
      // One inside parentheses or exists would be matched in the query.
      if (condition_ != nullptr && holdsPassword(*condition_)) throw Refused{};
    }
    // Only now, as values_ has stopped growing: moving a short string moves its characters too,
    // and a pointer taken earlier could be left dangling.
    for (Value& v : values_) v.pointer = v.chars.c_str();
  } catch (const Refused&) {
    // Everything parsed so far is dropped, so a refused filter adds neither condition nor order,
    // just like an empty one. Callers must ask refused() to tell the two apart.
    refused_ = true;
    hasPassword_ = false;
    password_.clear();
    condition_.reset();
    order_.clear();
    values_.clear();
  }
}

// Defined here because destroying the tree and the values needs the complete Node and Value types.
ListFilter::~ListFilter() = default;

bool ListFilter::hasCondition() const { return condition_ != nullptr; }

// Writes no "where" or other joining word of its own, except the leading "and" of an appended
// filter. Any order has to be added after it.
void ListFilter::addCondition(dbQuery& q) const {
  if (condition_ == nullptr) return;
  QuerySink sink(q);
  if (leadingAnd_) sink.text(" and ");
  emit(*condition_, values_, sink);
}

namespace {
// Works for both sinks. The direction is written only when descending, so "name asc, id desc"
// gives " order by name,id desc" for fields whose query text equals their name.
template <class Out>
void emitOrder(const std::vector<std::pair<const OrderField*, bool>>& order, Out& out) {
  for (std::size_t i = 0; i < order.size(); ++i) {
    out.text(i == 0 ? dbQueryText(" order by ") : dbQueryText(","));
    out.text(order[i].first->query);
    if (order[i].second) out.text(" desc");
  }
}
}  // namespace

void ListFilter::addOrder(dbQuery& q) const {
  QuerySink sink(q);
  emitOrder(order_, sink);
}

// True for every hash when the filter holds no password, so callers should ask hasPassword() first
// if the difference matters.
bool ListFilter::passwordMatches(std::string_view storedHash) const {
  return !hasPassword_ || verifyPassword(password_, storedHash);
}

// Gives the filter as text with its values filled in, but the password only as asterisks. It is
// written at the end of the condition, wherever the client had put it.
std::string ListFilter::describe() const {
  if (refused_) return "(refused)";
  TextSink sink;
  if (condition_ != nullptr) {
    if (leadingAnd_) sink.text(" and ");
    emit(*condition_, values_, sink);
  }
  if (hasPassword_) sink.s += sink.s.empty() ? "password=***" : " and password=***";
  emitOrder(order_, sink);
  return sink.s;
}

// Builds a "like" pattern that finds the typed text anywhere, with its wildcards taken literally:
// "50%_a" becomes "%50!%!_a%". The query must name '!' as its escape character; a typed '!' is
// doubled for that reason.
std::string containsPattern(std::string_view typed) {
  std::string p = "%";
  for (char c : typed) {
    if (c == '%' || c == '_' || c == '!') p += '!';
    p += c;
  }
  p += '%';
  return p;
}
