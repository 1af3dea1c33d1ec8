#include "client/invoice/invoice_programs.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "client/shell/client_settings.h"
#include "client/shell/session.h"
#include "common/desktop.h"

std::string invoiceProgramFolder() {
  const std::string& configured = clientSettings().invoicePrinterFolder;
  return configured.empty() ? clientStartDirectory + "/Bravik" : configured;
}

std::string invoiceProgramPath(const std::string& name) { return invoiceProgramFolder() + "/" + name; }

std::string invoiceEditProgramPath() { return invoiceProgramPath(clientSettings().invoiceEditProgram); }

bool pathExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

bool writeHandOverFile(const std::string& path, const std::vector<std::string>& lines) {
  const std::string part = path + ".part";
  std::FILE* f = std::fopen(part.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = true;
  for (const std::string& line : lines) {
    ok = ok && std::fwrite(line.data(), 1, line.size(), f) == line.size() && std::fwrite("\r\n", 1, 2, f) == 2;
  }
  ok = std::fclose(f) == 0 && ok;
  std::error_code ec;
  if (ok) std::filesystem::rename(part, path, ec);
  if (!ok || ec) {
    std::filesystem::remove(part, ec);
    return false;
  }
  return true;
}

bool startInvoiceProgram(const std::string& path) { return startProgram(path); }
