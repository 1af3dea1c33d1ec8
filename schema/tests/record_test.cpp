// The frame of the record rules against a real file: the insert, update and
// remove steps with rules that change other records and refuse, the
// version counter, the numbering helpers and the rule arena.
#include "schema/record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "schema/tests/schema_test_support.h"

namespace {

// What the rules of the test tables do, set by each test.
struct RuleScript {
  // Handed back by runScript as the rule's answer; false makes the step under test end in
  // recordRefused.
  bool accept = true;
  bool touchLog = false;  // change and add RuleLog records before answering
  // Rule runs since the last reset. storeNote sets it back to zero, so a test counts the runs of
  // its own steps and not those of its preparation.
  int calls = 0;
};
// Global because the rules are static functions that get nothing but the record. It therefore
// outlives each test and has to be reset in SetUp.
RuleScript script;

// Records the rules change besides their own.
struct RuleLog {
  std::int32_t count = 0;
  const char* text = "";
  static dbTableDescriptor dbDescriptor;
};

// Makes both kinds of change, an update of the first stored log and a new one, so a rollback has
// to undo each. Without a stored log the update is skipped and the insert still happens.
void touchLog() {
  dbCursor<RuleLog> logs(dbCursorForUpdate);
  if (logs.selectAll() != 0) {
    logs.current()->count += 1;
    logs.current()->text = ruleText("touched");
    logs.update();
  }
  RuleLog extra;
  extra.text = ruleText("extra");
  insert(extra);
}

// Touches the log before answering, so a refusing rule has already changed other records when the
// step learns of it.
bool runScript() {
  script.calls += 1;
  if (script.touchLog) touchLog();
  return script.accept;
}

// A table with every rule, `oid` and an int1 `version`; an empty `id` is
// numbered by the insert rule.
struct RuleNote {
  std::int32_t oid = 0;
  std::int8_t version = 0;
  const char* id = "";
  std::int32_t amount = 0;
  bool cancel = false;
  dbReference<RuleLog> employee;
  static dbTableDescriptor dbDescriptor;

  static bool onInsert(RuleNote& rec) {
    // Runs before the script answers. In an empty table the first note gets "101", the start value
    // of nextCodeId.
    if (*rec.id == '\0') rec.id = nextCodeId(RuleNote::dbDescriptor);
    return runScript();
  }
  static bool onUpdate(RuleNote&) { return runScript(); }
  static bool onRemove(RuleNote&) { return runScript(); }
};

// An int4 version and no rules at all.
struct WideNote {
  std::int32_t oid = 0;
  std::int32_t version = 0;
  static dbTableDescriptor dbDescriptor;
};

// Codes and document numbers to count from, of two kinds.
struct Numbered {
  const char* id = "";
  std::int32_t number = 0;
  std::int32_t kind = 0;
  static dbTableDescriptor dbDescriptor;
};

// The fields are listed by hand in each of these descriptors, so a member added to a struct needs
// an entry here as well.
dbTableDescriptor RuleLog::dbDescriptor("RuleLog", nullptr, sizeof(RuleLog), [] {
  return dbChainFields(
      {describeInt4Field(DB_FIELD(RuleLog, count, 0)), describeStringField(DB_FIELD(RuleLog, text, 0))});
});
// The last field names its target table as text, which has to match the name given to RuleLog's
// descriptor.
dbTableDescriptor RuleNote::dbDescriptor("RuleNote", nullptr, sizeof(RuleNote), [] {
  return dbChainFields({
      describeInt4Field(DB_FIELD(RuleNote, oid, 0)),
      describeInt1Field(DB_FIELD(RuleNote, version, 0)),
      describeStringField(DB_FIELD(RuleNote, id, 0)),
      describeInt4Field(DB_FIELD(RuleNote, amount, 0)),
      describeBoolField(DB_FIELD(RuleNote, cancel, 0)),
      describeRefField(DB_FIELD(RuleNote, employee, 0), "RuleLog"),
  });
});
dbTableDescriptor WideNote::dbDescriptor("WideNote", nullptr, sizeof(WideNote), [] {
  return dbChainFields(
      {describeInt4Field(DB_FIELD(WideNote, oid, 0)), describeInt4Field(DB_FIELD(WideNote, version, 0))});
});
dbTableDescriptor Numbered::dbDescriptor("Numbered", nullptr, sizeof(Numbered), [] {
  return dbChainFields({
      describeStringField(DB_FIELD(Numbered, id, 0)),
      describeInt4Field(DB_FIELD(Numbered, number, 0)),
      describeInt4Field(DB_FIELD(Numbered, kind, 0)),
  });
});

class RecordStepTest : public schema_test::SchemaDatabaseTest {
 protected:
  void SetUp() override {
    SchemaDatabaseTest::SetUp();
    // The script still holds what the previous test set, for example accept = false, which would
    // make storeNote's insert fail.
    script = RuleScript{};
  }

