/*
 * Turns a query, given as a chain of text pieces and bound parameters, into a typed expression
 * tree plus start, follow and order settings in a dbCompiledQuery. The parser is recursive
 * descent: compile resets the state and calls disjunction, which descends through conjunction,
 * comparison, addition, multiplication and power to operand, with scan supplying tokens. An
 * expression method returns with lex_ holding the first token it did not use, and its caller
 * decides from that. Types are checked as nodes are built, so a node's kind already names the
 * typed operation. Nodes are recorded in made_; error throws, and compile catches the exception
 * and frees them.
 */
#include "engine/compiler.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "engine/database.h"
#include "engine/descriptor.h"
#include "engine/symbol_table.h"

namespace {

// Tokens. A keyword's token is its tag in the symbol table; names are 0.
enum Token {
  tkIdent = 0,
  tkLpar = 1,
  tkRpar = 2,
  tkLbr = 3,
  tkRbr = 4,
  tkDot = 5,
  tkComma = 6,
  tkPower = 7,
  tkIconst = 8,
  tkSconst = 9,
  tkFconst = 10,
  tkAdd = 11,
  tkSub = 12,
  tkMul = 13,
  tkDiv = 14,
  tkAnd = 15,
  tkOr = 16,
  tkNot = 17,
  tkNull = 18,
  // The six comparison tokens must stay consecutive and in the order = <> > >= < <=, because
  // comparison passes tok - tkEq to relation as an offset. For >= that is 22 - 19 = 3.
  tkEq = 19,
  tkNe = 20,
  tkGt = 21,
  tkGe = 22,
  tkLt = 23,
  tkLe = 24,
  tkParam = 25,
  tkBetween = 26,
  tkEscape = 27,
  tkExists = 28,
  tkLike = 29,
  tkIn = 30,
  tkLength = 31,
  tkLower = 32,
  tkUpper = 33,
  tkAbs = 34,
  tkIs = 35,
  tkInteger = 36,
  tkReal = 37,
  tkString = 38,
  tkFirst = 39,
  tkLast = 40,
  tkCurrent = 41,
  // The colon that separates the variable of an EXISTS clause from its body.
  tkCol = 42,
  tkEof = 43,
  tkTrue = 44,
  tkFalse = 45,
  tkWhere = 46,
  tkFollow = 47,
  tkStart = 48,
  tkFrom = 49,
  tkOrder = 50,
  tkBy = 51,
  tkAsc = 52,
  tkDesc = 53,
  tkInsert = 55,
  tkInto = 56,
  tkSelect = 57,
  tkTable = 58,
  tkAll = 60,
};

struct Keyword {
  const char* name;
  int token;
};
const Keyword keywords[] = {
    {"all", tkAll},         {"abs", tkAbs},         {"and", tkAnd},       {"asc", tkAsc},
    {"between", tkBetween}, {"by", tkBy},           {"current", tkCurrent}, {"desc", tkDesc},
    {"escape", tkEscape},   {"exists", tkExists},   {"first", tkFirst},   {"false", tkFalse},
    {"follow", tkFollow},   {"from", tkFrom},       {"in", tkIn},         {"is", tkIs},
    {"integer", tkInteger}, {"insert", tkInsert},   {"into", tkInto},     {"last", tkLast},
    {"length", tkLength},   {"like", tkLike},       {"lower", tkLower},   {"not", tkNot},
    {"null", tkNull},       {"or", tkOr},           {"order", tkOrder},   {"real", tkReal},
    {"select", tkSelect},   {"start", tkStart},     {"string", tkString}, {"table", tkTable},
    {"true", tkTrue},       {"upper", tkUpper},     {"where", tkWhere},
};
// Adding or removing a keyword fails to compile until the count here is changed too.
static_assert(sizeof(keywords) / sizeof(keywords[0]) == 35);

// Process-wide, while compilers exist per thread, so the first one constructed registers the
// keywords for the others.
std::once_flag keywordsRegistered;

// Plain ASCII ranges keep the result independent of the locale. The unsigned parameter makes bytes
// above 127 compare as large values, so they match no range and scan reports them as invalid
// symbols outside string constants.
bool isLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// The range from tab to carriage return also holds newline, which scan tests for first because it
// must update the line offset.
bool isSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isNameChar(unsigned char c) { return isLetter(c) || isDigit(c) || c == '$' || c == '_'; }

bool isNumeric(int type) { return type == tpInteger || type == tpReal; }

// Index of a field's stored type among the eleven load kinds, or -1.
int loadIndex(int fieldType) {
  // loadField adds the result to opLoadBool or opLoadBoolAt, so the descriptor values returned
  // unchanged must follow the order of the load kinds. Structures and methods yield -1; path and
  // loadField deal with them separately.
  switch (fieldType) {
    case dbFieldDescriptor::tpBool:
    case dbFieldDescriptor::tpInt1:
    case dbFieldDescriptor::tpInt2:
    case dbFieldDescriptor::tpInt4:
    case dbFieldDescriptor::tpInt8:
    case dbFieldDescriptor::tpReal4:
    case dbFieldDescriptor::tpReal8:
    case dbFieldDescriptor::tpString:
    case dbFieldDescriptor::tpReference:
    case dbFieldDescriptor::tpArray:
      return fieldType;
    case dbFieldDescriptor::tpRawBinary:
      return 10;
    default:
      return -1;
  }
}

// The table a reference (or a reference array's element) points at: resolved
// at schema loading, or looked up among the registered tables before that.
dbTableDescriptor* referencedTable(const dbFieldDescriptor* fd) {
  // A null result means that the table is not known. path then reports "Field not found" for a
  // member access, and startFrom rejects the follow field because null never equals table_.
  if (fd->refTable != nullptr) return fd->refTable;
  if (fd->refTableName == nullptr) return nullptr;
  for (dbTableDescriptor* t = dbTableDescriptor::firstRegistered(); t != nullptr; t = t->next) {
    if (t->name == fd->refTableName) return t;
  }
  return nullptr;
}

// A raw binary operand may also be a parameter, which has no field descriptor. Only these two
// kinds give access to the stored size and comparator that a raw comparison needs.
bool isRawField(const dbExprNode* n) { return n->kind == opLoadRawBinary || n->kind == opLoadRawBinaryAt; }

// Marks a node that has left the tree but still stands in made_. Real node kinds must stay below
// this value.
constexpr std::uint8_t deadKind = 0xFF;

}  // namespace

// ---- construction ---------------------------------------------------------------------

dbConditionCompiler::dbConditionCompiler() {
  // Registration has to come before the first scan, since a word not yet known to the symbol table
  // would be entered there as a name with tag 0.
  std::call_once(keywordsRegistered, [] {
    for (const Keyword& k : keywords) {
      const char* name = k.name;
      dbSymbolTable::add(name, k.token, false);
    }
  });
  nameBuffer_[0] = 0;
  messageBuffer_[0] = 0;
}

// The parse state lives in members, so threads must not share a compiler. The object is built on a
// thread's first call and lasts until that thread ends.
dbConditionCompiler& dbConditionCompiler::forThisThread() {
  static thread_local dbConditionCompiler compiler;
  return compiler;
}

