#include "server/admin/installation_settings.h"

#include "server/admin/server_state.h"
#include "ui/ini_file.h"

InstallationSettings loadInstallationSettings(const std::string& folder) {
  InstallationSettings s;
  ui::TIniFile ini(pathIn(folder, installationSettingsFile));
  std::string host = ini.ReadString(installationSection, "listenHost", "");
  if (!host.empty()) s.listenHost = host;
  s.initialAdminPassword = ini.ReadString(installationSection, "initialAdminPassword", "");
  s.clientDownloadSite = ini.ReadString(installationSection, "clientDownloadSite", "");
  s.shopName = ini.ReadString(installationSection, "shopName", "");
  s.presetProfile = ini.ReadString(installationSection, "presetProfile", "");
  return s;
}
