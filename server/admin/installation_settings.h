#pragma once
// Settings of one server installation that the database does not keep:
// "server.ini" in the working folder, section "Server" (Big5, written by
// whoever installs the shop; a missing file or key gives the default).
//
//   [Server]
//   listenHost=            where the client link listens: empty or
//                          "localhost" for every interface (the default),
//                          or one address of this machine
//   initialAdminPassword=  the password of ADMIN in a new database (no
//                          built-in value: empty unless set); stored hashed
//   clientDownloadSite=    the site whose "/Kestrova/Kestrova.htm" offers the
//                          client program (shown in the log when serving)
//   shopName=              the shop's name a new database starts with (LOGIN
//                          sends it, the title shows it); empty: the sample
//                          company name "示範有限公司"
//   presetProfile=         the profile whose own data corrections apply
//                          ("Brimley Services Co. Ltd.", "Crestfield",
//                          "QUBECAFE", exactly); empty for none
//   webListenHost=         where the web server listens (as listenHost)
//   webReadTimeout=        seconds a browser or device has to send a whole
//                          request head, and again its body (default 30)
//   webHeadTimeout=        seconds a new web connection has for its request
//                          head before a worker takes it (default 5); closed
//                          unanswered when they are up
//   webConnectionsPerAddress= web connections one address may hold at once
//                          (default 64; 0: no cap)
//   commitLogMB=           the most room one of the database's two commit
//                          logs takes, in MB (default 64, at least 4): a log
//                          that reaches it is checkpointed and started over,
//                          and gives its room back
//   logFileMB=             the size at which a write-journal file in "log"
//                          goes aside and a new one starts (default 64)
//   logFolderMB=           the most the "log" folder holds: the oldest files
//                          go beyond it (default 512)
//   connectionsPerAddress= client-link connections one address may hold at
//                          once (default 64; 0: no cap); a new connection has
//                          5 seconds for its first whole command
//   clearDataAccessCode=   the code "清除資料" asks for before it wipes the
//                          shop's movements (compared with the entry in
//                          capitals); unset: clearing is never allowed
//   trafficEndpoint=       "http://host:port" (or https) of the traffic
//                          service; trafficUser=, trafficPassword= its
//                          Basic authentication (never logged)
//   hostingAddress=        the hosting machine's addresses exactly as
//                          localIpList gives them; only that machine
//                          reports its traffic (empty: none does)
//   smsEndpoint=           "http://host:port" (or https) of the SMS service
//   smsServicePassword=    the password (compared in capitals) a till must
//                          give with a change of the shop's SMS account
//                          (default LUNARFOX; empty: no change let through)
//   webSessionIdleMinutes= minutes after which an unused web log-in ends
//                          (default 30)
//   webDeviceAddresses=    IPv4 addresses and CIDR ranges (separated by
//                          commas or blanks) of the devices that may use the
//                          web services without a log-in (default 127.0.0.1)
//   restartProgram=        the program that starts the server again after a
//                          backup server took its main server's database:
//                          started without a shell with the server
//                          program's path twice as its arguments (a path
//                          relative to the working folder; empty: none is
//                          started and the server only ends with code 1)
//   databaseSizeLimit=     megabytes the database file may grow to (default
//                          0: the file format's 2048); writes beyond are
//                          refused with "資料庫已滿", and the log warns at
//                          80 % and 90 % of it
//   reportThreads=         threads that read a long report's orders out of
//                          its snapshot while the report adds them up
//                          (default 4; 1: the report's own thread only)
#include <string>

inline constexpr char installationSettingsFile[] = "server.ini";
inline constexpr char installationSection[] = "Server";

struct InstallationSettings {
  std::string listenHost = "localhost";
  std::string initialAdminPassword;
  std::string clientDownloadSite;
  std::string shopName;
  std::string presetProfile;
  std::string webListenHost = "localhost";
  int webReadTimeout = 30;
  int webHeadTimeout = 5;
  int webConnectionsPerAddress = 64;
  int connectionsPerAddress = 64;
  int commitLogMB = 64;
  int logFileMB = 64;
  int logFolderMB = 512;
  std::string clearDataAccessCode;
  std::string trafficEndpoint, trafficUser, trafficPassword, hostingAddress;
  std::string smsEndpoint;
  std::string smsServicePassword = "LUNARFOX";
  int webSessionIdleMinutes = 30;
  int databaseSizeLimit = 0;  // MB; 0: the format's cap
  std::string webDeviceAddresses = "127.0.0.1";
  std::string restartProgram;
  int reportThreads = 4;
};

InstallationSettings loadInstallationSettings(const std::string& folder);
