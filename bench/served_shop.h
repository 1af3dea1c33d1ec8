#pragma once
// What the client benches on a zorvanta-gen shop share: the server built
// beside the bench, the shop folder served for the run (its name is the
// port; its "server.ini" listens on 127.0.0.1), a till logged in, and the
// branches as the shell lists them.
//
//   BenchArguments args(argc, argv, {"--days"});    // FOLDER [--rounds N] [--password T] [--server P]
//   auto server = serveShop(args, "x-bench-errors.txt");
//   auto till = logIn(args, "ADMIN");                 // null: refused
//   std::vector<std::string> names = readBranches(till);   // branchOids filled
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "apps/tests/server_process.h"
#include "client/session/session.h"
#include "testing/shop_server.h"

namespace bench_shop {

struct BenchArguments {
  std::string folder;
  std::string program;  // the ZorvantaServer beside the bench unless --server names one
  std::string password;
  int port = 0;
  // The numbers given ("--rounds" and the bench's own), by option.
  std::map<std::string, int> numbers;

  // False (after the usage) without a folder.
  bool read(int argc, char** argv, const char* usage) {
    if (argc < 2) {
      std::fprintf(stderr, "usage: %s\n", usage);
      return false;
    }
    folder = argv[1];
    port = std::atoi(std::filesystem::path(folder).filename().c_str());
    program =
        std::filesystem::absolute(std::filesystem::path(argv[0]).parent_path() / "../apps/ZorvantaServer").string();
    for (int i = 2; i + 1 < argc; i += 2) {
      if (std::strcmp(argv[i], "--password") == 0) password = argv[i + 1];
      else if (std::strcmp(argv[i], "--server") == 0) program = argv[i + 1];
      else numbers[argv[i]] = std::atoi(argv[i + 1]);
    }
    return true;
  }
  int number(const char* option, int otherwise, int least = 1) const {
    const auto it = numbers.find(option);
    return it == numbers.end() ? otherwise : std::max(least, it->second);
  }
};

// The server on the folder; null (after saying why) when it does not listen.
inline std::unique_ptr<apps_test::ServerProcess> serveShop(const BenchArguments& args, const char* errorsFile) {
  auto process = std::make_unique<apps_test::ServerProcess>(args.program, args.folder, args.folder + "/" + errorsFile);
  if (!process->started() || !process->waitForLine("listening on 127.0.0.1:" + std::to_string(args.port))) {
    std::fprintf(stderr, "the server did not start:\n%s%s\n", process->output().c_str(), process->errors().c_str());
    return nullptr;
  }
  return process;
}

// A connection logged in as `id`; null (after saying so) when refused.
inline std::unique_ptr<testing_support::ShopTill> logIn(const BenchArguments& args, const std::string& id) {
  auto till = std::make_unique<testing_support::ShopTill>(args.port, id, args.password);
  if (till->employee() > 0) return till;
  std::fprintf(stderr, "the login of %s was refused\n", id.c_str());
  return nullptr;
}

// The branches ("Branch" list): their object ids into the session's
// branchOids, their names answered.
inline std::vector<std::string> readBranches(testing_support::ShopTill& till) {
  WWWconnection& con = till.connection();
  const std::int32_t branches = till.request(LISTRECORD, [](WWWconnection& c) { putString(c, "Branch"); });
  std::vector<std::string> names;
  for (std::int32_t i = 0; i < branches; ++i) {
    branchOids.push_back(getValue<std::int32_t>(con));
    getString(con);
    names.emplace_back(getString(con));
    getString(con);
  }
  return names;
}

}  // namespace bench_shop
