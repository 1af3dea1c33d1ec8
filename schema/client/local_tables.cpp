/*
 * Defines how eleven tables are stored, with field lists and descriptors only and no insert,
 * update or remove rules. Each descriptor takes a function that chains the fields of its struct;
 * the two column width tables share one template for this. The lists do not depend on
 * schemaLayout(), so there is a single layout for each table. No field is flagged HASHED or
 * described as a reference, so links to other records are plain numbers or text here.
 */
#include "schema/client/local_tables.h"

namespace {

// Four from/to pairs, the first without a number, each end stored as a full date and time.
// lastAmount is real4, which holds whole numbers exactly only up to 16,777,216: 16,777,217 would
// read back as 16,777,216.
dbFieldDescriptor* businessTimeFields() {
  using B = BusinessTime;
  return dbChainFields({
      describeDateTimeField(DB_FIELD(B, from, 0)),
      describeDateTimeField(DB_FIELD(B, to, 0)),
      describeDateTimeField(DB_FIELD(B, from1, 0)),
      describeDateTimeField(DB_FIELD(B, to1, 0)),
      describeDateTimeField(DB_FIELD(B, from2, 0)),
      describeDateTimeField(DB_FIELD(B, to2, 0)),
      describeDateTimeField(DB_FIELD(B, from3, 0)),
      describeDateTimeField(DB_FIELD(B, to3, 0)),
      describeBoolField(DB_FIELD(B, showCat, 0)),
      describeInt4Field(DB_FIELD(B, col0, 0)),
      describeInt4Field(DB_FIELD(B, col1, 0)),
      describeInt4Field(DB_FIELD(B, rcol0, 0)),
      describeInt4Field(DB_FIELD(B, rcol1, 0)),
      describeInt4Field(DB_FIELD(B, rcol2, 0)),
      describeInt1Field(DB_FIELD(B, report, 0)),
      describeReal4Field(DB_FIELD(B, lastAmount, 0)),
  });
}

// ColWidth and ReportColWidth each get their own instance, because the fields are described
// against the struct they belong to. Both structs must have type, col and width, and a field added
// here is added to both tables. type and col take one byte, so they end at 127; width ends at
// 32767.
template <class W>
dbFieldDescriptor* columnWidthFields() {
  return dbChainFields({
      describeInt1Field(DB_FIELD(W, type, 0)),
      describeInt1Field(DB_FIELD(W, col, 0)),
      describeInt2Field(DB_FIELD(W, width, 0)),
  });
}

dbFieldDescriptor* discountSettingFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(DiscountSetting, name, 0)),
      describeStringField(DB_FIELD(DiscountSetting, caption, 0)),
      describeInt2Field(DB_FIELD(DiscountSetting, tag, 0)),
  });
}

// port is int4 because a port number can reach 65535, past the 32767 an int2 holds.
dbFieldDescriptor* employeeLoginFields() {
  using E = EmployeeLogin;
  return dbChainFields({
      describeStringField(DB_FIELD(E, domain, 0)),
      describeStringField(DB_FIELD(E, ip, 0)),
      describeInt4Field(DB_FIELD(E, port, 0)),
      describeBoolField(DB_FIELD(E, useBackupServer, 0)),
      describeBoolField(DB_FIELD(E, usingBackup, 0)),
      describeInt4Field(DB_FIELD(E, soId, 0)),
      describeStringField(DB_FIELD(E, id, 0)),
      describeStringField(DB_FIELD(E, password, 0)),
  });
}

// DB_FIELD stores a field under its member's name, so the mixed capitals, as in UseTwoLines and
// InvoiceBeginNo, are part of the stored layout; DB_FIELD_AS can keep a stored name when a member
// is renamed. The current begin and end numbers are int4 while the newInvoice ones are text, so
// moving a value across needs a conversion, and leading zeros are lost on the way: "00000050"
// becomes 50.
dbFieldDescriptor* invoicePortFields() {
  using I = InvoicePort;
  return dbChainFields({
      describeInt1Field(DB_FIELD(I, port, 0)),
      describeStringField(DB_FIELD(I, edCompName, 0)),
      describeStringField(DB_FIELD(I, edRegionName, 0)),
      describeStringField(DB_FIELD(I, edUniNo, 0)),
      describeStringField(DB_FIELD(I, edAddress, 0)),
      describeStringField(DB_FIELD(I, edPhone, 0)),
      describeStringField(DB_FIELD(I, init, 0)),
      describeInt4Field(DB_FIELD(I, count, 0)),
      describeBoolField(DB_FIELD(I, needInvoice, 0)),
      describeBoolField(DB_FIELD(I, UseTwoLines, 0)),
      describeBoolField(DB_FIELD(I, printCategory, 0)),
      describeStringField(DB_FIELD(I, oneLine, 0)),
      describeBoolField(DB_FIELD(I, useElecInvoice, 0)),
      describeStringField(DB_FIELD(I, representID, 0)),
      describeStringField(DB_FIELD(I, businessID, 0)),
      describeBoolField(DB_FIELD(I, needTax, 0)),
      describeInt4Field(DB_FIELD(I, safeCount, 0)),
      describeStringField(DB_FIELD(I, reason1, 0)),
      describeStringField(DB_FIELD(I, reason2, 0)),
      describeStringField(DB_FIELD(I, reason3, 0)),
      describeStringField(DB_FIELD(I, reason4, 0)),
      describeInt4Field(DB_FIELD(I, InvoiceBeginNo, 0)),
      describeInt4Field(DB_FIELD(I, InvoiceEndNo, 0)),
      describeStringField(DB_FIELD(I, InvoiceId, 0)),
      describeStringField(DB_FIELD(I, period, 0)),
      describeStringField(DB_FIELD(I, printer, 0)),
      describeStringField(DB_FIELD(I, url, 0)),
      describeBoolField(DB_FIELD(I, createXML, 0)),
      describeStringField(DB_FIELD(I, code, 0)),
      describeStringField(DB_FIELD(I, updateURL, 0)),
      describeBoolField(DB_FIELD(I, offline, 0)),
      describeBoolField(DB_FIELD(I, newUsed, 0)),
      describeStringField(DB_FIELD(I, newInvoiceTrack, 0)),
      describeStringField(DB_FIELD(I, newInvoiceBeginNo, 0)),
      describeStringField(DB_FIELD(I, newInvoiceEndNo, 0)),
      describeStringField(DB_FIELD(I, newRemainder, 0)),
      describeStringField(DB_FIELD(I, newPeriod, 0)),
      describeBoolField(DB_FIELD(I, writeServiceCharge, 0)),
  });
}

