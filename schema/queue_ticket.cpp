/*
 * Tells the engine how ticket and points records are stored, numbers new tickets and makes a
 * ticket's short text. The generic insert step calls the ticket rule before storing, and
 * nextDocumentNumber finds the number among the tickets already stored. Points records have no
 * rule, so the steps accept their changes.
 */
#include "schema/queue_ticket.h"

#include "engine/cursor.h"
#include "engine/query.h"
#include "schema/record.h"

namespace {

dbFieldDescriptor* bookingFields() {
  return dbChainFields({
      describeDateTimeField(DB_FIELD(Booking, transDate, 0)),
      describeStringField(DB_FIELD(Booking, name, 0)),
      describeStringField(DB_FIELD(Booking, remark, 0)),
      describeInt1Field(DB_FIELD(Booking, type, 0)),
      describeInt4Field(DB_FIELD(Booking, id, 0)),
      describeInt4Field(DB_FIELD(Booking, oid, dbFieldDescriptor::HASHED)),
      describeBoolField(DB_FIELD(Booking, completed, 0)),
      describeInt1Field(DB_FIELD(Booking, version, 0)),
  });
}

dbFieldDescriptor* markUseFields() {
  return dbChainFields({
      describeReal4Field(DB_FIELD(MarkUse, mark, 0)),
      describeReal4Field(DB_FIELD(MarkUse, discount, 0)),
      describeInt4Field(DB_FIELD(MarkUse, oid, dbFieldDescriptor::HASHED)),
      describeInt1Field(DB_FIELD(MarkUse, version, 0)),
  });
}

}  // namespace

dbTableDescriptor Booking::dbDescriptor("Booking", nullptr, sizeof(Booking), bookingFields);
dbTableDescriptor MarkUse::dbDescriptor("MarkUse", nullptr, sizeof(MarkUse), markUseFields);

bool Booking::onInsert(Booking& ticket) {
  std::int8_t type = ticket.type;
  dbQuery q;
  q = "type=", type;
  dbAnyCursor ofType(Booking::dbDescriptor, dbCursorViewOnly, nullptr);
  ofType.select(q);
  // The new ticket is not stored yet, so only earlier ones count: with 101 and 107 of this type it
  // becomes 108.
  ticket.id = nextDocumentNumber(ofType, 101);
  ticket.completed = false;
  ticket.transDate = dbDateTime::current();
  return true;
}

std::string bookingTicketText(std::int8_t type, std::int32_t id) {
  const char* letter = type == 1 ? "A" : type == 2 ? "B" : "C";
  const std::string digits = std::to_string(id);
  // With four or more digits the text starts at size - 4, so id 12345 of type 2 reads "B234".
  const std::size_t from = digits.size() > 3 ? digits.size() - 4 : 0;
  return letter + digits.substr(from, 3);
}
