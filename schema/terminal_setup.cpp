/*
 * Describes the members of four record types to the database engine, one table for each struct.
 * Each function in the unnamed namespace builds the chain of field descriptors of one struct. The
 * definitions at the end pass that function, uncalled, to the struct's static dbDescriptor
 * together with the table name and the record size. A new member therefore needs an entry in its
 * chain as well as in the struct, made with the describe call that fits its type.
 */
#include "schema/terminal_setup.h"

namespace {

// Lists the 37 members of the struct. The describe call follows the C++ type: std::int8_t takes
// Int1, std::int32_t Int4, float Real4, bool Bool and const char* String. barType stands after
// decLen here but after noReceiptPrint in the struct; DB_FIELD names the member, so the two orders
// need not agree.
dbFieldDescriptor* receiptSettingFields() {
  return dbChainFields({
      describeInt1Field(DB_FIELD(ReceiptSetting, cashier_port, 0)),
      describeInt1Field(DB_FIELD(ReceiptSetting, display_port, 0)),
      describeInt1Field(DB_FIELD(ReceiptSetting, receiptType, 0)),
      describeInt4Field(DB_FIELD(ReceiptSetting, cashPrinter, 0)),
      describeInt4Field(DB_FIELD(ReceiptSetting, pageHeight, 0)),
      describeBoolField(DB_FIELD(ReceiptSetting, fixedFooter, 0)),
      describeInt1Field(DB_FIELD(ReceiptSetting, printCount, 0)),
      describeReal4Field(DB_FIELD(ReceiptSetting, saleRate, 0)),
      describeBoolField(DB_FIELD(ReceiptSetting, printPreOrder, 0)),
      describeBoolField(DB_FIELD(ReceiptSetting, printPickOrder, 0)),
      describeBoolField(DB_FIELD(ReceiptSetting, useSOS, 0)),
      describeBoolField(DB_FIELD(ReceiptSetting, useNewSetting, 0)),
      describeBoolField(DB_FIELD(ReceiptSetting, onePrint, 0)),
      describeStringField(DB_FIELD(ReceiptSetting, printerName, 0)),
      describeBoolField(DB_FIELD(ReceiptSetting, enterPOAmount, 0)),
      describeInt1Field(DB_FIELD(ReceiptSetting, sleepCount, 0)),
      describeReal4Field(DB_FIELD(ReceiptSetting, sleepSecond, 0)),
      describeBoolField(DB_FIELD(ReceiptSetting, noReceiptPrint, 0)),
      describeBoolField(DB_FIELD(ReceiptSetting, useDualMon, 0)),
      describeInt4Field(DB_FIELD(ReceiptSetting, width, 0)),
      describeInt4Field(DB_FIELD(ReceiptSetting, height, 0)),
      describeInt4Field(DB_FIELD(ReceiptSetting, top, 0)),
      describeInt4Field(DB_FIELD(ReceiptSetting, left, 0)),
      describeInt1Field(DB_FIELD(ReceiptSetting, decLen, 0)),
      describeInt1Field(DB_FIELD(ReceiptSetting, barType, 0)),
      describeStringField(DB_FIELD(ReceiptSetting, octopusId, 0)),
      describeBoolField(DB_FIELD(ReceiptSetting, packagePrint, 0)),
      describeBoolField(DB_FIELD(ReceiptSetting, printOne, 0)),
      describeBoolField(DB_FIELD(ReceiptSetting, completeOrder, 0)),
      describeBoolField(DB_FIELD(ReceiptSetting, accuPrint, 0)),
      describeBoolField(DB_FIELD(ReceiptSetting, savePassword, 0)),
      describeInt1Field(DB_FIELD(ReceiptSetting, deletePrint, 0)),
      describeBoolField(DB_FIELD(ReceiptSetting, useHypen, 0)),
      describeBoolField(DB_FIELD(ReceiptSetting, createMobileOrder, 0)),
      describeBoolField(DB_FIELD(ReceiptSetting, useSOL, 0)),
      describeBoolField(DB_FIELD(ReceiptSetting, oneNoPrint, 0)),
      describeBoolField(DB_FIELD(ReceiptSetting, invoiceComplete, 0)),
  });
}

// The four fields of one printed element: left, top, colour, font.
#define ELEMENT_FIELDS(element)                                        \
  describeInt2Field(DB_FIELD(BarReceiptSetup, element##Left, 0)),      \
      describeInt2Field(DB_FIELD(BarReceiptSetup, element##Top, 0)),   \
      describeInt4Field(DB_FIELD(BarReceiptSetup, element##Color, 0)), \
      describeByteArrayField(DB_FIELD(BarReceiptSetup, element##Font, 0))

// ELEMENT_FIELDS pastes the element's name in front of Left, Top, Color and Font, so
// ELEMENT_FIELDS(id) describes idLeft, idTop, idColor and idFont. An element works with the macro
// only if the struct has all four members under exactly these names.
dbFieldDescriptor* barReceiptSetupFields() {
  // title and foot appear twice: once as a string field with the text, once as an element with the
  // position, colour and font of that text. The 13 elements give 52 fields, and with the 9 single
  // ones the chain has 61.
  return dbChainFields({
      describeReal4Field(DB_FIELD(BarReceiptSetup, pageWidth, 0)),
      describeReal4Field(DB_FIELD(BarReceiptSetup, pageHeight, 0)),
      describeStringField(DB_FIELD(BarReceiptSetup, title, 0)),
      ELEMENT_FIELDS(title),
      ELEMENT_FIELDS(id),
      ELEMENT_FIELDS(seat),
      ELEMENT_FIELDS(product),
      ELEMENT_FIELDS(productCategory),
      ELEMENT_FIELDS(option),
      ELEMENT_FIELDS(remark),
      ELEMENT_FIELDS(soCategory),
      ELEMENT_FIELDS(item),
      ELEMENT_FIELDS(itemTotal),
      ELEMENT_FIELDS(price),
      ELEMENT_FIELDS(amount),
      describeInt4Field(DB_FIELD(BarReceiptSetup, printer, 0)),
      describeInt2Field(DB_FIELD(BarReceiptSetup, imageTop, 0)),
      describeInt2Field(DB_FIELD(BarReceiptSetup, imageLeft, 0)),
      describeByteArrayField(DB_FIELD(BarReceiptSetup, image, 0)),
      describeInt1Field(DB_FIELD(BarReceiptSetup, printCount, 0)),
      describeStringField(DB_FIELD(BarReceiptSetup, foot, 0)),
      ELEMENT_FIELDS(foot),
  });
}

#undef ELEMENT_FIELDS

// The member names start with capitals here, except formName, fieldName and value; DB_FIELD needs
// the exact spelling. The font is stored as a byte array, as in the bar ticket.
dbFieldDescriptor* fieldRecordFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(FieldRecord, formName, 0)),
      describeStringField(DB_FIELD(FieldRecord, fieldName, 0)),
      describeInt4Field(DB_FIELD(FieldRecord, Top, 0)),
      describeInt4Field(DB_FIELD(FieldRecord, Left, 0)),
      describeInt4Field(DB_FIELD(FieldRecord, Width, 0)),
      describeInt4Field(DB_FIELD(FieldRecord, Height, 0)),
      describeByteArrayField(DB_FIELD(FieldRecord, Font, 0)),
      describeInt4Field(DB_FIELD(FieldRecord, FontColor, 0)),
      describeInt4Field(DB_FIELD(FieldRecord, Color, 0)),
      describeStringField(DB_FIELD(FieldRecord, value, 0)),
      describeBoolField(DB_FIELD(FieldRecord, Visible, 0)),
  });
}

// used is listed before size although the struct declares them the other way round.
dbFieldDescriptor* scannerSetupFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(ScannerSetup, scanner, 0)),
      describeBoolField(DB_FIELD(ScannerSetup, used, 0)),
      describeInt4Field(DB_FIELD(ScannerSetup, size, 0)),
  });
}

}  // namespace

// sizeof is taken from the struct itself, so the record size follows when members are added; the
// field chain does not and must be extended by hand.
dbTableDescriptor ReceiptSetting::dbDescriptor("ReceiptSetting", nullptr, sizeof(ReceiptSetting), receiptSettingFields);
dbTableDescriptor BarReceiptSetup::dbDescriptor("BarReceiptSetup", nullptr, sizeof(BarReceiptSetup),
                                                barReceiptSetupFields);
dbTableDescriptor FieldRecord::dbDescriptor("FieldRecord", nullptr, sizeof(FieldRecord), fieldRecordFields);
dbTableDescriptor ScannerSetup::dbDescriptor("ScannerSetup", nullptr, sizeof(ScannerSetup), scannerSetupFields);
