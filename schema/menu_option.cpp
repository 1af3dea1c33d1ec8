/*
 * Tells the engine how the menu switches and the roll-printer receipt layout are stored. Each
 * descriptor at the end takes its field-list function from the unnamed namespace and gets the
 * columns from the chain it returns. Neither list asks for schemaLayout(), so both tables have the
 * same columns in every build. There are no insert, update or remove rules here, and no field
 * carries an index flag.
 */
#include "schema/menu_option.h"

namespace {

// The entries follow the order of the struct, with aExpenseCat listed twice in a row. From there
// on, column and member positions differ by one: aExpense is the 31st member but the 32nd column.
// A new switch needs an entry here as well as a member, since a member that is not listed gets no
// column.
dbFieldDescriptor* menuOptionFields() {
  return dbChainFields({
      describeBoolField(DB_FIELD(MenuOption, productCategory, 0)),
      describeBoolField(DB_FIELD(MenuOption, productBrand, 0)),
      describeBoolField(DB_FIELD(MenuOption, expenseCategory, 0)),
      describeBoolField(DB_FIELD(MenuOption, soCategory, 0)),
      describeBoolField(DB_FIELD(MenuOption, product, 0)),
      describeBoolField(DB_FIELD(MenuOption, package, 0)),
      describeBoolField(DB_FIELD(MenuOption, expense, 0)),
      describeBoolField(DB_FIELD(MenuOption, so, 0)),
      describeBoolField(DB_FIELD(MenuOption, floor, 0)),
      describeBoolField(DB_FIELD(MenuOption, payment, 0)),
      describeBoolField(DB_FIELD(MenuOption, employee, 0)),
      describeBoolField(DB_FIELD(MenuOption, branch, 0)),
      describeBoolField(DB_FIELD(MenuOption, branchReport, 0)),
      describeBoolField(DB_FIELD(MenuOption, cash, 0)),
      describeBoolField(DB_FIELD(MenuOption, empMsg, 0)),
      describeBoolField(DB_FIELD(MenuOption, receipt, 0)),
      describeBoolField(DB_FIELD(MenuOption, advance, 0)),
      describeBoolField(DB_FIELD(MenuOption, po, 0)),
      describeBoolField(DB_FIELD(MenuOption, purchase, 0)),
      describeBoolField(DB_FIELD(MenuOption, barcode, 0)),
      describeBoolField(DB_FIELD(MenuOption, markUse, 0)),
      describeBoolField(DB_FIELD(MenuOption, shift, 0)),
      describeBoolField(DB_FIELD(MenuOption, customer, 0)),
      describeBoolField(DB_FIELD(MenuOption, customerCategory, 0)),
      describeBoolField(DB_FIELD(MenuOption, supplier, 0)),
      describeBoolField(DB_FIELD(MenuOption, outMsg, 0)),
      describeBoolField(DB_FIELD(MenuOption, stock, 0)),
      describeBoolField(DB_FIELD(MenuOption, discount, 0)),
      describeBoolField(DB_FIELD(MenuOption, couponBuy, 0)),
      describeBoolField(DB_FIELD(MenuOption, aExpenseCat, 0)),
      describeBoolField(DB_FIELD(MenuOption, aExpenseCat, 0)),  // the same switch a second time
      describeBoolField(DB_FIELD(MenuOption, aExpense, 0)),
      describeBoolField(DB_FIELD(MenuOption, address, 0)),
      describeBoolField(DB_FIELD(MenuOption, surname, 0)),
      describeBoolField(DB_FIELD(MenuOption, report, 0)),
  });
}

// The 44 entries cover the 44 members, but in an order of their own, so parts of one printed
// element can lie far apart: footColor and footFont are the 13th and 14th entries, footLeft the
// 29th. Each describe call has to match the width of its member. The one to watch is tableLeft,
// which is int4 while the other positions are int2. Fonts and pictures are byte arrays, and
// nothing in this list holds a font to a fixed length.
dbFieldDescriptor* posReceiptSetupFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(POSReceiptSetup, chinese, 0)),
      describeStringField(DB_FIELD(POSReceiptSetup, english, 0)),
      describeStringField(DB_FIELD(POSReceiptSetup, foot, 0)),
      describeReal4Field(DB_FIELD(POSReceiptSetup, pageWidth, 0)),
      describeInt2Field(DB_FIELD(POSReceiptSetup, chineseLeft, 0)),
      describeInt2Field(DB_FIELD(POSReceiptSetup, chineseTop, 0)),
      describeInt4Field(DB_FIELD(POSReceiptSetup, chineseColor, 0)),
      describeByteArrayField(DB_FIELD(POSReceiptSetup, chineseFont, 0)),
      describeInt2Field(DB_FIELD(POSReceiptSetup, englishLeft, 0)),
      describeInt2Field(DB_FIELD(POSReceiptSetup, englishTop, 0)),
      describeInt4Field(DB_FIELD(POSReceiptSetup, englishColor, 0)),
      describeByteArrayField(DB_FIELD(POSReceiptSetup, englishFont, 0)),
      describeInt4Field(DB_FIELD(POSReceiptSetup, footColor, 0)),
      describeByteArrayField(DB_FIELD(POSReceiptSetup, footFont, 0)),
      describeInt4Field(DB_FIELD(POSReceiptSetup, tableColor, 0)),
      describeByteArrayField(DB_FIELD(POSReceiptSetup, tableFont, 0)),
      describeInt2Field(DB_FIELD(POSReceiptSetup, idWidth, 0)),
      describeInt2Field(DB_FIELD(POSReceiptSetup, productWidth, 0)),
      describeInt2Field(DB_FIELD(POSReceiptSetup, quantityWidth, 0)),
      describeInt2Field(DB_FIELD(POSReceiptSetup, priceWidth, 0)),
      describeInt4Field(DB_FIELD(POSReceiptSetup, tableLeft, 0)),
      describeInt2Field(DB_FIELD(POSReceiptSetup, tableTop, 0)),
      describeStringField(DB_FIELD(POSReceiptSetup, title, 0)),
      describeInt2Field(DB_FIELD(POSReceiptSetup, titleLeft, 0)),
      describeInt2Field(DB_FIELD(POSReceiptSetup, titleTop, 0)),
      describeInt4Field(DB_FIELD(POSReceiptSetup, titleColor, 0)),
      describeByteArrayField(DB_FIELD(POSReceiptSetup, titleFont, 0)),
      describeInt2Field(DB_FIELD(POSReceiptSetup, tableHeight, 0)),
      describeInt2Field(DB_FIELD(POSReceiptSetup, footLeft, 0)),
      describeInt1Field(DB_FIELD(POSReceiptSetup, charCount, 0)),
      describeInt4Field(DB_FIELD(POSReceiptSetup, printer, 0)),
      describeBoolField(DB_FIELD(POSReceiptSetup, printLine, 0)),
      describeInt2Field(DB_FIELD(POSReceiptSetup, unitPriceWidth, 0)),
      describeInt2Field(DB_FIELD(POSReceiptSetup, imageTop, 0)),
      describeInt2Field(DB_FIELD(POSReceiptSetup, imageLeft, 0)),
      describeByteArrayField(DB_FIELD(POSReceiptSetup, image, 0)),
      describeBoolField(DB_FIELD(POSReceiptSetup, printRemark, 0)),
      describeInt1Field(DB_FIELD(POSReceiptSetup, printCount, 0)),
      describeBoolField(DB_FIELD(POSReceiptSetup, used, 0)),
      describeByteArrayField(DB_FIELD(POSReceiptSetup, image2, 0)),
      describeBoolField(DB_FIELD(POSReceiptSetup, isEnglish, 0)),
      describeInt1Field(DB_FIELD(POSReceiptSetup, type, 0)),
      describeInt2Field(DB_FIELD(POSReceiptSetup, image2Top, 0)),
      describeInt2Field(DB_FIELD(POSReceiptSetup, image2Left, 0)),
  });
}

}  // namespace

// The doubled aExpenseCat adds a column and not a member, so every member still has a field and no
// count of unstored members is passed.
dbTableDescriptor MenuOption::dbDescriptor("MenuOption", nullptr, sizeof(MenuOption), menuOptionFields);
// Nothing is left unstored here either. A member added to the struct without an entry in
// posReceiptSetupFields would change that, and the descriptor would then have to be told, as is
// done for OutOrderItem.
dbTableDescriptor POSReceiptSetup::dbDescriptor("POSReceiptSetup", nullptr, sizeof(POSReceiptSetup),
                                                posReceiptSetupFields);