  // A stored RuleNote (rules accepting), committed; its object id.
  oid_t storeNote(std::int8_t version, std::int32_t amount = 0) {
    RuleNote rec;
    rec.version = version;
    rec.amount = amount;
    std::int32_t id = insertRecord(db, rec);
    db.commit();
    // The insert above ran onInsert, and that run must not count towards the test.
    script.calls = 0;
    return static_cast<oid_t>(id);
  }
  // Gives touchLog and callerChangesLog a record to update; tests that use callerChangesLog need
  // it first.
  void storeLog() {
    RuleLog log;
    log.text = "seed";
    insert(log);
    db.commit();
  }
  // Copies the values out before the commit ends the read. The text `id` is not copied and stays
  // empty in the result, so it can't be compared through this helper.
  RuleNote stored(oid_t oid) {
    dbCursor<RuleNote> notes;
    RuleNote copy;
    RuleNote* rec = notes.at(dbReference<RuleNote>(oid));
    copy.oid = rec->oid;
    copy.version = rec->version;
    copy.amount = rec->amount;
    copy.cancel = rec->cancel;
    copy.employee = rec->employee;
    db.commit();
    return copy;
  }
  // Taken from committed data in a transaction of its own, so it has to be called before the
  // caller's uncommitted change or after the closing commit.
  schema_test::DatabaseImage image() {
    EXPECT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
    schema_test::DatabaseImage i = schema_test::databaseImage(db);
    db.commit();
    return i;
  }
  // The caller's own change before it runs a step (a handler that adjusts a
  // balance first, say).
  void callerChangesLog() {
    dbCursor<RuleLog> logs(dbCursorForUpdate);
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_NE(logs.selectAll(), 0u);
    logs.current()->count = 99;
    logs.update();
  }

