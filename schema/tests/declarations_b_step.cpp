// One step of a shop database through the record layouts: built once per
// older layout, it opens the file given, writes the carried records (601
// only, with "write") and checks the stored field lists and the records.
// Exit status 0 when everything holds; the problems go to the error stream.
//
//   schema_decl_b_step_60x <database file> write|check
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/ostix.h"
#include "schema/layout.h"
#include "schema/tests/declarations_b_support.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <database file> write|check\n", argv[0]);
    return 2;
  }
  const std::string file = argv[1];
  const bool writing = std::strcmp(argv[2], "write") == 0;

  decl_b::registerMissingReferencedTables();
  std::vector<std::string> problems = decl_b::checkFieldLists();
  {
    ostixDatabase db;
    db.directory = std::filesystem::path(file).parent_path().string();
    if (!db.open("declarations", file.c_str())) {
      std::fprintf(stderr, "layout %d: the database does not open\n", schemaLayout());
      return 1;
    }
    if (writing) {
      decl_b::writeCarriedRecords();
      db.commit();
    }
    for (const std::string& p : decl_b::checkCarriedRecords()) problems.push_back(p);
    db.commit();
    db.close();
  }
  for (const std::string& p : problems) std::fprintf(stderr, "layout %d: %s\n", schemaLayout(), p.c_str());
  return problems.empty() ? 0 : 1;
}
