#pragma once
// The query compiler: reads the element chain of a dbQuery (condition text
// and bound parameters) as one token stream, type-checks it and builds the
// expression tree, the ORDER BY and FOLLOW BY lists and the START FROM
// setting of the query's compiled form.
//
// Keywords are lower case and case-sensitive. A name that a table or field
// interned before the first compiler registered the keywords stays a name
// (`from` is a field of two tables, so START FROM cannot be written).
// Errors are query errors (class 1): reported with their position through
// the table's database (printed when the table is bound to none), and the
// query stays uncompiled. Text left after a complete condition is an error.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/expr.h"
#include "engine/query.h"

class dbTableDescriptor;
class dbFieldDescriptor;

class dbConditionCompiler {
 public:
  static constexpr int maxNameLength = 4096;
  static constexpr int maxStringLength = 4096;
  static constexpr int maxNestedExists = 3;
  // Bound on the nesting of a condition (and so on the depth of its tree):
  // deeper conditions are refused rather than run the stack out.
  static constexpr int maxNesting = 1000;

  // The first compiler of the process registers the keywords.
  dbConditionCompiler();
  dbConditionCompiler(const dbConditionCompiler&) = delete;
  dbConditionCompiler& operator=(const dbConditionCompiler&) = delete;

  // The calling thread's compiler.
  static dbConditionCompiler& forThisThread();

  // Compiles the condition of `source` for `table` into `query` (emptied
  // first). False after reporting an error; `query` is then uncompiled.
  bool compile(const dbQuery& source, dbTableDescriptor* table, dbCompiledQuery& query);

  // The last error of this compiler (empty after a successful compilation).
  const std::string& errorMessage() const { return errorMessage_; }
  int errorPosition() const { return errorPosition_; }

 private:
  struct Abandon {};
  struct FreeVariable {
    const char* name;
    int level;
    bool used;
  };
  enum PositionRule { AtTokenStart, AfterPreviousToken, AtTokenEnd };

  // scanning
  int scan();
  void unget() { pushedBack_ = true; }
  void nextElement();
  int scanNumber(const char* p);
  [[noreturn]] void error(const char* msg, PositionRule rule = AtTokenEnd);

  // parsing (each leaves the token after its construct in lex_)
  dbExprNode* disjunction();
  dbExprNode* conjunction();
  dbExprNode* comparison();
  dbExprNode* addition();
  dbExprNode* multiplication();
  dbExprNode* power();
  dbExprNode* operand();
  dbExprNode* path(dbExprNode* expr, dbTableDescriptor* refTable, dbFieldDescriptor* structure,
                   dbExprNode* structureBase);
  dbExprNode* loadField(dbExprNode* base, dbFieldDescriptor* fd);
  dbExprNode* relation(int family, dbExprNode* left, dbExprNode* right);
  dbExprNode* arithmetic(int op, dbExprNode* left, dbExprNode* right);
  dbExprNode* inList(dbExprNode* left, dbExprNode* list);
  dbExprNode* inArray(dbExprNode* left, dbExprNode* array);
  dbExprNode* between(dbExprNode* value, dbExprNode* low, dbExprNode* high);
  dbExprNode* function(int token);
  dbExprNode* exists();
  void startFrom(dbCompiledQuery& query);
  void orderBy();

  // nodes of this compilation
  dbExprNode* node(int kind, dbExprNode* a = nullptr, dbExprNode* b = nullptr, dbExprNode* c = nullptr);
  dbExprNode* stringLiteral(const std::string& text);
  dbExprNode* copyNode(const dbExprNode* n);
  void drop(dbExprNode* n);  // a node (and its operands) no longer used
  dbExprNode* toReal(dbExprNode* n);
  dbExprNode* toReference(dbExprNode* n);
  dbExprNode* mirrorIfParameterLeft(dbExprNode* cmp);
  void releaseNodes(bool all);

  struct DepthGuard {
    explicit DepthGuard(dbConditionCompiler& c);
    ~DepthGuard() { compiler.depth_ = saved; }
    dbConditionCompiler& compiler;
    int saved;
  };
  void deeper();

  dbTableDescriptor* table_ = nullptr;
  const dbQueryElement* element_ = nullptr;
  const char* text_ = nullptr;  // the current text element, null for a parameter
  bool parameterTaken_ = false;
  int pos_ = 0;  // offset just past the last character read
  int tokenStart_ = 0;
  int previousEnd_ = 0;
  int firstPosition_ = 0;
  int lineOffset_ = 0;
  bool whereSeen_ = false;
  int lex_ = 0;
  bool pushedBack_ = false;
  std::int64_t ivalue_ = 0;
  double fvalue_ = 0;
  std::string svalue_;
  const char* name_ = nullptr;
  int paramKind_ = 0;
  const void* paramAddress_ = nullptr;
  dbTableDescriptor* paramTable_ = nullptr;
  FreeVariable vars_[maxNestedExists] = {};
  int existsDepth_ = 0;
  int depth_ = 0;

  std::vector<dbExprNode*> made_;  // every node of this compilation
  dbOrderItem* order_ = nullptr;
  dbOrderItem** orderTail_ = &order_;
  dbFollowItem* follow_ = nullptr;

  std::string errorMessage_;
  int errorPosition_ = 0;
  char nameBuffer_[maxNameLength + 1];
  char messageBuffer_[128];
};
