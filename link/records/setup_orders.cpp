/*
 * Each table here gets one list of its fields in the order they travel, and writeRecord and
 * readRecord both walk that list, so the two directions cannot drift apart. The bytes carry no
 * field names, so the peer has to know the same order. Moving, adding or dropping an entry shifts
 * everything behind it, and a reader with the old order then takes one field's bytes for
 * another's. A plain WIRE entry is sent and read as it stands, while a flagged or absent one
 * changes what is written or what reading does to the record. The lists do not depend on one
 * another.
 */
#include "link/records/setup_orders.h"

#include <cstddef>

// An empty customer takes 38 bytes: 12 texts of one NUL each, two references and lastUpdate at 4
// bytes apiece, three reals of 4 bytes, and one byte each for blackList and version. Since
// password leaves empty and an empty text read back keeps the held value, a change coming from a
// terminal has to be read into the stored customer. Read into a new record, it would leave the
// password unset. For the same reason a password can be replaced over the wire but not cleared.
WIRE_ORDER(Customer,
           WIRE(id), WIRE(category), WIRE(name), WIRE(lastUpdate), WIRE(employee), WIRE(email), WIRE(remark),
           WIRE(telephone), WIRE(fax), WIRE(address1), WIRE(address2), WIRE(address3), WIRE(address4),
           WIRE(person), WIRE_FLAGS(password, wireSecret), WIRE(markLeft), WIRE(couponLeft), WIRE(balance),
           WIRE(blackList), WIRE(version))

WIRE_ORDER(CustomerCategory, WIRE(id), WIRE(name), WIRE(oid), WIRE(version), WIRE(discountRate))

WIRE_ORDER(Employee,
           WIRE(id), WIRE(name), WIRE_FLAGS(password, wireSecret), WIRE(remark), WIRE(email), WIRE(telephone),
           WIRE(branch), WIRE(permission), WIRE(insertPermission), WIRE(updatePermission),
           WIRE(deletePermission), WIRE(eoPermission), WIRE(hdsn), WIRE(productCost), WIRE(toOnly),
           WIRE(isQuit), WIRE(morningLeave), WIRE(webLogin), WIRE(quickSave), WIRE(version))

WIRE_ORDER(EmpMsg, WIRE(message), WIRE(transDate), WIRE(from), WIRE(to), WIRE(version))

WIRE_ORDER(Branch,
           WIRE(id), WIRE(name), WIRE(po), WIRE(so), WIRE(sr), WIRE(shift), WIRE(soSetup), WIRE(srSetup),
           WIRE(poId), WIRE(soId), WIRE(srId), WIRE(shiftId), WIRE(cash), WIRE(oid), WIRE(version),
           WIRE(warehouse), WIRE(wBranch), WIRE(srBranch))

// A font or picture count of 0 empties the array.
WIRE_ORDER(ReceiptSetup,
           WIRE(id), WIRE(name), WIRE(chinese), WIRE(english), WIRE(address), WIRE(foot), WIRE(title),
           WIRE(pageHeight), WIRE(pageWidth),
           WIRE(chineseLeft), WIRE(chineseTop), WIRE(chineseColor), WIRE(chineseFont),
           WIRE(englishLeft), WIRE(englishTop), WIRE(englishColor), WIRE(englishFont),
           WIRE(addressLeft), WIRE(addressTop), WIRE(addressColor), WIRE(addressFont),
           WIRE(footLeft), WIRE(footTop), WIRE(footColor), WIRE(footFont),
           WIRE(remarkLeft), WIRE(remarkTop), WIRE(remarkColor), WIRE(remarkFont),
           WIRE(titleLeft), WIRE(titleTop), WIRE(titleColor), WIRE(titleFont),
           WIRE(tableLeft), WIRE(tableTop), WIRE(tableColor), WIRE(tableFont),
           WIRE(row), WIRE(tableHeight), WIRE(imageLeft), WIRE(imageTop), WIRE(image),
           WIRE(printMethod), WIRE(printEmployee), WIRE(background),
           WIRE(col0), WIRE(col1), WIRE(col2), WIRE(col3), WIRE(col4),
           WIRE(oid), WIRE(printCount), WIRE(version))