  // Open for the whole test, so texts the rules make with ruleText stay readable across all of its
  // steps.
  RuleScope scope;
};

TEST_F(RecordStepTest, InsertStoresTheObjectIdAsOid) {
  RuleNote rec;
  std::int32_t id = insertRecord(db, rec);
  db.commit();
  ASSERT_GT(id, 0);
  // The step writes the new id into the caller's record too, not just into the stored one.
  EXPECT_EQ(rec.oid, id);
  EXPECT_EQ(stored(static_cast<oid_t>(id)).oid, id);
  EXPECT_EQ(script.calls, 1);
}

TEST_F(RecordStepTest, RefusedInsertLeavesTheFileAsItWas) {
  storeLog();
  storeNote(0);
  const schema_test::DatabaseImage before = image();
  script.accept = false;
  script.touchLog = true;
  // Left uncommitted on purpose: the refused insert has to undo this change together with the
  // rule's own.
  callerChangesLog();
  RuleNote rec;
  EXPECT_EQ(insertRecord(db, rec), recordRefused);
  db.commit();  // what the serve loop does after every command
  EXPECT_EQ(image(), before);
  db.close();
  // Opening the file again shows that the stored data, and not just the open database, is
  // unchanged.
  ASSERT_TRUE(db.open("shop", dir.file("shop.jov").c_str()));
  EXPECT_EQ(image(), before);
}

TEST_F(RecordStepTest, VersionCountsOnAndWrapsAsInt1) {
  struct Case {
    std::int8_t stored;
    std::int8_t sent;
    std::int32_t answer;
    std::int8_t after;
  };
  // In the second row 127 + 1 = 128 does not fit an int1 and becomes -128. A stale row keeps its
  // stored version, as in 5 sent 4, which stays 5.
  const Case cases[] = {
      {0, 0, recordDone, 1},
      {127, 127, recordDone, -128},
      {-128, -128, recordDone, -127},
      {5, 4, recordStale, 5},
      {-128, 127, recordStale, -128},  // after the wrap the client must send -128
  };
  for (const Case& c : cases) {
    oid_t oid = storeNote(c.stored, 10);
    // The callback fills in what a client sent, version included; the step compares that version
    // with the stored one and counts it on itself.
    std::int32_t answer = updateRecord<RuleNote>(db, oid, [&](RuleNote& rec) {
      rec.version = c.sent;
      rec.amount = 20;
    });
    db.commit();
    SCOPED_TRACE(testing::Message() << int(c.stored) << " sent " << int(c.sent));
    EXPECT_EQ(answer, c.answer);
    RuleNote after = stored(oid);
    EXPECT_EQ(after.version, c.after);
    // Notes start with amount 10 and the callback writes 20, so 10 shows that a stale update
    // stored nothing.
    EXPECT_EQ(after.amount, c.answer == recordDone ? 20 : 10);
    EXPECT_EQ(script.calls, c.answer == recordDone ? 1 : 0) << "the version is checked before the rule runs";
  }
}

TEST_F(RecordStepTest, Int4VersionWrapsAtItsEnd) {
  WideNote rec;
  rec.version = std::numeric_limits<std::int32_t>::max();
  oid_t oid = static_cast<oid_t>(insertRecord(db, rec));
  // The callback leaves the version alone, so the stored value counts as the one sent and the
  // check passes.
  EXPECT_EQ(updateRecord<WideNote>(db, oid, [](WideNote&) {}), recordDone);
  db.commit();
  dbCursor<WideNote> notes;
  EXPECT_EQ(notes.at(dbReference<WideNote>(oid))->version, std::numeric_limits<std::int32_t>::min());
  db.commit();
}

TEST_F(RecordStepTest, UpdateKeepsTheRecordsOwnOid) {
  oid_t oid = storeNote(0);
  // The callback can overwrite any field, so the step has to put the record's real oid back before
  // storing it.
  EXPECT_EQ(updateRecord<RuleNote>(db, oid, [](RuleNote& rec) { rec.oid = 12345; }), recordDone);
  db.commit();
  EXPECT_EQ(stored(oid).oid, static_cast<std::int32_t>(oid));
}

// Every answer but success rolls back what the caller, the rule and the step
// changed in the request.
TEST_F(RecordStepTest, EveryRefusalRollsTheRequestBack) {
  storeLog();
  const oid_t oid = storeNote(3);
  struct Case {
    const char* what;
    bool accept;
    std::int8_t sentVersion;
    oid_t target;
    std::int32_t answer;
  };
  // Each row has a single cause of failure. The stale one has an accepting rule and sends 2
  // against the stored 3. Since every case is rolled back, the note still has version 3 for the
  // next.
  const Case updates[] = {
      {"refused update", false, 3, oid, recordRefused},
      {"stale update", true, 2, oid, recordStale},
      {"update of no record", true, 3, oid + 1000, recordNotFound},
  };
  for (const Case& c : updates) {
    SCOPED_TRACE(c.what);
    const schema_test::DatabaseImage before = image();
    script.accept = c.accept;
    script.touchLog = true;
    callerChangesLog();
    EXPECT_EQ(updateRecord<RuleNote>(db, c.target, [&](RuleNote& rec) { rec.version = c.sentVersion; }), c.answer);
    db.commit();
    EXPECT_EQ(image(), before);
  }
  // A missing record answers recordRefused here, while an update of one answers recordNotFound.
  // The sent version plays no part in a removal.
  const Case removals[] = {
      {"refused removal", false, 0, oid, recordRefused},
      {"removal of no record", true, 0, oid + 1000, recordRefused},
  };
  for (const Case& c : removals) {
    SCOPED_TRACE(c.what);
    const schema_test::DatabaseImage before = image();
    script.accept = c.accept;
    script.touchLog = true;
    callerChangesLog();
    EXPECT_EQ(removeRecord<RuleNote>(db, c.target), c.answer);
    db.commit();
    EXPECT_EQ(image(), before);
  }
}

TEST_F(RecordStepTest, AcceptedRemovalDeletesAndVoidingKeepsTheNote) {
  const oid_t gone = storeNote(0);
  const oid_t voided = storeNote(0);
  EXPECT_EQ(removeRecord<RuleNote>(db, gone), recordDone);
  // 4242 is stored as the employee reference although no RuleLog has that id; the step does not
  // look it up.
  EXPECT_EQ(voidRecord<RuleNote>(db, voided, 4242), recordDone);
  db.commit();
  dbCursor<RuleNote> notes;
  ASSERT_EQ(notes.selectAll(), 1u);
  EXPECT_EQ(notes.currentId(), voided);
  EXPECT_TRUE(notes.current()->cancel);
  EXPECT_EQ(notes.current()->employee.getOid(), 4242u);
  db.commit();
  // One rule run for the removal and one for the voiding: a voided note passes through a rule as
  // well.
  EXPECT_EQ(script.calls, 2);
}

// ---- numbering --------------------------------------------------------------------------

class NumberingTest : public schema_test::SchemaDatabaseTest {
 protected:
  // `number` starts at 0 again on each call, so two calls with different kinds store overlapping
  // numbers.
  void store(const std::vector<const char*>& ids, std::int32_t kind = 0) {
    std::int32_t n = 0;
    for (const char* id : ids) {
      Numbered rec;
      rec.id = id;
      rec.number = n++;
      rec.kind = kind;
      insert(rec);
    }
    db.commit();
  }
  // Each case must count from its own ids; leftovers of the previous case would raise the largest
  // number.
  void clear() {
    dbCursor<Numbered> all(dbCursorForUpdate);
    all.removeAll();
    db.commit();
  }
  RuleScope scope;
};

TEST_F(NumberingTest, LargestNumberPlusOne) {
  struct Case {
    std::vector<const char*> ids;
    const char* next;
  };
  // An empty table starts at 1001, but one that holds no usable number counts from 0 and gives 1.
  // With "1001", "1005" and "S3" the largest number is 1005, so the next is 1006. The last row
  // shows that the result may exceed int4 although the ids read may not.
  const Case cases[] = {
      {{}, "1001"},
      {{"1001", "1002", "C7"}, "1003"},
      {{"1001", "1005", "S3"}, "1006"},
      {{"C7", ""}, "1"},
      {{"0", "-5"}, "1"},
      {{"007"}, "8"},
      {{"12a", " 13", "+14"}, "15"},
      {{"99999999999", "1001"}, "1002"},  // beyond int4: not a number
      {{"2147483647"}, "2147483648"},
  };
  for (const Case& c : cases) {
    store(c.ids);
    EXPECT_STREQ(nextNumericId(Numbered::dbDescriptor), c.next) << testing::PrintToString(c.ids);
    db.commit();
    clear();
  }
}

TEST_F(NumberingTest, CodesByTextOrderOrByLargestNumber) {
  struct Case {
    std::vector<const char*> ids;
    const char* byText;
    const char* byNumber;
  };
  // With "99" and "101" the last in text order is "99", giving 100, while the largest number gives
  // 102. "ABC" sorts after "101" and is no number, so text order has no answer and returns an
  // empty text.
  const Case cases[] = {
      {{}, "101", "101"},
      {{"101", "102"}, "103", "103"},
      {{"99", "101"}, "100", "102"},
      {{"ABC", "101"}, "", "102"},
      {{"ABC"}, "", ""},
      {{"999", "1000"}, "1000", "1001"},  // text order takes 999 again after 1000
  };
  for (const Case& c : cases) {
    store(c.ids);
    SCOPED_TRACE(testing::PrintToString(c.ids));
    EXPECT_STREQ(nextCodeId(Numbered::dbDescriptor), c.byText);
    EXPECT_STREQ(nextCodeId(Numbered::dbDescriptor, CodeOrder::largestNumber), c.byNumber);
    db.commit();
    clear();
  }
}

TEST_F(NumberingTest, OverASelectionAndDocumentNumbers) {
  store({"105", "106"}, 1);
  store({"300"}, 2);
  std::int32_t kind = 1;
  dbQuery byKind;
  // The query keeps hold of the variable rather than its value: setting `kind` to 3 further down
  // changes what the next select finds.
  byKind = "kind=", kind;
  dbCursor<Numbered> s;
  s.select(byKind);
  EXPECT_STREQ(nextCodeId(s), "107");
  // Selected afresh before each helper, so that each one starts from the whole selection.
  s.select(byKind);
  EXPECT_EQ(nextDocumentNumber(s, 10000, "number"), 2);  // numbers 0 and 1 of kind 1
  kind = 3;
  s.select(byKind);
  EXPECT_STREQ(nextCodeId(s), "101");
  s.select(byKind);
  // No record has kind 3, so the given start value is returned unchanged.
  EXPECT_EQ(nextDocumentNumber(s, 10000, "number"), 10000);
  // Over the whole table the numbers are 0, 1 and 0, so the answer is 1 + 1 and the start value 1
  // is not used.
  EXPECT_EQ(nextDocumentNumber(Numbered::dbDescriptor, 1, "number"), 2);
  db.commit();
}

TEST(ReadDecimalInt, TakesSignedDecimalsWithinInt4) {
  struct Case {
    const char* text;
    bool ok;
    std::int32_t value;
  };
  // The rows cover both int4 limits and the first value above them. A lone sign, a double sign, a
  // trailing space and full-width digits are refused.
  const Case cases[] = {
      {"0", true, 0},
      {"42", true, 42},
      {"+7", true, 7},
      {"-2147483648", true, std::numeric_limits<std::int32_t>::min()},
      {"2147483647", true, 2147483647},
      {"2147483648", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"+-5", false, 0},
      {"5 ", false, 0},
      {"0x10", false, 0},
      {"１２", false, 0},
  };
  for (const Case& c : cases) {
    std::int32_t v = 0;
    EXPECT_EQ(readDecimalInt(c.text, v), c.ok) << c.text;
    // The value is compared only on success; what a failed read leaves in it is not part of the
    // test.
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  std::int32_t v;
  EXPECT_FALSE(readDecimalInt(nullptr, v));
}

// ---- the rule arena and the message -------------------------------------------------------

TEST(RuleScopeTest, TextsLiveUntilTheNextRequestOnTheirArena) {
  // Declared outside the scopes because the texts are read after the request's scope has closed.
  ostixBuffer connectionArena;
  const char* first;
  const char* second;
  {
    RuleScope request(connectionArena);
    first = ruleText("A101");
    second = ruleNumberText(-42);
    {
      // A nested scope on the same arena (a job run inside the request)
      // keeps the request's texts.
      RuleScope nested(connectionArena);
      ruleText("nested text that would overwrite");
    }
    {
      RuleScope nestedOwn;  // another arena: the thread's own
      EXPECT_NE(&ruleArena(), &connectionArena);
    }
    // Closing the nested scope makes the request's arena current again.
    EXPECT_EQ(&ruleArena(), &connectionArena);
    EXPECT_STREQ(first, "A101");
    EXPECT_STREQ(second, "-42");
  }
  EXPECT_STREQ(first, "A101") << "the reply may still read it";
  RuleScope next(connectionArena);
  // Compares addresses, not texts: "B" now sits where "A101" was, so `first` may no longer be read
  // as the old text.
  EXPECT_EQ(ruleText("B"), first) << "the next request starts the arena again";
}

TEST(RuleScopeTest, MessagesBelongToTheirScopeAndThread) {
  // Set outside any scope, to check at the end that the scopes in between left it alone.
  ruleMessage() = "the thread's own";
  {
    RuleScope request;
    EXPECT_EQ(ruleMessage(), "");
    ruleMessage() = "無法更改銷售單";
    {
      RuleScope inner;
      EXPECT_EQ(ruleMessage(), "");
    }
    EXPECT_EQ(ruleMessage(), "無法更改銷售單");
    std::string otherThread = "unset";
    const ostixBuffer* otherArena = nullptr;
    // Joined at once, so both captured locals are written before they are checked. The other arena
    // is compared by address and not read, as its thread has ended.
    std::thread([&] {
      otherThread = ruleMessage();
      otherArena = &ruleArena();
    }).join();
    EXPECT_EQ(otherThread, "");
    EXPECT_NE(otherArena, &ruleArena());
  }
  EXPECT_EQ(ruleMessage(), "the thread's own");
}

}  // namespace