// The old depth is saved before deeper raises it, so saved also predates the extra levels that
// loops such as the one in addition count later.
dbConditionCompiler::DepthGuard::DepthGuard(dbConditionCompiler& c) : compiler(c), saved(c.depth_) { c.deeper(); }

// Bounds both the recursion of the parser and the height of trees built by loops, which drop and
// copyNode later walk recursively. A depth equal to maxNesting still passes.
void dbConditionCompiler::deeper() {
  if (++depth_ > maxNesting) error("Expression is too complex");
}

// ---- errors ------------------------------------------------------------------------------

void dbConditionCompiler::error(const char* msg, PositionRule rule) {
  // The default rule points just before the scan position, which is normally the end of the
  // lookahead token. AfterPreviousToken serves a missing operand and never points before the text
  // that follows the first WHERE.
  int p;
  switch (rule) {
    case AtTokenStart:
      p = tokenStart_;
      break;
    case AfterPreviousToken:
      p = previousEnd_ < firstPosition_ ? firstPosition_ : previousEnd_;
      break;
    default:
      p = pos_ > 0 ? pos_ - 1 : 0;
      break;
  }
  // lineOffset_ is minus the index at which the current line starts, so the sum is a column. With
  // a newline at index 4 the offset is -5, and position 7 becomes column 2. A position on an
  // earlier line would turn negative and is left as it was.
  if (p + lineOffset_ >= 0) p += lineOffset_;
  errorMessage_ = msg;
  errorPosition_ = p;
  // error never returns. Callers rely on this: they use the checked value straight afterwards, and
  // several methods end in an error call with no return statement.
  throw Abandon();
}

// ---- nodes ---------------------------------------------------------------------------------

dbExprNode* dbConditionCompiler::node(int kind, dbExprNode* a, dbExprNode* b, dbExprNode* c) {
  made_.reserve(made_.size() + 1);  // so that recording the node cannot fail
  dbExprNode* n = dbExprNode::make(kind, a, b, c);
  // During parsing a node may not be attached to a parent yet, so made_ is the one place from
  // which the error path can reach them all.
  made_.push_back(n);
  return n;
}

// Makes a node that owns a heap copy of the text. The stored size counts the terminator, so "abc"
// gives 4, and copyNode subtracts one to get the text back.
dbExprNode* dbConditionCompiler::stringLiteral(const std::string& text) {
  char* chars = new char[text.size() + 1];
  std::memcpy(chars, text.data(), text.size());
  chars[text.size()] = 0;
  dbExprNode* n;
  // Until the node exists nothing else knows about the buffer, so a failure in node must free it
  // here.
  try {
    n = node(opStringLiteral);
  } catch (...) {
    delete[] chars;
    throw;
  }
  n->str.chars = chars;
  n->str.size = text.size() + 1;
  return n;
}

// Makes a deep copy. inList needs one because the left operand goes under several comparisons, and
// a node shared by two parents would be reached twice when the tree is walked for freeing.
dbExprNode* dbConditionCompiler::copyNode(const dbExprNode* n) {
  if (n == nullptr) return nullptr;
  if (n->kind == opStringLiteral) return stringLiteral(std::string(n->str.chars, n->str.size - 1));
  dbExprNode* c = node(n->kind);
  *c = *n;
  // The structure assignment brought along value, field, offset and comparator, but also the
  // source's operand pointers. These are cleared first so that a copy that fails halfway does not
  // point into the original.
  int count = dbExprNode::operandCount(n->kind);
  for (int i = 0; i < count; i++) c->operand[i] = nullptr;
  for (int i = 0; i < count; i++) c->operand[i] = copyNode(n->operand[i]);
  return c;
}

// Takes a subtree out of use without handing its nodes back, since made_ still lists them;
// releaseNodes does that later. The test for deadKind makes dropping a node twice harmless.
void dbConditionCompiler::drop(dbExprNode* n) {
  if (n == nullptr || n->kind == deadKind) return;
  int count = dbExprNode::operandCount(n->kind);
  for (int i = 0; i < count; i++) drop(n->operand[i]);
  if (n->kind == opStringLiteral) delete[] n->str.chars;
  // The kind may be overwritten only now, because the operand count and the string test above both
  // depend on it.
  n->kind = deadKind;
}

// Returns dropped nodes (or, after an error, every node made) to the allocator.
void dbConditionCompiler::releaseNodes(bool all) {
  dbExprNodeAllocator& a = dbExprNodeAllocator::instance();
  {
    // The allocator's lock is taken once for the whole loop instead of once per node.
    dbCriticalSection cs(a.mutex());
    for (dbExprNode* n : made_) {
      if (n->kind == deadKind) {
        // If this was a string literal, drop has already freed its characters, so only the node
        // itself goes back.
        a.deallocate(n);
      } else if (all) {
        if (n->kind == opStringLiteral) delete[] n->str.chars;
        a.deallocate(n);
      }
    }
  }
  // After a successful compile the nodes still alive belong to the query's tree, and this list
  // must forget them.
  made_.clear();
}

// An integer literal is rewritten in place, so 5 becomes 5.0 during compilation; other expressions
// get a conversion node on top. The value is read into v before fvalue is written, which stays
// correct if both share storage.
dbExprNode* dbConditionCompiler::toReal(dbExprNode* n) {
  if (n->kind == opIntLiteral) {
    double v = static_cast<double>(n->ivalue);
    n->kind = opRealLiteral;
    n->type = tpReal;
    n->fvalue = v;
    return n;
  }
  return node(opIntToReal, n);
}

dbExprNode* dbConditionCompiler::toReference(dbExprNode* n) { return node(opIntToReference, n); }

// Moves a parameter to the right side, swapping the operands and turning the operator round: with
// a parameter p, p < x becomes x > p. The node itself is kept. If both sides are parameters they
// are swapped as well, and one remains on the left.
dbExprNode* dbConditionCompiler::mirrorIfParameterLeft(dbExprNode* cmp) {
  if (dbIsParameter(cmp->operand[0]->kind)) {
    dbExprNode* t = cmp->operand[0];
    cmp->operand[0] = cmp->operand[1];
    cmp->operand[1] = t;
    cmp->kind = static_cast<std::uint8_t>(dbMirrorComparison(cmp->kind));
  }
  return cmp;
}

// ---- scanning -----------------------------------------------------------------------------

void dbConditionCompiler::nextElement() {
  // Positions count from the start of the current text element, so the position and line offset
  // start again with each piece of text.
  element_ = element_->next;
  parameterTaken_ = false;
  if (element_ != nullptr && element_->kind == dbQueryElement::qText) {
    text_ = static_cast<const char*>(element_->value);
    pos_ = 0;
    lineOffset_ = 0;
  } else {
    // A null text_ tells scan that the element is a parameter or that the query has ended. pos_
    // keeps its value, so an error here is placed relative to the preceding text.
    text_ = nullptr;
  }
}

