// Stored layouts of the frame's tables: the options, the print preview's
// paper and the server's own tables. None changed across the layouts.
#include "schema/tests/stored_layouts.h"

namespace {

// One row per table: its name, the pair 601 and 604, and the field list as a single string of
// "name type" entries parted by commas. Long lists are adjacent literals that the compiler joins
// without adding anything, so each continued piece has to end in a comma and a space inside the
// quotes; without them "updateDate date" and "autoUpdate bool" would run into one entry. Spellings
// such as autoMininize and orginalPriceDiscount are part of the listed data, so tidying one here
// changes the name that the list states. Nothing below refers to the object by name: it does its
// work by being constructed during static initialisation.
const schema_test::StoredLayouts frameLayouts({
    {"PrintPreviewSetup", 601, 604, "pageSize int1, pageHeight real8, pageWidth real8"},
    {"AboutConfig", 601, 604, "regName string, version int2"},
    {"ServerSetup", 601, 604,
     "port int4, autoStart bool, maxCount int4, remainDay int4, webPort int4, updateWeb bool, autoMininize bool, "
     "backupServer bool, backupServerIP string, backupServerPort int4, id string, password string, updateDate date, "
     "autoUpdate bool, saveLog bool, cashResetDate date"},
    {"BackupRecord", 601, 604,
     "lastBackupDate date, everytime bool, everyday bool, lastBackup int1, totalBackup int1, path string, "
     "path2 string, backupPath bool, backupPath2 bool, everyhour bool, hour int1, isEveryTime bool"},
    {"SendOutStat", 601, 604, "transDate date, amount real8"},
    {"LoginSession", 601, 604, "ip string, employee int4, session int4"},
    {"SystemOption", 601, 604,
     "sameBarcode bool, sameProductId bool, barcodeInsert bool, updatePrice bool, allowNegative bool, "
     "updatePurchaseCost bool, quickShow bool, needInputEmployee bool, barcodeEqualProductId bool, "
     "showProductTouch bool, eoDate date, eoCount int4, toAppend bool, sellSameLine bool, keepTO bool, ar bool, "
     "toShow bool, printButton bool, poPrintCost bool, id string, ip string, port string, inputRemark bool, "
     "poDateChange bool, tel string, address string, description string, officeHour string, changeShift bool, "
     "importUniqueBarcode bool, loginOne bool, showPhoto bool, soTouch bool, serviceCharge real4, "
     "noPrintZero bool, enterQuantity bool, savePrint bool, ratio int1, noProductPrint bool, listPackage bool, "
     "poMain bool, hasServiceCharge bool, bom bool, firstPackage bool, mobile string, noChangePrint bool, "
     "barcode9 bool, useAdvanceSetting bool, startTime date, endTime date, enterPerson bool, resetInvoice bool, "
     "resetDate date, changeDiscount bool, orginalPriceDiscount bool, drinkMode bool, inputSeatNo bool, "
     "employeeWork bool, combinePrint bool, packageInputQ bool, packageCanDiscount bool, zeroNoShow bool, "
     "deleteWarning bool, cashReset bool, enterPrice bool, name string, octopus bool, needLoginOpenDrawer bool, "
     "holdSeat bool, booking bool, takeawayCount int4, split bool, clearTO bool, password string, showTax bool, "
     "barcode947 bool, noShowOption bool, createCustomer bool, reset100 bool, updateSOID bool, "
     "discountMax0 bool, productCommReport bool, resetDay int1, profitReportEmployee bool, po4Decimal bool, "
     "optionFeeAdd bool, poLogin bool, saleIn bool, packagePop bool, packageSort bool, hidePrint bool, "
     "roundTotal bool, roundAll bool, printPackage bool, allowSameId bool, hideSave bool, insertTail bool"},
});

}  // namespace