dbFieldDescriptor* mailFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(Mail, address, 0)),
      describeStringField(DB_FIELD(Mail, subject, 0)),
      describeStringField(DB_FIELD(Mail, body, 0)),
      describeDateTimeField(DB_FIELD(Mail, transDate, 0)),
  });
}

dbFieldDescriptor* mailSetupFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(MailSetup, server, 0)),
      describeInt4Field(DB_FIELD(MailSetup, port, 0)),
      describeStringField(DB_FIELD(MailSetup, sender, 0)),
      describeStringField(DB_FIELD(MailSetup, user, 0)),
  });
}

// request is a byte array, which carries its own length, so it can hold zero bytes that would end
// a string field. branch, employee and orderOid are plain int4, not references, so this
// description does not tell which table they point into. version is one byte, as in the record
// structs of the server tables.
dbFieldDescriptor* pendingSaleFields() {
  using P = PendingSale;
  return dbChainFields({
      describeBoolField(DB_FIELD(P, update, 0)),
      describeInt4Field(DB_FIELD(P, number, 0)),
      describeBoolField(DB_FIELD(P, ownNumber, 0)),
      describeInt4Field(DB_FIELD(P, branch, 0)),
      describeInt4Field(DB_FIELD(P, employee, 0)),
      describeInt4Field(DB_FIELD(P, startStamp, 0)),
      describeInt4Field(DB_FIELD(P, orderOid, 0)),
      describeInt1Field(DB_FIELD(P, version, 0)),
      describeBoolField(DB_FIELD(P, checkout, 0)),
      describeBoolField(DB_FIELD(P, sent, 0)),
      describeByteArrayField(DB_FIELD(P, request, 0)),
  });
}

// init and count have the same types as the fields of those names in InvoicePort, so values can
// pass between the two tables unconverted. Changing a type in one list breaks that match. orderOid
// likewise matches the one in PendingSale.
dbFieldDescriptor* keptInvoiceFields() {
  using K = KeptInvoice;
  return dbChainFields({
      describeInt4Field(DB_FIELD(K, orderOid, 0)),
      describeStringField(DB_FIELD(K, saleId, 0)),
      describeInt4Field(DB_FIELD(K, branch, 0)),
      describeStringField(DB_FIELD(K, server, 0)),
      describeBoolField(DB_FIELD(K, backup, 0)),
      describeStringField(DB_FIELD(K, init, 0)),
      describeInt4Field(DB_FIELD(K, count, 0)),
  });
}

// barcode is text, so leading zeros count: "0471" and "471" are different codes. The list sets no
// flag on it, so keeping one row per barcode, or adding up several, is left to the code that uses
// the table.
dbFieldDescriptor* stockTakeFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(StockTake, barcode, 0)),
      describeInt4Field(DB_FIELD(StockTake, quantity, 0)),
  });
}

}  // namespace

// The quoted table name is separate from the C++ type name; renaming a struct must leave the
// string alone, or the descriptor would name a different table from the one already stored.
dbTableDescriptor BusinessTime::dbDescriptor("BusinessTime", nullptr, sizeof(BusinessTime), businessTimeFields);
dbTableDescriptor ColWidth::dbDescriptor("ColWidth", nullptr, sizeof(ColWidth), columnWidthFields<ColWidth>);
dbTableDescriptor DiscountSetting::dbDescriptor("DiscountSetting", nullptr, sizeof(DiscountSetting),
                                                discountSettingFields);
dbTableDescriptor EmployeeLogin::dbDescriptor("EmployeeLogin", nullptr, sizeof(EmployeeLogin), employeeLoginFields);
dbTableDescriptor InvoicePort::dbDescriptor("InvoicePort", nullptr, sizeof(InvoicePort), invoicePortFields);
dbTableDescriptor Mail::dbDescriptor("Mail", nullptr, sizeof(Mail), mailFields);
dbTableDescriptor MailSetup::dbDescriptor("MailSetup", nullptr, sizeof(MailSetup), mailSetupFields);
dbTableDescriptor ReportColWidth::dbDescriptor("ReportColWidth", nullptr, sizeof(ReportColWidth),
                                               columnWidthFields<ReportColWidth>);
dbTableDescriptor PendingSale::dbDescriptor("PendingSale", nullptr, sizeof(PendingSale), pendingSaleFields);
dbTableDescriptor KeptInvoice::dbDescriptor("KeptInvoice", nullptr, sizeof(KeptInvoice), keptInvoiceFields);
dbTableDescriptor StockTake::dbDescriptor("StockTake", nullptr, sizeof(StockTake), stockTakeFields);