int dbConditionCompiler::scan() {
  // The values that belong to the token, such as name_ or ivalue_, have not been touched since it
  // was read, so returning the token again is enough.
  if (pushedBack_) {
    pushedBack_ = false;
    return lex_;
  }
  previousEnd_ = pos_;
  for (;;) {
    if (element_ == nullptr) {
      tokenStart_ = pos_;
      return lex_ = tkEof;
    }
    if (text_ == nullptr) {
      // A parameter element yields exactly one token. The element stays current until the next
      // scan, which finds the flag set and moves on.
      if (!parameterTaken_) {
        parameterTaken_ = true;
        paramKind_ = element_->kind;
        paramAddress_ = element_->value;
        paramTable_ = element_->table;
        tokenStart_ = pos_;
        return lex_ = tkParam;
      }
      nextElement();
      continue;
    }
    // white space and comments
    unsigned char c = static_cast<unsigned char>(text_[pos_]);
    // A comment introduced by two minus signs is skipped up to its newline but not past it, so the
    // newline branch still updates the line offset. It follows that a--b is read as a and a
    // comment, not as a double negation.
    while (true) {
      if (c == '\n') {
        pos_ += 1;
        // Columns restart after the newline, and with them the lower limit that error applies to a
        // missing operand.
        lineOffset_ = -pos_;
        firstPosition_ = 0;
      } else if (isSpace(c)) {
        pos_ += 1;
      } else if (c == '-' && text_[pos_ + 1] == '-') {
        while (text_[pos_] != 0 && text_[pos_] != '\n') pos_ += 1;
      } else {
        break;
      }
      c = static_cast<unsigned char>(text_[pos_]);
    }
    // The terminator ends this element, not the query. A token therefore cannot continue from one
    // text element into the next.
    if (c == 0) {
      nextElement();
      continue;
    }
    tokenStart_ = pos_;
    pos_ += 1;
    switch (c) {
      case '(':
        return lex_ = tkLpar;
      case ')':
        return lex_ = tkRpar;
      case '[':
        return lex_ = tkLbr;
      case ']':
        return lex_ = tkRbr;
      case '.':
        return lex_ = tkDot;
      case ',':
        return lex_ = tkComma;
      case ':':
        return lex_ = tkCol;
      case '+':
        return lex_ = tkAdd;
      case '-':
        return lex_ = tkSub;
      case '*':
        return lex_ = tkMul;
      case '/':
        return lex_ = tkDiv;
      case '^':
        return lex_ = tkPower;
      case '=':
        return lex_ = tkEq;
      case '|':
        if (text_[pos_] != '|') error("Invalid token '|'", AtTokenStart);
        pos_ += 1;
        // Shares the token of +, so || has the same precedence and arithmetic selects
        // concatenation from the operand types.
        return lex_ = tkAdd;
      case '!':
        if (text_[pos_] != '=') error("Invalid token '!'", AtTokenStart);
        pos_ += 1;
        return lex_ = tkNe;
      case '<':
        if (text_[pos_] == '>') {
          pos_ += 1;
          return lex_ = tkNe;
        }
        if (text_[pos_] == '=') {
          pos_ += 1;
          return lex_ = tkLe;
        }
        return lex_ = tkLt;
      case '>':
        if (text_[pos_] == '=') {
          pos_ += 1;
          return lex_ = tkGe;
        }
        return lex_ = tkGt;
      case '\'': {
        svalue_.clear();
        for (;;) {
          char ch = text_[pos_];
          if (ch == 0) error("Unterminated character constant", AtTokenStart);
          pos_ += 1;
          if (ch == '\'') {
            // A doubled quote stands for one quote character: 'it''s' yields it's. A single quote
            // ends the constant.
            if (text_[pos_] != '\'') break;
            pos_ += 1;
          }
          // Tested before the character is added, so a constant of exactly maxStringLength
          // characters is accepted.
          if (svalue_.size() == static_cast<std::size_t>(maxStringLength)) {
            error("String constant too long", AtTokenStart);
          }
          svalue_.push_back(ch);
        }
        return lex_ = tkSconst;
      }
      default:
        break;
    }
    if (isDigit(c)) return lex_ = scanNumber(text_ + tokenStart_);
    if (isLetter(c) || c == '$' || c == '_') {
      int length = 1;
      nameBuffer_[0] = static_cast<char>(c);
      while (isNameChar(static_cast<unsigned char>(text_[pos_]))) {
        // A name of exactly maxNameLength characters passes, and its terminator then goes to index
        // maxNameLength, so nameBuffer_ must be one character longer than the limit.
        if (length == maxNameLength) error("Name too long", AtTokenStart);
        nameBuffer_[length++] = text_[pos_++];
      }
      nameBuffer_[length] = 0;
      const char* name = nameBuffer_;
      // For a keyword the tag is its token, for other names 0, which is tkIdent. name is read back
      // after the call because nameBuffer_ is overwritten by the next name, while exists keeps a
      // name across many scans.
      int tag = dbSymbolTable::add(name, 0, true);
      name_ = name;
      return lex_ = tag;
    }
    error("Invalid symbol", AtTokenStart);
  }
}

// Numbers are read without the locale: a decimal point is always '.'.
int dbConditionCompiler::scanNumber(const char* p) {
  // Counts the leading digits first, since the character after them decides between integer and
  // real. The caller guarantees that p points at a digit, so .5 is read as a dot and an integer.
  const char* q = p;
  while (isDigit(static_cast<unsigned char>(*q))) q++;
  std::size_t digits = static_cast<std::size_t>(q - p);
  if (*q == '.' || *q == 'e' || *q == 'E') {
    const char* end = p + std::strlen(p);
    auto r = std::from_chars(p, end, fvalue_, std::chars_format::general);
    if (r.ec != std::errc()) error("Bad floating point constant", AtTokenStart);
    // The scan goes on where from_chars stopped. In 12.5e3 all six characters are taken; in 1e the
    // exponent has no digits, so the value is 1 and e becomes the next token.
    pos_ = tokenStart_ + static_cast<int>(r.ptr - p);
    return tkFconst;
  }
  // Up to nine digits give at most 999999999, so the simple loop cannot overflow. Longer constants
  // go through from_chars, which reports a value that does not fit.
  if (digits <= 9) {
    std::int64_t v = 0;
    for (const char* d = p; d < q; d++) v = v * 10 + (*d - '0');
    ivalue_ = v;
  } else {
    auto r = std::from_chars(p, q, ivalue_);
    if (r.ec != std::errc()) error("Bad integer constant", AtTokenStart);
  }
  pos_ = tokenStart_ + static_cast<int>(digits);
  return tkIconst;
}

// ---- expressions -------------------------------------------------------------------------------

dbExprNode* dbConditionCompiler::disjunction() {
  // Recursion on the right side makes a or b or c into or(a, or(b, c)). The operand types select
  // the logical or the bitwise node; mixing boolean with integer is an error.
  DepthGuard guard(*this);
  dbExprNode* left = conjunction();
  if (lex_ != tkOr) return left;
  dbExprNode* right = disjunction();
  if (left->type == tpBoolean && right->type == tpBoolean) return node(opOr, left, right);
  if (left->type == tpInteger && right->type == tpInteger) return node(opIntOr, left, right);
  error("Bad operands for OR operator");
}

