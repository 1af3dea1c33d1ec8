#pragma once
// A node of a circular doubly linked list. A node on no list is a ring of
// its own; a list head is a node whose ring holds the members.

class dbL2List {
 public:
  dbL2List() : next(this), prev(this) {}
  ~dbL2List() { unlink(); }
  dbL2List(const dbL2List&) = delete;
  dbL2List& operator=(const dbL2List&) = delete;

  bool isEmpty() const { return next == this; }
  // Puts this node right after `head` (taking it off any list first).
  void linkAfter(dbL2List* head) {
    unlink();
    next = head->next;
    prev = head;
    head->next->prev = this;
    head->next = this;
  }
  void unlink() {
    next->prev = prev;
    prev->next = next;
    next = prev = this;
  }

  dbL2List* next;
  dbL2List* prev;
};
