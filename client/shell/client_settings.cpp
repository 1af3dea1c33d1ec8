/*
 * Reads the Client section of client.ini into a settings object and holds one shared copy. A key
 * that is absent keeps the struct's default, passed as the fallback. Reading does not change the
 * shared copy.
 */
#include "client/shell/client_settings.h"

#include "ui/ini_file.h"

ClientSettings readClientSettings(const std::string& folder) {
  ClientSettings s;
  ui::TIniFile ini(folder + "/client.ini");
  const char* section = "Client";
  s.initialAdminPassword = ini.ReadString(section, "initialAdminPassword", s.initialAdminPassword);
  s.maintenanceId = ini.ReadString(section, "maintenanceId", s.maintenanceId);
  s.maintenancePassword = ini.ReadString(section, "maintenancePassword", s.maintenancePassword);
  s.companyTitle = ini.ReadString(section, "companyTitle", s.companyTitle);
  s.invoiceServiceHost = ini.ReadString(section, "invoiceServiceHost", s.invoiceServiceHost);
  s.invoiceTestHost = ini.ReadString(section, "invoiceTestHost", s.invoiceTestHost);
  s.updater = ini.ReadString(section, "updater", s.updater);
  return s;
}

ClientSettings& clientSettings() {
  // Made on the first call; callers share this one object.
  static ClientSettings settings;
  return settings;
}