dbExprNode* dbConditionCompiler::conjunction() {
  // Called for each side of OR, so AND binds tighter. The AND inside a BETWEEN never gets here,
  // because comparison consumes it.
  DepthGuard guard(*this);
  dbExprNode* left = comparison();
  if (lex_ != tkAnd) return left;
  dbExprNode* right = conjunction();
  if (left->type == tpBoolean && right->type == tpBoolean) return node(opAnd, left, right);
  if (left->type == tpInteger && right->type == tpInteger) return node(opIntAnd, left, right);
  error("Bad operands for AND operator");
}

// family: the first kind of a comparison family; op 0..5 for = <> > >= < <=.
dbExprNode* dbConditionCompiler::relation(int op, dbExprNode* left, dbExprNode* right) {
  int lt = left->type;
  int rt = right->type;
  dbExprNode* cmp;
  // The node kind is the first kind of the family plus op, so a >= 5 on integers becomes opIntEq +
  // 3. The families must therefore list their kinds in the same order.
  if (lt == tpInteger && rt == tpInteger) {
    cmp = node(opIntEq + op, left, right);
  } else if (lt == tpReal || rt == tpReal) {
    if (!isNumeric(lt) || !isNumeric(rt)) error("operands of relation operator should be of intger, real or string type");
    // A mixed comparison is done in reals: for n < 2.5 the integer side n is converted.
    if (lt == tpInteger) left = toReal(left);
    if (rt == tpInteger) right = toReal(right);
    cmp = node(opRealEq + op, left, right);
  } else if (lt == tpString && rt == tpString) {
    cmp = node(opStringEq + op, left, right);
  } else if (lt == tpReference && (rt == tpReference || rt == tpInteger)) {
    // The values of op above 1 are the ordering operators, which references do not support.
    if (op > 1) error("References can be checked only for equality");
    if (rt == tpInteger) right = toReference(right);
    cmp = node(opRefEq + op, left, right);
  } else if (rt == tpReference && lt == tpInteger) {
    if (op > 1) error("References can be checked only for equality");
    cmp = node(opRefEq + op, toReference(left), right);
  } else if (lt == tpBoolean && rt == tpBoolean) {
    if (op > 1) error("Boolean variables can be checked only for equality");
    cmp = node(opBoolEq + op, left, right);
  } else if (lt == tpRawBinary && rt == tpRawBinary) {
    // The left side is preferred when both are fields. The size and the comparator come from this
    // one descriptor.
    const dbExprNode* field = isRawField(left) ? left : isRawField(right) ? right : nullptr;
    if (field == nullptr) error("Operations with raw binary types should include at least one record field");
    cmp = node(opRawEq + op, left, right);
    // A comparison reads no field itself, so offset is reused here for the number of bytes to
    // compare.
    cmp->offset = static_cast<std::uint16_t>(field->field->storedSize);
    cmp->comparator = field->field->comparator;
  } else {
    error("operands of relation operator should be of integer, real or string type");
  }
  // Comes last, because the swap must see the operands after any conversion.
  return mirrorIfParameterLeft(cmp);
}

dbExprNode* dbConditionCompiler::between(dbExprNode* value, dbExprNode* low, dbExprNode* high) {
  dbExprNode* ops[3] = {value, low, high};
  // One real among the three makes the whole test real: x between 1 and 2.5 converts the 1, and x
  // too if it is an integer.
  bool anyReal = value->type == tpReal || low->type == tpReal || high->type == tpReal;
  if (anyReal) {
    // The loop variable is a reference, so a converted operand replaces its entry in ops.
    for (dbExprNode*& o : ops) {
      if (!isNumeric(o->type)) error("operand of BETWEEN operator should be of integer, real or string type");
      if (o->type == tpInteger) o = toReal(o);
    }
    return node(opRealBetween, ops[0], ops[1], ops[2]);
  }
  int t = value->type;
  if (low->type == t && high->type == t) {
    if (t == tpInteger) return node(opIntBetween, value, low, high);
    if (t == tpString) return node(opStringBetween, value, low, high);
    if (t == tpRawBinary) {
      // Unlike in relation, a field among the bounds is not enough: the tested value itself must
      // be the field that supplies size and comparator.
      if (!isRawField(value)) error("Operations with raw binary types should include at least one record field");
      dbExprNode* n = node(opRawBetween, value, low, high);
      n->offset = static_cast<std::uint16_t>(value->field->storedSize);
      n->comparator = value->field->comparator;
      return n;
    }
  }
  error("operands of BETWEEN operator should be of integer, real or string type");
}

// Rewrites x in (1, 2, 3) as ((x = 1 or x = 2) or x = 3). The list is linked from the last item
// back to the first, so it is collected and then walked in reverse, which also makes the number in
// the error message match the written order.
dbExprNode* dbConditionCompiler::inList(dbExprNode* left, dbExprNode* list) {
  std::vector<dbExprNode*> items;
  for (dbExprNode* l = list; l != nullptr; l = l->operand[0]) items.push_back(l);
  dbExprNode* result = nullptr;
  int number = 0;
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    dbExprNode* item = (*it)->operand[1];
    (*it)->kind = deadKind;  // the list node itself goes; its expression stays
    number += 1;
    // The first comparison uses the left operand itself and later ones get their own copy, so no
    // node has two parents.
    dbExprNode* x = number == 1 ? left : copyNode(left);
    int lt = x->type;
    int rt = item->type;
    int kind = -1;
    if (lt == tpInteger && rt == tpInteger) {
      kind = opIntEq;
    } else if (lt == tpReal && (rt == tpReal || rt == tpInteger)) {
      if (rt == tpInteger) item = toReal(item);
      kind = opRealEq;
    } else if (lt == tpInteger && rt == tpReal) {
      x = toReal(x);
      kind = opRealEq;
    } else if (lt == tpString && rt == tpString) {
      kind = opStringEq;
    } else if (lt == tpReference && (rt == tpReference || rt == tpInteger)) {
      if (rt == tpInteger) item = toReference(item);
      kind = opRefEq;
    } else if (lt == tpInteger && rt == tpReference) {
      x = toReference(x);
      kind = opRefEq;
    } else if (lt == tpBoolean && rt == tpBoolean) {
      kind = opBoolEq;
    } else if (lt == tpRawBinary && rt == tpRawBinary && (isRawField(x) || isRawField(item))) {
      kind = opRawEq;
    }
    if (kind < 0) {
      std::snprintf(messageBuffer_, sizeof messageBuffer_,
                    "Expression %d in right part of IN operator have incompatible type", number);
      error(messageBuffer_);
    }
    dbExprNode* eq = node(kind, x, item);
    if (kind == opRawEq) {
      const dbExprNode* field = isRawField(x) ? x : item;
      eq->offset = static_cast<std::uint16_t>(field->field->storedSize);
      eq->comparator = field->field->comparator;
    }
    mirrorIfParameterLeft(eq);
    if (result == nullptr) {
      result = eq;
    } else {
      // Each further item puts one more OR level on top of the tree without any recursion here, so
      // the depth has to be counted by hand.
      deeper();
      result = node(opOr, result, eq);
    }
  }
  return result;
}

