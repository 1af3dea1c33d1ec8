/*
 * Loads a terminal's settings from an ini file into a ClientSettings and hands it back by value,
 * with the struct's own initial values standing in for whatever the file leaves out. Reading does
 * not touch the shared instance behind clientSettings(); a caller that wants the values seen
 * across the program has to store the result there. Serial ports are kept as a sparse map, and
 * serialDevice() works out a device name for a port that has no entry.
 */
#include "client/session/client_settings.h"

#include <iostream>
#include <utility>

#include "ui/ini_file.h"
#include "ui/raw_printer.h"

ClientSettings readClientSettings(const std::string& folder) {
  ClientSettings s;
  ui::TIniFile ini(folder + "/client.ini");
  // Which encoding the settings were read in, for whoever looks into a
  // garbled title.
  if (const ui::IniEncoding e = ui::iniFileEncoding(ini.FileName()); e != ui::IniEncoding::none)
    std::clog << "client.ini: " << ui::iniEncodingName(e) << "\n";
  // Each read passes the field's present value as the fallback and assigns the result back, so the
  // defaults live in the struct alone. Without a "stockTakeReader" key, for example, "IR_Read"
  // goes in and comes out again. A new setting needs its default in the header and one read here.
  const char* section = "Client";
  s.initialAdminPassword = ini.ReadString(section, "initialAdminPassword", s.initialAdminPassword);
  s.maintenanceId = ini.ReadString(section, "maintenanceId", s.maintenanceId);
  s.maintenancePassword = ini.ReadString(section, "maintenancePassword", s.maintenancePassword);
  s.companyTitle = ini.ReadString(section, "companyTitle", s.companyTitle);
  s.invoiceServiceHost = ini.ReadString(section, "invoiceServiceHost", s.invoiceServiceHost);
  s.invoiceTestHost = ini.ReadString(section, "invoiceTestHost", s.invoiceTestHost);
  s.invoiceServiceUser = ini.ReadString(section, "invoiceServiceUser", s.invoiceServiceUser);
  s.invoiceServicePassword = ini.ReadString(section, "invoiceServicePassword", s.invoiceServicePassword);
  s.setupAccessCode = ini.ReadString(section, "setupAccessCode", s.setupAccessCode);
  s.updater = ini.ReadString(section, "updater", s.updater);
  s.supportFtpHost = ini.ReadString(section, "supportFtpHost", s.supportFtpHost);
  s.supportFtpUser = ini.ReadString(section, "supportFtpUser", s.supportFtpUser);
  s.supportFtpPassword = ini.ReadString(section, "supportFtpPassword", s.supportFtpPassword);
  s.supportPageAddress = ini.ReadString(section, "supportPageAddress", s.supportPageAddress);
  s.supportProgram = ini.ReadString(section, "supportProgram", s.supportProgram);
  s.supportProgramSha256 = ini.ReadString(section, "supportProgramSha256", s.supportProgramSha256);
  s.invoicePrinterFolder = ini.ReadString(section, "invoicePrinterFolder", s.invoicePrinterFolder);
  s.invoicePrinterProgram = ini.ReadString(section, "invoicePrinterProgram", s.invoicePrinterProgram);
  s.invoiceEditProgram = ini.ReadString(section, "invoiceEditProgram", s.invoiceEditProgram);
  s.eInvoiceOutbox = ini.ReadString(section, "eInvoiceOutbox", s.eInvoiceOutbox);
  s.stockTakeReader = ini.ReadString(section, "stockTakeReader", s.stockTakeReader);
  // The switches follow the same pattern; all of them start as false, so a missing key leaves its
  // feature off.
  s.salesByCountry = ini.ReadBool(section, "salesByCountry", s.salesByCountry);
  s.showActualAmountButton = ini.ReadBool(section, "showActualAmountButton", s.showActualAmountButton);
  s.salesCountryLabel = ini.ReadBool(section, "salesCountryLabel", s.salesCountryLabel);
  s.showOrderWeight = ini.ReadBool(section, "showOrderWeight", s.showOrderWeight);
  s.hideNameSearch = ini.ReadBool(section, "hideNameSearch", s.hideNameSearch);
  s.lockOrderEmployee = ini.ReadBool(section, "lockOrderEmployee", s.lockOrderEmployee);
  s.nonCashExtraCopy = ini.ReadBool(section, "nonCashExtraCopy", s.nonCashExtraCopy);
  s.compactOptionCells = ini.ReadBool(section, "compactOptionCells", s.compactOptionCells);
  s.englishReceiptOption = ini.ReadBool(section, "englishReceiptOption", s.englishReceiptOption);
  s.focusFeeRateAfterTender = ini.ReadBool(section, "focusFeeRateAfterTender", s.focusFeeRateAfterTender);
  s.showProductWeight = ini.ReadBool(section, "showProductWeight", s.showProductWeight);
  s.showOrderNoteRights = ini.ReadBool(section, "showOrderNoteRights", s.showOrderNoteRights);
  s.showHeldOnlyRight = ini.ReadBool(section, "showHeldOnlyRight", s.showHeldOnlyRight);
  s.customerRemarkImport = ini.ReadBool(section, "customerRemarkImport", s.customerRemarkImport);
  s.salesCountryLabels = ini.ReadBool(section, "salesCountryLabels", s.salesCountryLabels);
  s.pagedPaymentDetailPrint = ini.ReadBool(section, "pagedPaymentDetailPrint", s.pagedPaymentDetailPrint);
  // The parallel port is read from [SerialPorts], beside the COM entries, and not from the section
  // used above.
  s.lptDevice = ini.ReadString("SerialPorts", "LPT1", s.lptDevice);
  s.drawerFolder = ini.ReadString(section, "drawerFolder", s.drawerFolder);
  // Pairs each key with a pointer to its member, so one loop body serves them all. The first entry
  // spells out std::pair to fix the element type for the others, which means every field listed
  // here must be a std::string.
  for (auto [key, field] : {std::pair{"smsServiceUrl", &ClientSettings::smsServiceUrl},
                            {"smsServicePassword", &ClientSettings::smsServicePassword},
                            {"pushRelayUrl", &ClientSettings::pushRelayUrl},
                            {"pushRelayToken", &ClientSettings::pushRelayToken},
                            {"httpServiceUser", &ClientSettings::httpServiceUser},
                            {"httpServicePassword", &ClientSettings::httpServicePassword}})
    s.*field = ini.ReadString(section, key, s.*field);
  // Just COM1 to COM8 are looked up; an entry for a higher port in the file has no effect.
  for (int port = 1; port <= 8; ++port) {
    const std::string device = ini.ReadString("SerialPorts", "COM" + std::to_string(port), "");
    // An empty value counts as not listed. Stored, it would be found by serialDevice() and
    // returned as an empty name; left out, "COM3=" still gives "/dev/ttyS2".
    if (!device.empty()) s.serialPorts[port] = device;
  }
  // The terminal's raw receipt printers join the printer list from here
  // on: the receipt printer, the drawer on a USB printer (method 15) and
  // the kitchen printers may name them.
  ui::loadRawPrinters(ini);
  return s;
}

// A device from the file wins over the computed name. The lookup uses find(), which adds no entry
// for an unknown port and so works in a const method.
std::string ClientSettings::serialDevice(int port) const {
  auto it = serialPorts.find(port);
  if (it != serialPorts.end()) return it->second;
  // Device numbers start at 0 and port numbers at 1, so port 1 becomes "/dev/ttyS0". There is no
  // upper limit: port 9, which is never read from the file, gives "/dev/ttyS8". Zero or a negative
  // port gives an empty string.
  return port >= 1 ? "/dev/ttyS" + std::to_string(port - 1) : std::string();
}

// The instance is built on the first call and holds the plain defaults until someone assigns to
// it. Callers get a reference to that one object, so a change made through it is seen by all later
// calls.
ClientSettings& clientSettings() {
  static ClientSettings settings;
  return settings;
}
