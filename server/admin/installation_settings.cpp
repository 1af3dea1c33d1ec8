/*
 * Reads the server's settings file into an InstallationSettings that starts out with its built-in
 * defaults. Numbers replace a default only when they pass their lower bound; one that fails is
 * dropped without a message, not raised to the bound. Texts are mostly taken as they stand, with
 * the two listening hosts as the exception.
 */
#include "server/admin/installation_settings.h"

#include <algorithm>

#include "server/admin/server_state.h"
#include "ui/ini_file.h"

InstallationSettings loadInstallationSettings(const std::string& folder) {
  InstallationSettings s;
  ui::TIniFile ini(pathIn(folder, installationSettingsFile));
  std::string host = ini.ReadString(installationSection, "listenHost", "");
  // An empty value counts as not set, so "listenHost=" keeps "localhost".
  if (!host.empty()) s.listenHost = host;
  s.initialAdminPassword = ini.ReadString(installationSection, "initialAdminPassword", "");
  s.clientDownloadSite = ini.ReadString(installationSection, "clientDownloadSite", "");
  s.shopName = ini.ReadString(installationSection, "shopName", "");
  s.presetProfile = ini.ReadString(installationSection, "presetProfile", "");
  std::string webHost = ini.ReadString(installationSection, "webListenHost", "");
  if (!webHost.empty()) s.webListenHost = webHost;
  // A limit below one second would refuse every request.
  int timeout = ini.ReadInteger(installationSection, "webReadTimeout", s.webReadTimeout);
  if (timeout >= 1) s.webReadTimeout = timeout;
  int head = ini.ReadInteger(installationSection, "webHeadTimeout", s.webHeadTimeout);
  if (head >= 1) s.webHeadTimeout = head;
  int perAddress = ini.ReadInteger(installationSection, "webConnectionsPerAddress", s.webConnectionsPerAddress);
  // Zero is let through here because it means no cap; only negative values are dropped.
  if (perAddress >= 0) s.webConnectionsPerAddress = perAddress;
  int logFile = ini.ReadInteger(installationSection, "logFileMB", s.logFileMB);
  if (logFile >= 1) s.logFileMB = logFile;
  int logFolder = ini.ReadInteger(installationSection, "logFolderMB", s.logFolderMB);
  // With logFolderMB=1 the default of 512 stays; 2 is the smallest value taken.
  if (logFolder >= 2) s.logFolderMB = logFolder;
  int commitLog = ini.ReadInteger(installationSection, "commitLogMB", s.commitLogMB);
  if (commitLog >= 4) s.commitLogMB = commitLog;
  perAddress = ini.ReadInteger(installationSection, "connectionsPerAddress", s.connectionsPerAddress);
  if (perAddress >= 0) s.connectionsPerAddress = perAddress;
  s.clearDataAccessCode = ini.ReadString(installationSection, "clearDataAccessCode", "");
  s.trafficEndpoint = ini.ReadString(installationSection, "trafficEndpoint", "");
  s.trafficUser = ini.ReadString(installationSection, "trafficUser", "");
  s.trafficPassword = ini.ReadString(installationSection, "trafficPassword", "");
  s.hostingAddress = ini.ReadString(installationSection, "hostingAddress", "");
  s.smsEndpoint = ini.ReadString(installationSection, "smsEndpoint", "");
  // The struct's own default is the fallback, so a missing key leaves the field as it was.
  s.smsServicePassword = ini.ReadString(installationSection, "smsServicePassword", s.smsServicePassword);
  int idle = ini.ReadInteger(installationSection, "webSessionIdleMinutes", s.webSessionIdleMinutes);
  if (idle >= 1) s.webSessionIdleMinutes = idle;
  s.webDeviceAddresses = ini.ReadString(installationSection, "webDeviceAddresses", s.webDeviceAddresses);
  s.restartProgram = ini.ReadString(installationSection, "restartProgram", "");
  const int sizeLimit = ini.ReadInteger(installationSection, "databaseSizeLimit", 0);
  // Zero and negative values both leave the field at 0, which stands for the file format's own
  // cap.
  if (sizeLimit > 0) s.databaseSizeLimit = sizeLimit;
  // More readers than a machine's cores gain nothing and starve the tills.
  const int readers = ini.ReadInteger(installationSection, "reportThreads", s.reportThreads);
  // Too many is cut to the bound while too few is ignored: 200 gives 64, but 0 leaves the default
  // of 4.
  if (readers >= 1) s.reportThreads = std::min(readers, 64);
  return s;
}
