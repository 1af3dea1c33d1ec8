// The T-tree: insertion and removal with AVL rotations, range search,
// ordered walks.
//
// Node pointers: a node read through pageOf may be the committed copy; the
// first writablePage of it in a transaction moves it to a private copy, so
// a pointer is fetched again after any call that may have made the node
// writable. Private copies never move.
#include "engine/ttree.h"

#include <algorithm>
#include <cstring>

#include "engine/cursor.h"
#include "engine/database.h"

namespace {

using Node = dbTtreeNode;

class Tree {
 public:
  Tree(dbDatabase* db, int type, std::size_t keySize, dbComparator comparator, std::size_t offset)
      : db_(db), type_(type), keySize_(keySize), comparator_(comparator), offset_(offset) {}

  const Node* read(oid_t id) const { return reinterpret_cast<const Node*>(db_->pageOf(id)); }
  Node* write(oid_t id) const { return reinterpret_cast<Node*>(db_->writablePage(id)); }

  oid_t newNode(oid_t record) const {
    const oid_t id = db_->newInternalObject(dbTreeNodeMarker);
    Node* n = write(id);
    std::memset(n, 0, sizeof(Node));
    n->count = 1;
    n->items[0] = record;
    return id;
  }

  // The key of a stored record: a text's characters, else its field's bytes.
  const void* keyOf(oid_t record) const {
    const char* rec = reinterpret_cast<const char*>(db_->getRow(record));
    if (type_ == dbFieldDescriptor::tpString) {
      return rec + reinterpret_cast<const dbStoredString*>(rec + offset_)->offset;
    }
    return rec + offset_;
  }

  int compareKeys(const void* a, const void* b) const {
    switch (type_) {
      case dbFieldDescriptor::tpBool:
        return int(*static_cast<const std::uint8_t*>(a)) - int(*static_cast<const std::uint8_t*>(b));
      case dbFieldDescriptor::tpInt1:
        return int(*static_cast<const std::int8_t*>(a)) - int(*static_cast<const std::int8_t*>(b));
      case dbFieldDescriptor::tpInt2:
        return int(load<std::int16_t>(a)) - int(load<std::int16_t>(b));
      case dbFieldDescriptor::tpInt4:
        return order(load<std::int32_t>(a), load<std::int32_t>(b));
      case dbFieldDescriptor::tpInt8:
        return order(load<std::int64_t>(a), load<std::int64_t>(b));
      case dbFieldDescriptor::tpReal4:
        return realOrder(load<float>(a), load<float>(b));
      case dbFieldDescriptor::tpReal8:
        return realOrder(load<double>(a), load<double>(b));
      case dbFieldDescriptor::tpReference:
        return order(load<std::uint32_t>(a), load<std::uint32_t>(b));
      case dbFieldDescriptor::tpString:
        return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
      case dbFieldDescriptor::tpRawBinary:
        return comparator_(a, b, keySize_);
      default:
        dbThrowInternalError();
    }
  }
  int compare(const void* key, oid_t record) const { return compareKeys(key, keyOf(record)); }

  bool insert(oid_t id, oid_t record, const void* key, oid_t& subRoot) const;
  int remove(oid_t id, oid_t record, const void* key, oid_t& subRoot) const;
  int leftShrunk(oid_t id, oid_t& subRoot) const;
  int rightShrunk(oid_t id, oid_t& subRoot) const;
  bool find(oid_t id, dbSearchContext& ctx) const;
  int withinUpper(const Node* n, int from, const dbSearchContext& ctx) const;
  int notBelowLower(const Node* n, int to, const dbSearchContext& ctx) const;
  bool holds(oid_t id, oid_t record, const void* key) const;
  bool walkUp(oid_t id, const dbSearchContext& ctx, dbRecordVisitor& visitor) const;
  bool walkDown(oid_t id, const dbSearchContext& ctx, dbRecordVisitor& visitor) const;
  bool forward(oid_t id, dbAnyCursor* cursor, dbExprNode* condition) const;
  bool backward(oid_t id, dbAnyCursor* cursor, dbExprNode* condition) const;
  void freeSubtree(oid_t id) const;