dbExprNode* dbConditionCompiler::inArray(dbExprNode* left, dbExprNode* array) {
  int elementType = dbFieldDescriptor::tpReference;  // array parameters hold references
  // An array field names its element type through its component descriptor.
  if (array->kind == opLoadArray || array->kind == opLoadArrayAt) elementType = array->field->components->type;
  int lt = left->type;
  int kind = -1;
  switch (elementType) {
    case dbFieldDescriptor::tpBool:
      if (lt == tpBoolean) kind = opInArrayBool;
      break;
    case dbFieldDescriptor::tpInt1:
    case dbFieldDescriptor::tpInt2:
    case dbFieldDescriptor::tpInt4:
    case dbFieldDescriptor::tpInt8:
      // The distance from tpInt1 selects the kind, so the integer array kinds must follow the
      // order of the integer field types.
      if (lt == tpInteger) kind = opInArrayInt1 + (elementType - dbFieldDescriptor::tpInt1);
      break;
    case dbFieldDescriptor::tpReal4:
    case dbFieldDescriptor::tpReal8:
      // An integer on the left is not converted for a real array; it ends in the type error below.
      if (lt == tpReal) kind = opInArrayReal4 + (elementType - dbFieldDescriptor::tpReal4);
      break;
    case dbFieldDescriptor::tpString:
      if (lt == tpString) kind = opInArrayString;
      break;
    case dbFieldDescriptor::tpReference:
      if (lt == tpInteger) left = toReference(left);
      // The type is read again from left, because the line above may have replaced it with a
      // conversion node.
      if (left->type == tpReference) kind = opInArrayReference;
      break;
    default:
      break;
  }
  if (kind < 0) error("Type of selective expression of IN operator doesn't match type of the array");
  return node(kind, left, array);
}

dbExprNode* dbConditionCompiler::comparison() {
  DepthGuard guard(*this);
  dbExprNode* left = addition();
  int tok = lex_;
  bool negated = false;
  // Here NOT follows the left operand, as in x not in (1, 2). A leading NOT is handled by operand.
  // The test is built as if positive and wrapped in opNot at the end.
  if (tok == tkNot) {
    tok = scan();
    if (tok != tkLike && tok != tkBetween && tok != tkIn) error("LIKE, BETWEEN or IN expected");
    negated = true;
  }
  dbExprNode* result;
  switch (tok) {
    case tkEq:
    case tkNe:
    case tkGt:
    case tkGe:
    case tkLt:
    case tkLe: {
      dbExprNode* right = addition();
      // Returns after one relation, so in a = b = c the second = remains in lex_ and compile
      // reports that the end of the condition was expected.
      return relation(tok - tkEq, left, right);
    }
    case tkLike: {
      dbExprNode* pattern = addition();
      dbExprNode* escape = nullptr;
      if (lex_ == tkEscape) {
        if (scan() != tkSconst) error("String literal espected after ESCAPE");
        if (!svalue_.empty()) escape = stringLiteral(svalue_);  // an empty one escapes nothing
        scan();
      }
      if (left->type != tpString || pattern->type != tpString) error("operands of LIKE operator should be of string type");
      result = escape != nullptr ? node(opLikeEscape, left, pattern, escape) : node(opLike, left, pattern);
      break;
    }
    case tkBetween: {
      dbExprNode* low = addition();
      // The bounds are parsed by addition, which stops at AND. In x between 1 and 5 and y the
      // first AND is therefore taken here and the second is left for conjunction.
      if (lex_ != tkAnd) error("AND expected");
      dbExprNode* high = addition();
      result = between(left, low, high);
      break;
    }
    case tkIn: {
      dbExprNode* right = addition();
      if (right->type == tpList) {
        result = inList(left, right);
      } else if (right->type == tpArray) {
        result = inArray(left, right);
      } else if (right->type == tpString) {
        if (left->type != tpString) error("Left operand of IN expression hasn't string type");
        result = node(opInString, left, right);
      } else {
        error("List of expressions or array expected");
      }
      break;
    }
    case tkIs: {
      tok = scan();
      bool isNot = false;
      if (tok == tkNot) {
        if (scan() != tkNull) error("NULL expected");
        isNot = true;
      } else if (tok != tkNull) {
        error("[NOT] NULL expected");
      }
      if (left->type != tpReference) error("IS [NOT] NULL predicate can be applied only to references");
      result = node(opIsNull, left);
      if (isNot) result = node(opNot, result);
      // NULL is still the current token, so one more scan is needed to leave the lookahead as
      // callers expect it.
      scan();
      return result;
    }
    default:
      // No operator follows, so the value passes through with its own type. This is how plain
      // arithmetic reaches parentheses, indexes and ORDER BY.
      return left;
  }
  return negated ? node(opNot, result) : result;
}

// op: 0 +, 1 -, 2 *, 3 /, 4 ^
dbExprNode* dbConditionCompiler::arithmetic(int op, dbExprNode* left, dbExprNode* right) {
  // There is no real entry for op 4, because powers are handled apart below. Two integers stay in
  // the integer kinds, so 7 / 2 becomes an opIntDiv node.
  static const int intKinds[5] = {opIntAdd, opIntSub, opIntMul, opIntDiv, opIntPow};
  static const int realKinds[4] = {opRealAdd, opRealSub, opRealMul, opRealDiv};
  int lt = left->type;
  int rt = right->type;
  if (lt == tpInteger && rt == tpInteger) return node(intKinds[op], left, right);
  if (lt == tpReal || rt == tpReal) {
    if (lt == tpReal && !isNumeric(rt)) error("operands of arithmetic operator should be of integer or real type");
    if (rt == tpReal && !isNumeric(lt)) error("operands of arithmetic operators should be of integer or real type");
    if (op == 4) {
      // An integer exponent is kept as it is under a real base. An integer base with a real
      // exponent, as in 2 ^ 0.5, is converted instead.
      if (rt == tpInteger) return node(opRealPowInt, left, right);
      if (lt == tpInteger) left = toReal(left);
      return node(opRealPow, left, right);
    }
    if (lt == tpInteger) left = toReal(left);
    if (rt == tpInteger) right = toReal(right);
    return node(realKinds[op], left, right);
  }
  if (lt == tpString && rt == tpString) {
    // Strings reach this through + as well as ||.
    if (op == 0) return node(opConcat, left, right);
    if (op == 1) error("Operation - is not defined for strings");
  }
  error("operands of arithmentic operator should be of integer or real type");
}

// The loop groups from the left, so 10 - 3 - 2 becomes (10 - 3) - 2. Each round makes the tree one
// level higher, which the call of deeper accounts for.
dbExprNode* dbConditionCompiler::addition() {
  DepthGuard guard(*this);
  dbExprNode* left = multiplication();
  while (lex_ == tkAdd || lex_ == tkSub) {
    int op = lex_ == tkAdd ? 0 : 1;
    dbExprNode* right = multiplication();
    left = arithmetic(op, left, right);
    deeper();
  }
  return left;
}

