/*
 * Describes the stored form of receipt layouts and decides which changes to them are accepted. The
 * generic steps in schema/record.cpp call the rules inside an exclusive transaction: insert before
 * the record is stored, update once the request's values and the record's own oid are in the
 * buffer, remove on the fetched record. A false answer makes the step roll back.
 */
#include "schema/receipt_setup.h"

#include "engine/query.h"
#include "schema/record.h"
#include "schema/record_checks.h"

namespace {

// The stored order differs from the member order: the texts come first,
// name and number late.
dbFieldDescriptor* receiptSetupFields() {
  // Two entries matter to schema/record.cpp: id has to stay a string field, because nextCodeId
  // checks for that type before it reads the stored text, and oid is the field by which update and
  // remove select their record.
  return dbChainFields({
      describeStringField(DB_FIELD(ReceiptSetup, chinese, 0)),
      describeStringField(DB_FIELD(ReceiptSetup, english, 0)),
      describeStringField(DB_FIELD(ReceiptSetup, address, 0)),
      describeStringField(DB_FIELD(ReceiptSetup, foot, 0)),
      describeReal4Field(DB_FIELD(ReceiptSetup, pageWidth, 0)),
      describeReal4Field(DB_FIELD(ReceiptSetup, pageHeight, 0)),
      describeInt2Field(DB_FIELD(ReceiptSetup, chineseLeft, 0)),
      describeInt2Field(DB_FIELD(ReceiptSetup, chineseTop, 0)),
      describeInt4Field(DB_FIELD(ReceiptSetup, chineseColor, 0)),
      describeByteArrayField(DB_FIELD(ReceiptSetup, chineseFont, 0)),
      describeInt2Field(DB_FIELD(ReceiptSetup, englishLeft, 0)),
      describeInt2Field(DB_FIELD(ReceiptSetup, englishTop, 0)),
      describeInt4Field(DB_FIELD(ReceiptSetup, englishColor, 0)),
      describeByteArrayField(DB_FIELD(ReceiptSetup, englishFont, 0)),
      describeInt2Field(DB_FIELD(ReceiptSetup, addressLeft, 0)),
      describeInt2Field(DB_FIELD(ReceiptSetup, addressTop, 0)),
      describeInt4Field(DB_FIELD(ReceiptSetup, addressColor, 0)),
      describeByteArrayField(DB_FIELD(ReceiptSetup, addressFont, 0)),
      describeInt2Field(DB_FIELD(ReceiptSetup, footLeft, 0)),
      describeInt2Field(DB_FIELD(ReceiptSetup, footTop, 0)),
      describeInt4Field(DB_FIELD(ReceiptSetup, footColor, 0)),
      describeByteArrayField(DB_FIELD(ReceiptSetup, footFont, 0)),
      describeInt2Field(DB_FIELD(ReceiptSetup, titleLeft, 0)),
      describeInt2Field(DB_FIELD(ReceiptSetup, titleTop, 0)),
      describeInt4Field(DB_FIELD(ReceiptSetup, titleColor, 0)),
      describeByteArrayField(DB_FIELD(ReceiptSetup, titleFont, 0)),
      describeInt2Field(DB_FIELD(ReceiptSetup, tableLeft, 0)),
      describeInt2Field(DB_FIELD(ReceiptSetup, tableTop, 0)),
      describeInt4Field(DB_FIELD(ReceiptSetup, tableColor, 0)),
      describeByteArrayField(DB_FIELD(ReceiptSetup, tableFont, 0)),
      describeInt1Field(DB_FIELD(ReceiptSetup, row, 0)),
      describeInt2Field(DB_FIELD(ReceiptSetup, tableHeight, 0)),
      describeByteArrayField(DB_FIELD(ReceiptSetup, image, 0)),
      describeInt2Field(DB_FIELD(ReceiptSetup, imageLeft, 0)),
      describeInt2Field(DB_FIELD(ReceiptSetup, imageTop, 0)),
      describeStringField(DB_FIELD(ReceiptSetup, title, 0)),
      describeBoolField(DB_FIELD(ReceiptSetup, printMethod, 0)),
      describeBoolField(DB_FIELD(ReceiptSetup, printEmployee, 0)),
      describeInt2Field(DB_FIELD(ReceiptSetup, col0, 0)),
      describeInt2Field(DB_FIELD(ReceiptSetup, col1, 0)),
      describeInt2Field(DB_FIELD(ReceiptSetup, col2, 0)),
      describeInt2Field(DB_FIELD(ReceiptSetup, col3, 0)),
      describeInt2Field(DB_FIELD(ReceiptSetup, col4, 0)),
      describeInt4Field(DB_FIELD(ReceiptSetup, oid, dbFieldDescriptor::HASHED)),
      describeInt1Field(DB_FIELD(ReceiptSetup, version, 0)),
      describeStringField(DB_FIELD(ReceiptSetup, name, 0)),
      describeStringField(DB_FIELD(ReceiptSetup, id, 0)),
      describeBoolField(DB_FIELD(ReceiptSetup, background, 0)),
      describeInt2Field(DB_FIELD(ReceiptSetup, remarkLeft, 0)),
      describeInt2Field(DB_FIELD(ReceiptSetup, remarkTop, 0)),
      describeInt4Field(DB_FIELD(ReceiptSetup, remarkColor, 0)),
      describeByteArrayField(DB_FIELD(ReceiptSetup, remarkFont, 0)),
      describeInt1Field(DB_FIELD(ReceiptSetup, printCount, 0)),
  });
}

}  // namespace

dbTableDescriptor ReceiptSetup::dbDescriptor("ReceiptSetup", nullptr, sizeof(ReceiptSetup), receiptSetupFields);

// ---- rules ---------------------------------------------------------------------------------

bool ReceiptSetup::onInsert(ReceiptSetup& rec) {
  dbQuery sameName;
  sameName = "name=", rec.name;
  // No oid is passed to exclude, since the new record has no object id yet. The check comes before
  // numbering, so a refused record keeps its empty id.
  if (!noOtherRecord(ReceiptSetup::dbDescriptor, sameName)) return false;
  // Numbered from the largest number: the first id in text order would
  // hand out "1000" again and again after "999".
  if (rec.id == nullptr || *rec.id == '\0') rec.id = nextCodeId(ReceiptSetup::dbDescriptor, CodeOrder::largestNumber);
  // The id may still be empty here: when layouts exist but none has a numeric id, nextCodeId gives
  // "" and the insert is accepted all the same. With "101" and "A7" stored it gives "102".
  return true;
}

bool ReceiptSetup::onUpdate(ReceiptSetup& rec) {
  dbQuery sameName;
  sameName = "name=", rec.name;
  // Passing rec.oid keeps the layout's own stored record from counting as a clash when it is saved
  // under an unchanged name. updateRecord puts the true oid into the buffer before it calls this
  // rule.
  return noOtherRecord(ReceiptSetup::dbDescriptor, sameName, rec.oid);
}

bool ReceiptSetup::onRemove(ReceiptSetup& rec) {
  if (isReferenced(ReceiptSetup::dbDescriptor, rec.oid)) return false;
  // At least one layout always remains.
  dbAnyCursor all(ReceiptSetup::dbDescriptor, dbCursorViewOnly, nullptr);
  // The layout to be removed is still stored and counted: with two layouts 2 > 1 lets one go,
  // while a single one gives 1 and is refused.
  return all.selectAll() > 1;
}