 private:
  template <class T>
  static T load(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  template <class T>
  static int order(T a, T b) {
    return a < b ? -1 : a == b ? 0 : 1;
  }
  // A total order: NaN below every number (and equal to NaN), so a tree
  // that holds NaN keys stays ordered and searches by value never meet them.
  template <class T>
  static int realOrder(T a, T b) {
    if (a < b) return -1;
    if (a > b) return 1;
    if (a == b) return 0;
    const bool aNaN = a != a;
    const bool bNaN = b != b;
    return aNaN == bNaN ? 0 : aNaN ? -1 : 1;
  }
  bool take(oid_t record, dbAnyCursor* cursor, dbExprNode* condition) const {
    if (condition != nullptr && !db_->evaluate(condition, record, cursor->getTable(), cursor)) return true;
    return cursor->add(record);
  }

  dbDatabase* db_;
  int type_;
  std::size_t keySize_;
  dbComparator comparator_;
  std::size_t offset_;
};

// Inserts into the subtree at id; subRoot receives its (possibly new)
// root. Returns whether the subtree grew in height.
bool Tree::insert(oid_t id, oid_t record, const void* key, oid_t& subRoot) const {
  subRoot = id;
  const Node* n = read(id);
  const int count = n->count;
  const int d1 = compare(key, n->items[0]);
  if (d1 <= 0) {
    if ((n->left == 0 || d1 == 0) && count < Node::maxItems) {
      Node* w = write(id);
      std::memmove(w->items + 1, w->items, std::size_t(count) * sizeof(oid_t));
      w->items[0] = record;
      w->count = static_cast<std::uint16_t>(count + 1);
      return false;
    }
    bool grew;
    if (n->left == 0) {
      const oid_t left = newNode(record);
      write(id)->left = left;
      grew = true;
    } else {
      oid_t left;
      grew = insert(n->left, record, key, left);
      if (read(id)->left != left) write(id)->left = left;
    }
    if (!grew) return false;
    Node* w = write(id);
    if (w->balance > 0) {
      w->balance = 0;
      return false;
    }
    if (w->balance == 0) {
      w->balance = -1;
      return true;
    }
    const oid_t lId = w->left;
    Node* l = write(lId);
    if (l->balance < 0) {
      w->left = l->right;
      l->right = id;
      w->balance = 0;
      l->balance = 0;
      subRoot = lId;
    } else {
      const oid_t rId = l->right;
      Node* r = write(rId);
      l->right = r->left;
      r->left = lId;
      w->left = r->right;
      r->right = id;
      w->balance = r->balance < 0 ? 1 : 0;
      l->balance = r->balance > 0 ? -1 : 0;
      r->balance = 0;
      subRoot = rId;
    }
    return false;
  }

  const int d2 = compare(key, n->items[count - 1]);
  if (d2 < 0) {
    // Inside the node: the first item with a greater key, or an equal one.
    int lo = 1, hi = count - 1;
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      const int c = compare(key, read(id)->items[mid]);
      if (c == 0) {
        lo = mid;
        break;
      }
      if (c > 0) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    const int p = lo;
    Node* w = write(id);
    if (count < Node::maxItems) {
      std::memmove(w->items + p + 1, w->items + p, std::size_t(count - p) * sizeof(oid_t));
      w->items[p] = record;
      w->count = static_cast<std::uint16_t>(count + 1);
      return false;
    }
    // Full: one item makes room and goes back into this subtree.
    oid_t aside;
    if (w->balance < 0) {
      aside = w->items[Node::maxItems - 1];
      std::memmove(w->items + p + 1, w->items + p, std::size_t(Node::maxItems - 1 - p) * sizeof(oid_t));
      w->items[p] = record;
    } else {
      aside = w->items[0];
      std::memmove(w->items, w->items + 1, std::size_t(p - 1) * sizeof(oid_t));
      w->items[p - 1] = record;
    }
    return insert(id, aside, keyOf(aside), subRoot);
  }

  if ((n->right == 0 || d2 == 0) && count < Node::maxItems) {
    Node* w = write(id);
    w->items[count] = record;
    w->count = static_cast<std::uint16_t>(count + 1);
    return false;
  }
  bool grew;
  if (n->right == 0) {
    const oid_t right = newNode(record);
    write(id)->right = right;
    grew = true;
  } else {
    oid_t right;
    grew = insert(n->right, record, key, right);
    if (read(id)->right != right) write(id)->right = right;
  }
  if (!grew) return false;
  Node* w = write(id);
  if (w->balance < 0) {
    w->balance = 0;
    return false;
  }
  if (w->balance == 0) {
    w->balance = 1;
    return true;
  }
  const oid_t rId = w->right;
  Node* r = write(rId);
  if (r->balance > 0) {
    w->right = r->left;
    r->left = id;
    w->balance = 0;
    r->balance = 0;
    subRoot = rId;
  } else {
    const oid_t lId = r->left;
    Node* l = write(lId);
    r->left = l->right;
    l->right = rId;
    w->right = l->left;
    l->left = id;
    w->balance = l->balance > 0 ? -1 : 0;
    r->balance = l->balance < 0 ? 1 : 0;
    l->balance = 0;
    subRoot = lId;
  }
  return false;
}

// After the left subtree of id lost a level; returns whether id's subtree did.
int Tree::leftShrunk(oid_t id, oid_t& subRoot) const {
  subRoot = id;
  Node* w = write(id);
  if (w->balance < 0) {
    w->balance = 0;
    return 1;
  }
  if (w->balance == 0) {
    w->balance = 1;
    return 0;
  }
  const oid_t rId = w->right;
  Node* r = write(rId);
  if (r->balance < 0) {
    const oid_t rlId = r->left;
    Node* rl = write(rlId);
    r->left = rl->right;
    rl->right = rId;
    w->right = rl->left;
    rl->left = id;
    w->balance = rl->balance > 0 ? -1 : 0;
    r->balance = rl->balance < 0 ? 1 : 0;
    rl->balance = 0;
    subRoot = rlId;
    return 1;
  }
  w->right = r->left;
  r->left = id;
  subRoot = rId;
  if (r->balance == 0) {
    w->balance = 1;
    r->balance = -1;
    return 0;
  }
  w->balance = 0;
  r->balance = 0;
  return 1;
}

int Tree::rightShrunk(oid_t id, oid_t& subRoot) const {
  subRoot = id;
  Node* w = write(id);
  if (w->balance > 0) {
    w->balance = 0;
    return 1;
  }
  if (w->balance == 0) {
    w->balance = -1;
    return 0;
  }
  const oid_t lId = w->left;
  Node* l = write(lId);
  if (l->balance > 0) {
    const oid_t lrId = l->right;
    Node* lr = write(lrId);
    l->right = lr->left;
    lr->left = lId;
    w->left = lr->right;
    lr->right = id;
    w->balance = lr->balance < 0 ? 1 : 0;
    l->balance = lr->balance > 0 ? -1 : 0;
    lr->balance = 0;
    subRoot = lrId;
    return 1;
  }
  w->left = l->right;
  l->right = id;
  subRoot = lId;
  if (l->balance == 0) {
    w->balance = -1;
    l->balance = 1;
    return 0;
  }
  w->balance = 0;
  l->balance = 0;
  return 1;
}

// Removes from the subtree at id: 1 its height dropped, 0 removed without
// a change of height, -1 not found.
int Tree::remove(oid_t id, oid_t record, const void* key, oid_t& subRoot) const {
  subRoot = id;
  const Node* n = read(id);
  const int d1 = compare(key, n->items[0]);
  if (d1 <= 0 && n->left != 0) {
    oid_t left;
    const int h = remove(n->left, record, key, left);
    if (read(id)->left != left) write(id)->left = left;
    if (h == 1) return leftShrunk(id, subRoot);
    if (h == 0) return 0;
  }
  dbCheck(d1 >= 0);  // smaller than every key here: not in the tree
  n = read(id);
  const int count = n->count;
  const int d2 = compare(key, n->items[count - 1]);
  if (d2 <= 0) {
    int i = 0;
    while (i < count && n->items[i] != record) i++;
    if (i < count) {
      if (count == 1 && n->right == 0) {
        subRoot = n->left;
        db_->dropInternalObject(id);
        return 1;
      }
      if (count == 1 && n->left == 0) {
        subRoot = n->right;
        db_->dropInternalObject(id);
        return 1;
      }
      if (count <= Node::minItems && n->left != 0 && n->balance <= 0) {
        // The greatest item of the left subtree moves up into this node.
        oid_t m = n->left;
        while (read(m)->right != 0) m = read(m)->right;
        const oid_t moved = read(m)->items[read(m)->count - 1];
        Node* w = write(id);
        std::memmove(w->items + 1, w->items, std::size_t(i) * sizeof(oid_t));
        w->items[0] = moved;
        oid_t left;
        const int h = remove(w->left, moved, keyOf(moved), left);
        if (read(id)->left != left) write(id)->left = left;
        if (h == 1) return leftShrunk(id, subRoot);
        return h;
      }
      if (count <= Node::minItems && n->right != 0) {
        // The least item of the right subtree moves up into this node.
        oid_t m = n->right;
        while (read(m)->left != 0) m = read(m)->left;
        const oid_t moved = read(m)->items[0];
        Node* w = write(id);
        std::memmove(w->items + i, w->items + i + 1, std::size_t(count - i - 1) * sizeof(oid_t));
        w->items[count - 1] = moved;
        oid_t right;
        const int h = remove(w->right, moved, keyOf(moved), right);
        if (read(id)->right != right) write(id)->right = right;
        if (h == 1) return rightShrunk(id, subRoot);
        return h;
      }
      Node* w = write(id);
      std::memmove(w->items + i, w->items + i + 1, std::size_t(count - i - 1) * sizeof(oid_t));
      w->count = static_cast<std::uint16_t>(count - 1);
      return 0;
    }
  }
  if (n->right != 0) {
    oid_t right;
    const int h = remove(n->right, record, key, right);
    if (read(id)->right != right) write(id)->right = right;
    if (h == 1) return rightShrunk(id, subRoot);
    return h;
  }
  return -1;
}

bool Tree::find(oid_t id, dbSearchContext& ctx) const {
  ctx.visits += 1;
  const Node* n = read(id);
  const int count = n->count;
  // A range that starts past this node's first item has nothing on the left.
  const int from = notBelowLower(n, count, ctx);
  if (from == 0 && n->left != 0 && !find(n->left, ctx)) return false;
  const int to = withinUpper(n, from, ctx);
  for (int i = from; i < to; i++) {
    if (!take(n->items[i], ctx.cursor, ctx.condition)) return false;
  }
  return to == count && (n->right == 0 || find(n->right, ctx));
}

// Items [from, result) of the node are not above the range's upper bound.
// A look-up of one key ends an item or two from where it starts, so those
// are tried first, as a walk item by item would; past them the node's last
// item decides for all of them with one comparison, and a node the bound
// cuts is searched by halves: a range read then fetches a record for its
// bound a few times a node, not once per record.
int Tree::withinUpper(const Node* n, int from, const dbSearchContext& ctx) const {
  const int count = n->count;
  if (ctx.upperKey == nullptr || from >= count) return count;
  const auto above = [&](oid_t record) { return -compare(ctx.upperKey, record) >= ctx.upperInclusive; };
  const int near = std::min(count, from + 2);
  for (int i = from; i < near; i++) {
    if (above(n->items[i])) return i;
  }
  if (near == count || !above(n->items[count - 1])) return count;
  int lo = near, hi = count - 1;  // the first item above lies in [lo, hi]
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (above(n->items[mid])) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

// The bounds as find reads them: below the range when the lower key
// compares at or above lowerInclusive, above it when the record compares
// with the upper key at or above upperInclusive.
bool Tree::walkUp(oid_t id, const dbSearchContext& ctx, dbRecordVisitor& visitor) const {
  const Node* n = read(id);
  const int count = n->count;
  const int from = notBelowLower(n, count, ctx);
  if (from == 0 && n->left != 0 && !walkUp(n->left, ctx, visitor)) return false;
  const int to = withinUpper(n, from, ctx);
  for (int i = from; i < to; i++) {
    if (!visitor.visit(n->items[i])) return false;
  }
  return to == count && (n->right == 0 || walkUp(n->right, ctx, visitor));
}

// The mirror of walkUp: the right subtree holds keys at or above the last.
bool Tree::walkDown(oid_t id, const dbSearchContext& ctx, dbRecordVisitor& visitor) const {
  const Node* n = read(id);
  const int count = n->count;
  const int to = withinUpper(n, 0, ctx);  // items [0, to) are not above the range
  if (to == count && n->right != 0 && !walkDown(n->right, ctx, visitor)) return false;
  const int from = notBelowLower(n, to, ctx);
  for (int i = to; i-- > from;) {
    if (!visitor.visit(n->items[i])) return false;
  }
  return from == 0 && (n->left == 0 || walkDown(n->left, ctx, visitor));
}

// Items [result, to) are not below the range's lower bound: the first and
// the last item decide a node wholly on one side with two comparisons (a
// search passes many such nodes on its way down), a node the bound cuts is
// searched by halves.
int Tree::notBelowLower(const Node* n, int to, const dbSearchContext& ctx) const {
  if (ctx.lowerKey == nullptr || to <= 0) return 0;
  const auto below = [&](oid_t record) { return compare(ctx.lowerKey, record) >= ctx.lowerInclusive; };
  if (!below(n->items[0])) return 0;
  if (below(n->items[to - 1])) return to;
  int lo = 1, hi = to - 1;  // the first item not below lies in [lo, hi]
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (below(n->items[mid])) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// Equal keys may lie on both sides of a node and inside it.
bool Tree::holds(oid_t id, oid_t record, const void* key) const {
  const Node* n = read(id);
  const int count = n->count;
  const int d1 = compare(key, n->items[0]);
  if (d1 <= 0 && n->left != 0 && holds(n->left, record, key)) return true;
  if (d1 < 0) return false;
  const int d2 = compare(key, n->items[count - 1]);
  if (d2 <= 0) {
    for (int i = 0; i < count; i++) {
      if (n->items[i] == record) return true;
    }
  }
  return d2 >= 0 && n->right != 0 && holds(n->right, record, key);
}

bool Tree::forward(oid_t id, dbAnyCursor* cursor, dbExprNode* condition) const {
  const Node* n = read(id);
  if (n->left != 0 && !forward(n->left, cursor, condition)) return false;
  for (int i = 0; i < n->count; i++) {
    if (!take(n->items[i], cursor, condition)) return false;
  }
  return n->right == 0 || forward(n->right, cursor, condition);
}

bool Tree::backward(oid_t id, dbAnyCursor* cursor, dbExprNode* condition) const {
  const Node* n = read(id);
  if (n->right != 0 && !backward(n->right, cursor, condition)) return false;
  for (int i = n->count; i-- > 0;) {
    if (!take(n->items[i], cursor, condition)) return false;
  }
  return n->left == 0 || backward(n->left, cursor, condition);
}

void Tree::freeSubtree(oid_t id) const {
  const Node* n = read(id);
  const oid_t left = n->left;
  const oid_t right = n->right;
  db_->dropInternalObject(id);
  if (left != 0) freeSubtree(left);
  if (right != 0) freeSubtree(right);
}

oid_t rootOf(dbDatabase* db, oid_t header) { return reinterpret_cast<const dbTtreeHeader*>(db->pageOf(header))->root; }

void setRoot(dbDatabase* db, oid_t header, oid_t root) {
  if (rootOf(db, header) != root) reinterpret_cast<dbTtreeHeader*>(db->writablePage(header))->root = root;
}

}  // namespace

oid_t dbTreeIndex::create(dbDatabase* db) {
  const oid_t header = db->newInternalObject(dbTreeHeaderMarker);
  reinterpret_cast<dbTtreeHeader*>(db->writablePage(header))->root = 0;
  return header;
}

void dbTreeIndex::insert(dbDatabase* db, oid_t header, oid_t record, int type, std::size_t keySize,
                         dbComparator comparator, std::size_t offset) {
  Tree tree(db, type, keySize, comparator, offset);
  const oid_t root = rootOf(db, header);
  if (root == 0) {
    setRoot(db, header, tree.newNode(record));
    return;
  }
  oid_t newRoot;
  tree.insert(root, record, tree.keyOf(record), newRoot);
  setRoot(db, header, newRoot);
}

void dbTreeIndex::remove(dbDatabase* db, oid_t header, oid_t record, int type, std::size_t keySize,
                         dbComparator comparator, std::size_t offset) {
  Tree tree(db, type, keySize, comparator, offset);
  const oid_t root = rootOf(db, header);
  dbCheck(root != 0);
  oid_t newRoot;
  dbCheck(tree.remove(root, record, tree.keyOf(record), newRoot) >= 0);
  setRoot(db, header, newRoot);
}

bool dbTreeIndex::holds(dbDatabase* db, oid_t header, oid_t record, int type, std::size_t keySize,
                        dbComparator comparator, std::size_t offset) {
  const oid_t root = rootOf(db, header);
  if (root == 0) return false;
  Tree tree(db, type, keySize, comparator, offset);
  return tree.holds(root, record, tree.keyOf(record));
}

void dbTreeIndex::find(dbDatabase* db, oid_t header, dbSearchContext& ctx) {
  const oid_t root = rootOf(db, header);
  if (root == 0) return;
  Tree tree(db, ctx.type, std::size_t(ctx.keySize), ctx.comparator, std::size_t(ctx.offset));
  tree.find(root, ctx);
}

void dbTreeIndex::walk(dbDatabase* db, oid_t header, const dbSearchContext& ctx, bool descending,
                       dbRecordVisitor& visitor) {
  const oid_t root = rootOf(db, header);
  if (root == 0) return;
  Tree tree(db, ctx.type, std::size_t(ctx.keySize), ctx.comparator, std::size_t(ctx.offset));
  if (descending) {
    tree.walkDown(root, ctx, visitor);
  } else {
    tree.walkUp(root, ctx, visitor);
  }
}

void dbTreeIndex::traverseForward(dbDatabase* db, oid_t header, dbAnyCursor* cursor, dbExprNode* condition) {
  const oid_t root = rootOf(db, header);
  if (root != 0) Tree(db, 0, 0, nullptr, 0).forward(root, cursor, condition);
}

void dbTreeIndex::traverseBackward(dbDatabase* db, oid_t header, dbAnyCursor* cursor, dbExprNode* condition) {
  const oid_t root = rootOf(db, header);
  if (root != 0) Tree(db, 0, 0, nullptr, 0).backward(root, cursor, condition);
}

void dbTreeIndex::clear(dbDatabase* db, oid_t header) {
  const oid_t root = rootOf(db, header);
  if (root == 0) return;
  Tree(db, 0, 0, nullptr, 0).freeSubtree(root);
  setRoot(db, header, 0);
}

void dbTreeIndex::destroy(dbDatabase* db, oid_t header) {
  clear(db, header);
  db->dropInternalObject(header);
}
