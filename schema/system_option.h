#pragma once
// SystemOption: the shop-wide options, one record that every terminal reads
// at start-up and edits on its options screen, and that the server's rules
// and jobs consult. Readers take the first record and tolerate none.
#include <cstdint>

#include "engine/datetime.h"
#include "schema/fields.h"

struct SystemOption {
  SystemOption();

  bool sameBarcode = false;
  bool sameProductId = false;
  bool barcodeInsert = false;
  bool updatePrice = false;
  bool allowNegative = false;
  bool updatePurchaseCost = false;
  bool quickShow = false;
  bool needInputEmployee = false;
  bool barcodeEqualProductId = true;
  bool showProductTouch = true;
  dbDateTime eoDate;  // kept in the layout; nothing reads it, the terminals never see it
  std::int32_t eoCount = 0;
  bool toAppend = true;
  bool sellSameLine = false;
  // The terminal's own switch (look an unknown barcode up among the customer
  // ids): set by the client's options screen in its copy, never stored or sent.
  bool useCustomerId = false;
  bool keepTO = false;
  bool ar = false;
  bool toShow = false;
  bool printButton = false;
  bool poPrintCost = true;
  const char* id = "";  // SMS service account
  const char* ip = "";
  const char* port = "";
  bool inputRemark = false;
  bool poDateChange = false;
  const char* tel = "";
  const char* address = "";
  const char* description = "";
  const char* officeHour = "";
  bool changeShift = false;
  bool importUniqueBarcode = false;
  bool loginOne = false;
  bool showPhoto = true;
  bool soTouch = false;
  float serviceCharge = 0.0f;
  bool noPrintZero = false;
  bool enterQuantity = false;
  bool savePrint = false;
  std::int8_t ratio = 1;
  bool noProductPrint = false;
  bool listPackage = false;
  bool poMain = false;
  bool hasServiceCharge = true;
  bool bom = false;
  bool firstPackage = false;
  const char* mobile = "";
  bool noChangePrint = false;
  bool barcode9 = false;
  bool useAdvanceSetting = true;
  dbDateTime startTime;  // only hours and minutes count: today 00:00:00 at first
  dbDateTime endTime;    // today 23:59:59 at first
  bool enterPerson = false;
  bool resetInvoice = false;
  dbDateTime resetDate;  // the next order-number reset; the server's alone
  bool changeDiscount = false;
  bool orginalPriceDiscount = false;
  bool drinkMode = false;
  bool inputSeatNo = false;
  bool employeeWork = false;
  bool combinePrint = true;
  bool packageInputQ = false;
  bool packageCanDiscount = false;
  bool zeroNoShow = false;
  bool deleteWarning = false;
  bool cashReset = false;
  bool enterPrice = false;
  const char* name = "";
  bool octopus = false;
  bool needLoginOpenDrawer = true;
  bool holdSeat = false;
  bool booking = false;
  std::int32_t takeawayCount = 1;  // the next held-order number, 1..999
  bool split = false;
  bool clearTO = false;
  const char* password = "";  // SMS service password
  bool showTax = false;
  bool barcode947 = false;
  bool noShowOption = false;
  bool createCustomer = false;
  bool reset100 = false;
  bool updateSOID = false;
  bool discountMax0 = false;
  bool productCommReport = false;
  std::int8_t resetDay = 1;  // day of the month of the cash reset, 0 every day
  bool profitReportEmployee = false;
  bool po4Decimal = false;
  bool optionFeeAdd = false;
  bool poLogin = true;
  bool saleIn = false;
  bool packagePop = false;
  bool packageSort = false;
  bool hidePrint = false;
  bool roundTotal = false;
  bool roundAll = false;
  bool printPackage = false;
  bool allowSameId = false;
  bool hideSave = false;
  bool insertTail = true;

  static dbTableDescriptor dbDescriptor;
};

// The first SystemOption record copied into `options` (its texts point into
// the database until the transaction ends); false, `options` untouched,
// when there is none.
bool loadSystemOption(SystemOption& options);

// What a terminal's update changes: every field but eoDate, eoCount and
// resetDate, which the terminals never receive and the server keeps.
void copyTerminalOptions(SystemOption& stored, const SystemOption& sent);

// The update of the options from a terminal: the first record takes the
// sent values as copyTerminalOptions says; recordDone, or recordNotFound
// (rolled back) when there is no record. The caller commits.
std::int32_t updateSystemOption(const SystemOption& sent);

// The next held-order (take-away) number: takeawayCount, which then goes up
// by one, or back to 1 once it has reached 999; the record is written in the
// caller's transaction. False without a SystemOption record (the caller
// numbers from the held orders themselves).
bool takeTakeawayNumber(std::int32_t& number);
