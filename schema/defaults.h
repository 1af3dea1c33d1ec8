#pragma once
// The records a new shop database starts with, and the initial content of
// the setup forms that make the shop's first receipt layout and branch. The
// server fills a new database from these; the client's receipt-layout and
// branch forms start from the same values, so both programs agree on what
// a fresh layout or branch holds.
#include <cstdint>

#include "schema/branch.h"
#include "schema/employee.h"
#include "schema/label_layout.h"
#include "schema/payment_method.h"
#include "schema/promotion.h"
#include "schema/receipt_setup.h"

// The first user of a new database: "ADMIN", every right of the four use,
// insert, update and delete sets (bits 0 to 16), no order-note rights, no
// branch or terminal binding, may see costs, messages read up to now.
// `passwordHash` is the stored (hashed) password; the record points at it,
// so it must outlive the record's insert.
Employee newAdministrator(const char* passwordHash);

// The rights of the first user: bits 0 to 16.
inline constexpr std::int32_t administratorRights = 0x1FFFF;

// The cash payment method of a new database: "現金", code "101", moves the
// cash balance, no fee, rate 1.
PaymentMethod newCashPayment();

// The receipt-layout form's initial content (all but `name` and `oid`): a
// 210 x 145 mm page with a sample company header, three address lines, a
// four-line footer, the title "發票", a ten-line item table and each block's
// font and colour. The fonts are 60-byte font records owned by the record.
void fillInitialReceiptSetup(ReceiptSetup& rec);

// The name of the layout a new database starts with.
inline constexpr const char newReceiptSetupName[] = "收據";

// The branch form's initial content: empty code, name and prefixes, every
// next document number 10000, no cash, not a warehouse, no layouts, no
// warehouse or returns branch.
void fillInitialBranch(Branch& rec);

// The code and name of the branch a new database starts with.
inline constexpr const char newBranchName[] = "OSTIX";

// The colour the receipt layout's blocks start with: the window-text system
// colour.
inline constexpr std::int32_t windowTextColor = static_cast<std::int32_t>(0x80000008u);

// The label designer's initial layout (all but `type`, `oid`, `version` and
// `printPrice`, which the caller keeps): an A4 sheet of 3 x 10 labels of
// 63.33 x 26.7 mm from 10 mm left and 15.15 mm top, a Code 128 bar code
// 10 mm high with its text centred below, the sample captions ("貨品:",
// "條碼:", "售價: $", "字一" to "字五", "編號:", "價錢:", "價錢代碼:"),
// one copy, no printer chosen (-1), no picture, every colour the
// window-text colour and the designer's fonts as 60-byte font records.
void fillInitialBarcodeSetup(BarcodeSetup& rec);

// The price-code form's initial content: the letters "A" to "J" for the
// digits 0 to 9, the coded price printed, no random letters in front.
void fillInitialPriceCode(PriceCode& rec);
