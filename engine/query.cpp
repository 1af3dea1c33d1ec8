/*
 * Builds query conditions as linked chains of elements and turns them into compiled forms on
 * demand. Elements come from one process-wide free list and go back to it as whole chains. Queries
 * and subexpressions both keep a pointer to the last link, so appending, splicing and releasing
 * need no walk along the chain. A compiled form is shared between the query and the selections
 * using it, and is freed when the last holder lets go.
 */
#include "engine/query.h"

#include <new>

#include "engine/compiler.h"
#include "engine/descriptor.h"
#include "engine/expr.h"

// ---- element allocator ---------------------------------------------------------------

dbQueryElementAllocator::~dbQueryElementAllocator() {
  dbCriticalSection cs(mutex_);
  while (free_ != nullptr) {
    dbQueryElement* e = free_;
    free_ = e->next;
    delete e;
  }
}

dbQueryElementAllocator& dbQueryElementAllocator::instance() {
  // Built on first use, so query objects constructed during static initialisation can already draw
  // elements from it.
  static dbQueryElementAllocator allocator;
  return allocator;
}

dbQueryElement* dbQueryElementAllocator::allocate() {
  {
    dbCriticalSection cs(mutex_);
    if (free_ != nullptr) {
      dbQueryElement* e = free_;
      free_ = e->next;
      return e;
    }
  }
  // The heap is used outside the lock, and only when the free list is empty.
  return new dbQueryElement;
}

void dbQueryElementAllocator::deallocateChain(dbQueryElement* first, dbQueryElement** lastLink) {
  if (first == nullptr) return;
  dbCriticalSection cs(mutex_);
  if (!mutex_.isInitialized()) {
    // Program end has already released the free list: give the elements back to the heap.
    *lastLink = nullptr;
    while (first != nullptr) {
      dbQueryElement* e = first;
      first = e->next;
      delete e;
    }
    return;
  }
  *lastLink = free_;
  // The chain's last link now leads to the old free list, so making first the new head returns any
  // number of elements in one step.
  free_ = first;
}

namespace {

dbQueryElement* newElement(int kind, const void* value, dbTableDescriptor* table) {
  dbQueryElement* e = dbQueryElementAllocator::instance().allocate();
  // A recycled element still holds its former contents, so all four fields are set.
  e->next = nullptr;
  e->value = value;
  e->kind = static_cast<std::uint8_t>(kind);
  e->table = table;
  return e;
}

}  // namespace

// ---- compiled form ---------------------------------------------------------------------

void dbCompiledQuery::destroy() {
  // The condition tree and the ORDER BY expressions are destroyed under one hold of the node
  // allocator's mutex. Once that allocator is gone their nodes are left alone and only the order
  // items are deleted.
  if (dbExprNodeAllocator::alive()) {
    dbExprNodeAllocator& a = dbExprNodeAllocator::instance();
    dbCriticalSection cs(a.mutex());
    dbExprNode::destroy(tree);
    for (dbOrderItem* o = order; o != nullptr;) {
      dbOrderItem* next = o->next;
      dbExprNode::destroy(o->expr);
      delete o;
      o = next;
    }
  } else {
    for (dbOrderItem* o = order; o != nullptr;) {
      dbOrderItem* next = o->next;
      delete o;
      o = next;
    }
  }
  for (dbFollowItem* f = follow; f != nullptr;) {
    dbFollowItem* next = f->next;
    delete f;
    f = next;
  }
  // Clearing the pointers lets destroy run again, as the destructor does after an explicit call.
  tree = nullptr;
  order = nullptr;
  follow = nullptr;
  table = nullptr;
  startFrom = StartFromAny;
  root = nullptr;
}

// ---- subexpressions ---------------------------------------------------------------------

dbQuerySubexpression::dbQuerySubexpression(dbQuerySubexpression&& other) noexcept {
  // An empty chain's tail_ points at its own object's first_. Copying it would make this object
  // append into other, so an empty source leaves the defaults in place.
  if (other.first_ != nullptr) {
    first_ = other.first_;
    tail_ = other.tail_;
    other.first_ = nullptr;
    other.tail_ = &other.first_;
  }
}

dbQuerySubexpression& dbQuerySubexpression::operator=(dbQuerySubexpression&& other) noexcept {
  if (this != &other) {
    clear();
    if (other.first_ != nullptr) {
      first_ = other.first_;
      tail_ = other.tail_;
      other.first_ = nullptr;
      other.tail_ = &other.first_;
    }
  }
  return *this;
}

dbQuerySubexpression::~dbQuerySubexpression() { clear(); }

void dbQuerySubexpression::clear() {
  dbQueryElementAllocator::instance().deallocateChain(first_, tail_);
  first_ = nullptr;
  tail_ = &first_;
}

dbQuerySubexpression& dbQuerySubexpression::append(int kind, const void* value, dbTableDescriptor* table) {
  // tail_ is the address of the link to fill: first_ while the chain is empty, afterwards the next
  // field of the last element.
  dbQueryElement* e = newElement(kind, value, table);
  *tail_ = e;
  tail_ = &e->next;
  return *this;
}

dbQuerySubexpression& dbQuerySubexpression::assignFieldPath(dbQueryText field, dbQueryText component) {
  clear();
  add(field);
  add(".");
  return add(component);
}

dbQuerySubexpression& dbQuerySubexpression::assignFieldPath(dbQueryText field) {
  clear();
  return add(field);
}

dbQuerySubexpression dbQuerySubexpression::fieldPath(dbQueryText field, const dbQueryText* component) {
  dbQuerySubexpression s;
  if (component != nullptr) {
    s.assignFieldPath(field, *component);
  } else {
    s.assignFieldPath(field);
  }
  return s;
}

// ---- queries -------------------------------------------------------------------------------

void dbQuery::reset() {
  dbQueryElementAllocator::instance().deallocateChain(first_, tail_);
  first_ = nullptr;
  tail_ = &first_;
  form_.reset();
}

dbQuery& dbQuery::append(int kind, const void* value, dbTableDescriptor* table) {
  dbQueryElement* e = newElement(kind, value, table);
  *tail_ = e;
  tail_ = &e->next;
  return *this;
}

dbQuery& dbQuery::appendSubexpression(dbQuerySubexpression&& sub) {
  if (sub.first_ == nullptr) return *this;
  add("(");
  *tail_ = sub.first_;
  // Taking over the last link of sub makes the closing parenthesis follow the spliced elements.
  // Resetting sub then leaves its destructor nothing to release.
  tail_ = sub.tail_;
  sub.first_ = nullptr;
  sub.tail_ = &sub.first_;
  return add(")");
}

std::shared_ptr<const dbCompiledQuery> dbQuery::prepare(dbTableDescriptor* forTable) {
  dbCriticalSection cs(mutex_);
  if (form_ != nullptr && form_->table == forTable) return form_;
  // A form compiled for another table lives on for as long as a selection
  // of another thread still holds it.
  form_.reset();
  auto form = std::make_shared<dbCompiledQuery>();
  // Compiling into a local form means form_ is set only on success; after a failure it stays null.
  if (!dbConditionCompiler::forThisThread().compile(*this, forTable, *form)) return nullptr;
  form_ = std::move(form);
  return form_;
}