// Works like addition, one precedence level further down.
dbExprNode* dbConditionCompiler::multiplication() {
  DepthGuard guard(*this);
  dbExprNode* left = power();
  while (lex_ == tkMul || lex_ == tkDiv) {
    int op = lex_ == tkMul ? 2 : 3;
    dbExprNode* right = power();
    left = arithmetic(op, left, right);
    deeper();
  }
  return left;
}

dbExprNode* dbConditionCompiler::power() {
  DepthGuard guard(*this);
  dbExprNode* left = operand();
  if (lex_ != tkPower) return left;
  // Recursion on the right makes 2 ^ 3 ^ 2 mean 2 ^ (3 ^ 2).
  dbExprNode* right = power();
  return arithmetic(4, left, right);
}

// Builds the node that reads a field. With a base the "At" kinds read relative to that operand;
// without one the field belongs to the current record.
dbExprNode* dbConditionCompiler::loadField(dbExprNode* base, dbFieldDescriptor* fd) {
  // The node keeps the offset in 16 bits, so a larger one would be cut off silently.
  dbCheck(fd->storedOffset <= 0xFFFF);
  dbExprNode* n;
  if (fd->method != nullptr) {
    // A method field's type is tpMethodBase plus its result type. Subtracting the base leaves the
    // index of the call kind.
    int result = fd->type - dbFieldDescriptor::tpMethodBase;
    dbCheck(result >= dbFieldDescriptor::tpBool && result <= dbFieldDescriptor::tpReference);
    n = base != nullptr ? node(opCallBoolAt + result, base) : node(opCallBool + result);
  } else {
    int index = loadIndex(fd->type);
    dbCheck(index >= 0);
    n = base != nullptr ? node(opLoadBoolAt + index, base) : node(opLoadBool + index);
    n->offset = static_cast<std::uint16_t>(fd->storedOffset);
  }
  n->field = fd;
  return n;
}

// Applies any run of [index] and .name suffixes. Either expr is a value, with refTable naming the
// table it refers to if known, or expr is null and structure is an embedded structure whose member
// must come next. structureBase is then the node the members are read from, null meaning the
// current record. Stepping into a structure makes no node, so the storedOffset of c in a.b.c has
// to count from that base.
dbExprNode* dbConditionCompiler::path(dbExprNode* expr, dbTableDescriptor* refTable, dbFieldDescriptor* structure,
                                      dbExprNode* structureBase) {
  for (;;) {
    if (lex_ == tkLbr && structure == nullptr) {
      if (expr->type != tpArray && expr->type != tpString) error("Index can be applied only to arrays");
      dbExprNode* index = disjunction();
      if (lex_ != tkRbr) error("']' expected");
      // A variable of an enclosing EXISTS is accepted as well as an integer.
      if (index->type != tpInteger && index->type != tpFreeVar) error("Index should have integer type");
      if (expr->type == tpString) {
        expr = node(opCharAt, expr, index);
        scan();
        // A character of a string takes no further suffix, so the path ends here.
        return expr;
      }
      dbFieldDescriptor* element =
          (expr->kind == opLoadArray || expr->kind == opLoadArrayAt) ? expr->field->components : nullptr;
      dbExprNode* at = node(opGetAt, expr, index);
      // offset holds the size of one element here, not a position.
      at->offset = static_cast<std::uint16_t>(element != nullptr ? element->storedSize : sizeof(oid_t));
      if (element == nullptr) {
        expr = node(opLoadReferenceAt, at);  // an array parameter holds references
      } else if (element->type == dbFieldDescriptor::tpStructure && element->method == nullptr) {
        structure = element;
        structureBase = at;
        expr = nullptr;
      } else {
        expr = loadField(at, element);
        if (element->type == dbFieldDescriptor::tpReference || element->type == dbFieldDescriptor::tpArray) {
          refTable = element->type == dbFieldDescriptor::tpReference ? referencedTable(element)
                                                                     : (element->components->type == dbFieldDescriptor::tpReference
                                                                            ? referencedTable(element->components)
                                                                            : nullptr);
        }
      }
      scan();
      continue;
    }
    if (lex_ != tkDot) break;
    // Keywords come back with their own tokens, so a field named like a keyword cannot be
    // selected.
    if (scan() != tkIdent) error("identifier expected");
    dbFieldDescriptor* fd;
    dbExprNode* base;
    if (structure != nullptr) {
      fd = structure->findComponent(name_);
      if (fd == nullptr) error("Field not found");
      base = structureBase;
      structure = nullptr;
    } else {
      if (expr->type != tpReference) error("Left operand of '.' should be structure or reference");
      fd = refTable != nullptr ? refTable->findField(name_) : nullptr;
      if (fd == nullptr) error("Field not found");
      // Members of a referenced record are read through a dereference, while members of an
      // embedded structure share the base of the structure.
      base = node(opDeref, expr);
    }
    if (fd->type == dbFieldDescriptor::tpStructure && fd->method == nullptr) {
      structure = fd;
      structureBase = base;
      expr = nullptr;
    } else {
      expr = loadField(base, fd);
      // Cleared first, so that a later .name cannot be looked up in the table of an earlier step.
      refTable = nullptr;
      if (fd->type == dbFieldDescriptor::tpReference) {
        refTable = referencedTable(fd);
      } else if (fd->type == dbFieldDescriptor::tpArray && fd->components->type == dbFieldDescriptor::tpReference) {
        refTable = referencedTable(fd->components);
      }
    }
    scan();
  }
  // A structure has no value of its own; the path must end at one of its members.
  if (structure != nullptr) error("'.' expected");
  return expr;
}

// The argument is a single operand, so the parentheses are optional and length s + 1 means (length
// s) + 1.
dbExprNode* dbConditionCompiler::function(int token) {
  dbExprNode* arg = operand();
  int t = arg->type;
  switch (token) {
    case tkLength:
      if (t == tpArray) return node(opArrayLength, arg);
      if (t == tpString) return node(opStringLength, arg);
      error("LENGTH function is defined only for arrays and strings");
    case tkLower:
      if (t != tpString) error("LOWER function can be applied only to string argument");
      return node(opLower, arg);
    case tkUpper:
      if (t != tpString) error("UPPER function can be applied only to string argument");
      return node(opUpper, arg);
    case tkAbs:
      if (t == tpInteger) return node(opIntAbs, arg);
      if (t == tpReal) return node(opRealAbs, arg);
      error("ABS function can be applied only to integer or real expression");
    case tkInteger:
      if (t != tpReal) error("INTEGER function can be applied only to expression of real type");
      return node(opRealToInt, arg);
    case tkReal:
      if (t != tpInteger) error("REAL function can be applied only to expression of integer type");
      return node(opIntToReal, arg);
    default:  // tkString
      if (t == tpInteger) return node(opIntToString, arg);
      if (t == tpReal) return node(opRealToString, arg);
      error("STRING function can be applied only to integer or real expression");
  }
}