// eoDate, eoCount and resetDate stay on the server. The record class keeps
// no webReport switch: it travels as false and is dropped when read. The service account and
// its password are the server's secrets: terminals get empty texts, and the
// empty texts they send back keep what is stored.
WIRE_ORDER(SystemOption,
           WIRE_FLAGS(id, wireSecret), WIRE_FLAGS(password, wireSecret), WIRE(ip), WIRE(port), WIRE(tel),
           WIRE(address), WIRE(description), WIRE(officeHour), WIRE(mobile), WIRE(name),
           WIRE(startTime), WIRE(endTime),
           WIRE(sameBarcode), WIRE(sameProductId), WIRE(barcodeInsert), WIRE(updatePrice), WIRE(allowNegative),
           WIRE(updatePurchaseCost), WIRE(quickShow), WIRE(needInputEmployee), WIRE(barcodeEqualProductId),
           WIRE(showProductTouch), WIRE(toAppend), WIRE(sellSameLine), WIRE(keepTO), WIRE(ar), WIRE(toShow),
           WIRE(printButton), WIRE(poPrintCost), WIRE(inputRemark), WIRE(poDateChange), WIRE(changeShift),
           WIRE(importUniqueBarcode), WIRE(loginOne), WIRE(showPhoto), WIRE(soTouch), WIRE(serviceCharge),
           WIRE(noPrintZero), WIRE(enterQuantity), WIRE(savePrint), WIRE(noProductPrint), WIRE(ratio),
           WIRE(listPackage), WIRE(poMain), WIRE(hasServiceCharge), WIRE(bom), WIRE(firstPackage),
           WIRE(noChangePrint), WIRE(barcode9), WIRE(barcode947), WIRE(useAdvanceSetting), WIRE(enterPerson),
           WIRE(resetInvoice), WIRE(changeDiscount), WIRE(orginalPriceDiscount), WIRE(drinkMode),
           WIRE(inputSeatNo), WIRE(employeeWork), WIRE(combinePrint), WIRE(packageInputQ),
           WIRE(packageCanDiscount), WIRE(zeroNoShow), WIRE(deleteWarning), WIRE(cashReset), WIRE(enterPrice),
           WIRE(octopus), WIRE(needLoginOpenDrawer), WIRE(holdSeat), WIRE(booking), WIRE(takeawayCount),
           WIRE(split), WIRE(clearTO), WIRE(showTax), WIRE(noShowOption), WIRE(createCustomer), WIRE(reset100),
           WIRE(updateSOID), WIRE(discountMax0), WIRE(productCommReport), WIRE(resetDay),
           WIRE(profitReportEmployee), WIRE(po4Decimal), WIRE(optionFeeAdd), WIRE(poLogin), WIRE(saleIn),
           WIRE(packagePop), WIRE(packageSort), WIRE_ABSENT(webReport, WireKind::boolean), WIRE(hidePrint), WIRE(roundTotal),
           WIRE(roundAll), WIRE(printPackage), WIRE(allowSameId), WIRE(hideSave), WIRE(insertTail))

// 35 bytes for 34 switches: aExpenseCat goes twice, and reading keeps the
// second copy.
WIRE_ORDER(MenuOption,
           WIRE(productCategory), WIRE(productBrand), WIRE(expenseCategory), WIRE(soCategory), WIRE(product),
           WIRE(package), WIRE(expense), WIRE(so), WIRE(floor), WIRE(payment), WIRE(employee), WIRE(branch),
           WIRE(branchReport), WIRE(cash), WIRE(empMsg), WIRE(receipt), WIRE(advance), WIRE(po),
           WIRE(purchase), WIRE(barcode), WIRE(markUse), WIRE(shift), WIRE(customer), WIRE(customerCategory),
           WIRE(supplier), WIRE(outMsg), WIRE(stock), WIRE(discount), WIRE(couponBuy), WIRE(aExpenseCat),
           WIRE(aExpenseCat), WIRE(aExpense), WIRE(address), WIRE(surname), WIRE(report))

// The address book sends name before id.
WIRE_ORDER(Surname, WIRE(name), WIRE(id), WIRE(version))
WIRE_ORDER(AddressCourt, WIRE(name), WIRE(id), WIRE(version))
WIRE_ORDER(AddressBuilding, WIRE(name), WIRE(id), WIRE(court), WIRE(version))
WIRE_ORDER(AddressBlock, WIRE(name), WIRE(id), WIRE(version))
WIRE_ORDER(AddressFloor, WIRE(name), WIRE(id), WIRE(version))
WIRE_ORDER(AddressRoom, WIRE(name), WIRE(id), WIRE(version))
