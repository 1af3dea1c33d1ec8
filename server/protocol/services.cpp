/*
 * Supplies the do-nothing services used wherever a server has not provided its own.
 */
#include "server/protocol/services.h"

bool RequestJournal::writeRequestJournal(std::int32_t, const WWWconnection&) { return true; }

void LoginList::add(const LoginRow&) {}
bool LoginList::removeByThread(const std::string&) { return false; }
bool LoginList::removeById(const std::string&) { return false; }
bool LoginList::touch(const std::string&, const std::string&, const std::string&) { return false; }
std::vector<LoginRow> LoginList::rows() const { return {}; }
void LoginList::log(const std::string&) {}

bool ShopName::read(std::string&) { return false; }

ClientLinkServices defaultClientLinkServices() {
  // Static objects, so the returned pointers outlive the call and all callers share the same
  // instances; none of the three service classes holds state that sharing could mix up.
  static RequestJournal journal;
  static LoginList loginList;
  static ShopName shopName;
  static const ServerFiles files;
  return {&journal, &loginList, &shopName, &files};
}