dbExprNode* dbConditionCompiler::exists() {
  // Keeps the level within vars_, which is indexed by it.
  if (existsDepth_ == maxNestedExists) error("Too many nested EXISTS clauses\n");
  if (scan() != tkIdent) error("Free variable name expected");
  // Must be saved now, because names in the body overwrite name_.
  const char* name = name_;
  if (scan() != tkCol) error("':' expected");
  int level = existsDepth_;
  vars_[level] = FreeVariable{name, level, false};
  // The variable is visible only while the body is parsed. In exists i: (a[i] = 1) the body is the
  // parenthesised operand.
  existsDepth_ += 1;
  dbExprNode* body = operand();
  existsDepth_ -= 1;
  if (body->type != tpBoolean) error("Expresion in EXISTS clause should be of boolean type");
  // If the variable never occurs, the body gives the same result for every value of it, so no
  // EXISTS node is made.
  if (!vars_[level].used) return body;
  dbExprNode* n = node(opExists, body);
  // The level ties this node to its opVariable nodes, which carry the same number in offset.
  n->offset = static_cast<std::uint16_t>(level);
  return n;
}

dbExprNode* dbConditionCompiler::operand() {
  DepthGuard guard(*this);
  int tok = scan();
  // WHERE is skipped in front of an operand. The first one fixes the position before which a
  // missing operand is not reported.
  if (tok == tkWhere) {
    if (!whereSeen_) {
      whereSeen_ = true;
      firstPosition_ = pos_;
    }
    tok = scan();
  }
  dbExprNode* n;
  switch (tok) {
    case tkEof:
    case tkStart:
    case tkOrder:
      // Stands for an empty condition. The token is not consumed, so compile can still see START,
      // ORDER or the end.
      return node(opVoid);
    case tkIdent: {
      // Searched from the innermost clause outwards, so an inner variable hides an outer one of
      // the same name, and both hide a field.
      for (int i = existsDepth_ - 1; i >= 0; i--) {
        if (vars_[i].name == name_) {
          vars_[i].used = true;
          n = node(opVariable);
          n->offset = static_cast<std::uint16_t>(vars_[i].level);
          scan();
          return n;
        }
      }
      dbFieldDescriptor* fd = table_->findField(name_);
      if (fd == nullptr) error("Field not found");
      scan();
      // Without a value or a base, path starts in its structure state at the current record.
      if (fd->type == dbFieldDescriptor::tpStructure && fd->method == nullptr) return path(nullptr, nullptr, fd, nullptr);
      dbTableDescriptor* refTable = nullptr;
      if (fd->type == dbFieldDescriptor::tpReference) {
        refTable = referencedTable(fd);
      } else if (fd->type == dbFieldDescriptor::tpArray && fd->components->type == dbFieldDescriptor::tpReference) {
        refTable = referencedTable(fd->components);
      }
      return path(loadField(nullptr, fd), refTable, nullptr, nullptr);
    }
    case tkParam: {
      n = node(opParamBool + (paramKind_ - dbQueryElement::qBool));
      // The node gets the address of the variable; its value is not read during compilation.
      n->address = paramAddress_;
      // Saved before the next scan, which may meet another parameter and overwrite the member.
      dbTableDescriptor* refTable = paramTable_;
      scan();
      return path(n, refTable, nullptr, nullptr);
    }
    case tkIconst:
      n = node(opIntLiteral);
      n->ivalue = ivalue_;
      scan();
      return n;
    case tkFconst:
      n = node(opRealLiteral);
      n->fvalue = fvalue_;
      scan();
      return n;
    case tkSconst:
      n = stringLiteral(svalue_);
      scan();
      return path(n, nullptr, nullptr, nullptr);
    case tkTrue:
      scan();
      return node(opTrue);
    case tkFalse:
      scan();
      return node(opFalse);
    case tkNull:
      scan();
      return node(opNull);
    case tkFirst:
    case tkLast:
    case tkCurrent:
      n = node(tok == tkFirst ? opFirst : tok == tkLast ? opLast : opCurrent);
      scan();
      // These are references to records of the queried table, so fields can follow directly, as in
      // first.name.
      return path(n, table_, nullptr, nullptr);
    case tkLpar: {
      dbExprNode* e = disjunction();
      if (lex_ == tkComma) {
        // A comma turns the parentheses into a list. Each new node points back at the previous
        // one, so the list starts at its last item; inList depends on that order.
        dbExprNode* list = node(opList, nullptr, e);
        do {
          deeper();
          list = node(opList, list, disjunction());
        } while (lex_ == tkComma);
        e = list;
      }
      if (lex_ != tkRpar) error("')' expected");
      scan();
      return e;
    }
    case tkSub: {
      // Minus takes just one operand and so binds tighter than ^: -2 ^ 2 is (-2) ^ 2. Literals are
      // negated on the spot.
      dbExprNode* e = operand();
      if (e->kind == opIntLiteral) {
        // Subtracting as unsigned lets the smallest integer wrap round, where signed negation
        // would be undefined.
        e->ivalue = static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(e->ivalue));
        return e;
      }
      if (e->kind == opRealLiteral) {
        e->fvalue = -e->fvalue;
        return e;
      }
      if (e->type == tpInteger) return node(opIntNeg, e);
      if (e->type == tpReal) return node(opRealNeg, e);
      error("Unary minus can be applied only to integer or real expressions");
    }
    case tkAdd:
      error("Using of unary plus operator has no sence");
    case tkNot: {
      // NOT covers a whole comparison, so not a = b means not (a = b). On an integer literal it
      // flips the bits at once: not 5 gives -6.
      dbExprNode* e = comparison();
      if (e->kind == opIntLiteral) {
        e->ivalue = ~e->ivalue;
        return e;
      }
      if (e->type == tpInteger) return node(opIntNot, e);
      if (e->type == tpBoolean) return node(opNot, e);
      error("NOT operator can be applied only to integer or boolean expressions");
    }
    case tkLength:
    case tkLower:
    case tkUpper:
    case tkAbs:
    case tkInteger:
    case tkReal:
    case tkString: {
      n = function(tok);
      // Lets a suffix apply to the result of the function, as in upper(s)[0].
      return path(n, nullptr, nullptr, nullptr);
    }
    case tkExists:
      return exists();
    default:
      error("operand expected", AfterPreviousToken);
  }
}

// ---- clauses -----------------------------------------------------------------------------------

void dbConditionCompiler::startFrom(dbCompiledQuery& query) {
  // Entered with START as the current token. It leaves the token after the clause in lex_, whether
  // or not FOLLOW BY is present.
  if (scan() != tkFrom) error("FROM expected after START");
  switch (scan()) {
    case tkFirst:
      query.startFrom = dbCompiledQuery::StartFromFirst;
      break;
    case tkLast:
      query.startFrom = dbCompiledQuery::StartFromLast;
      break;
    case tkParam:
      switch (paramKind_) {
        case dbQueryElement::qReference:
          // A traversal can begin only at records of the table being queried.
          if (paramTable_ != table_) error("Incompatiable type of reference variable");
          query.startFrom = dbCompiledQuery::StartFromRef;
          break;
        case dbQueryElement::qArrayOfRef:
        case dbQueryElement::qArrayOfRefPtr:
          if (paramTable_ != table_) error("Incompatiable type of array of reference variable");
          query.startFrom = paramKind_ == dbQueryElement::qArrayOfRef ? dbCompiledQuery::StartFromArray
                                                                      : dbCompiledQuery::StartFromArrayPtr;
          break;
        default:
          error("Reference or array of reference variable expected");
      }
      query.root = paramAddress_;
      break;
    default:
      error("FIRST, LAST or reference varaible expected");
  }
  // The token read here is the lookahead that compile tests for ORDER.
  if (scan() != tkFollow) return;
  if (scan() != tkBy) error("BY expected after FOLLOW");
  do {
    if (scan() != tkIdent) error("Field name expected");
    dbFieldDescriptor* fd = table_->findField(name_);
    if (fd == nullptr) error("Field not found");
    // A structure cannot be followed, so the name must go on with dots until it reaches a plain
    // member.
    while (fd->type == dbFieldDescriptor::tpStructure) {
      if (scan() != tkDot) error("'.' expected");
      if (scan() != tkIdent) error("Field name expected");
      fd = fd->findComponent(name_);
      if (fd == nullptr) error("Field not found");
    }
    // Just stored references, or arrays of them, that lead back to the queried table are accepted;
    // methods are refused.
    bool ok = (fd->method == nullptr && fd->type == dbFieldDescriptor::tpReference && referencedTable(fd) == table_) ||
              (fd->method == nullptr && fd->type == dbFieldDescriptor::tpArray &&
               fd->components->type == dbFieldDescriptor::tpReference && referencedTable(fd->components) == table_);
    if (!ok) error("Follow field should be of compatibale reference or array of reference type");
    // New items go in front, so follow by a, b produces the list b, a.
    follow_ = new dbFollowItem{follow_, fd};
  } while (scan() == tkComma);
}

void dbConditionCompiler::orderBy() {
  if (scan() != tkBy) error("BY expected after ORDER");
  // Parentheses are counted here rather than left to operand, because they may enclose a direction
  // or several items, as in order by (a desc, b). The count carries over from item to item.
  int parentheses = 0;
  do {
    while (scan() == tkLpar) parentheses += 1;
    // The loop has read one token too many, and disjunction begins with a scan of its own.
    unget();
    dbExprNode* expr = disjunction();
    // The direction may stand inside or after the item's parentheses.
    bool ascending = true;
    // Allows one direction per item; a second ASC or DESC ends the item.
    bool directed = false;
    for (;;) {
      if (!directed && (lex_ == tkAsc || lex_ == tkDesc)) {
        ascending = lex_ == tkAsc;
        directed = true;
      } else if (lex_ == tkRpar) {
        if (--parentheses < 0) error("Unbalanced parentheses ");
      } else {
        break;
      }
      scan();
    }
    dbFieldDescriptor* field = nullptr;
    // An item that is just a field, or the length of an array field, is reduced to its descriptor.
    // Other items keep their expression and must be scalar.
    if (dbIsFieldLoad(expr->kind)) {
      field = expr->field;
    } else if (expr->kind == opArrayLength && expr->operand[0]->kind == opLoadArray) {
      field = expr->operand[0]->field;
    } else if (expr->type != tpInteger && expr->type != tpBoolean && expr->type != tpReal && expr->type != tpString &&
               expr->type != tpReference) {
      error("Expressions in ORDER BY part should have scalar type");
    }
    if (field != nullptr) {
      // The nodes are only marked here; releaseNodes returns them at the end of compile.
      drop(expr);
      expr = nullptr;
    }
    dbOrderItem* item = new dbOrderItem{nullptr, field, table_, expr, ascending};
    *orderTail_ = item;
    // Appending through the tail pointer keeps the sort keys in the order written, which decides
    // their priority.
    orderTail_ = &item->next;
  } while (lex_ == tkComma);
}

// ---- compilation ---------------------------------------------------------------------------------

bool dbConditionCompiler::compile(const dbQuery& source, dbTableDescriptor* table, dbCompiledQuery& query) {
  dbCheck(table != nullptr);
  // The previous contents are discarded first, so they are gone even when this compilation fails.
  query.destroy();
  table_ = table;
  element_ = source.elements();
  // From here on text_ is non-null exactly while the current element is text; scan depends on
  // that.
  text_ = element_ != nullptr && element_->kind == dbQueryElement::qText ? static_cast<const char*>(element_->value)
                                                                          : nullptr;
  parameterTaken_ = false;
  pos_ = tokenStart_ = previousEnd_ = firstPosition_ = lineOffset_ = 0;
  whereSeen_ = false;
  pushedBack_ = false;
  lex_ = tkEof;
  existsDepth_ = 0;
  depth_ = 0;
  made_.clear();
  order_ = nullptr;
  orderTail_ = &order_;
  follow_ = nullptr;
  // An empty message is what later tells other exceptions from query errors.
  errorMessage_.clear();
  errorPosition_ = 0;

  dbExprNode* tree = nullptr;
  try {
    tree = disjunction();
    // tpVoid is the empty condition, which is allowed.
    if (tree->type != tpBoolean && tree->type != tpVoid) {
      errorMessage_ = "Conditional expression should have boolean type\n";
      errorPosition_ = 0;
      throw Abandon();
    }
    // The clauses are accepted only in this order: condition, START FROM, ORDER BY. Whatever
    // remains after them is an error.
    if (lex_ == tkStart) {
      startFrom(query);
    }
    if (lex_ == tkOrder) orderBy();
    if (lex_ != tkEof) error("End of condition expected", AtTokenStart);
  } catch (...) {
    // Frees nodes through made_ rather than through the tree, which may be incomplete or in
    // several unconnected pieces.
    releaseNodes(true);
    for (dbOrderItem* o = order_; o != nullptr;) {
      dbOrderItem* next = o->next;
      delete o;
      o = next;
    }
    for (dbFollowItem* f = follow_; f != nullptr;) {
      dbFollowItem* next = f->next;
      delete f;
      f = next;
    }
    order_ = nullptr;
    follow_ = nullptr;
    // startFrom writes directly into the query, so these two fields may already be set when a
    // later part fails.
    query.startFrom = dbCompiledQuery::StartFromAny;
    query.root = nullptr;
    // Such an exception goes on to the caller, with the nodes and lists already released.
    if (errorMessage_.empty()) throw;  // not a query error (out of memory, say)
    dbDatabase* db = table != nullptr ? table->getDatabase() : nullptr;
    if (db != nullptr) {
      // Runs after the clean-up, so the handler never meets a half-built query.
      db->handleError(dbQuerySyntaxError, errorMessage_.c_str(), errorPosition_);
    } else {
      std::fprintf(stderr, "%s in position %d\n", errorMessage_.c_str(), errorPosition_);
    }
    return false;
  }
  // Returns only the nodes marked dead, such as list nodes and reduced ORDER BY items.
  releaseNodes(false);
  query.tree = tree;
  query.order = order_;
  query.follow = follow_;
  query.table = table;
  // The query holds both lists now, so the compiler gives up its pointers to them.
  order_ = nullptr;
  follow_ = nullptr;
  return true;
}
