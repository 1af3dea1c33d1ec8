#pragma once
// Storing a held order ("TO") from any opener of an order screen, and
// removing the held orders it replaces. Held orders loaded into an order
// are removed only after the server took what replaces them, so a refused
// or lost request never loses them.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TO;
class WWWconnection;

namespace orders {

struct HeldOrderAnswer {
  bool stored = false;
  std::string number;   // the held order's number as shown ("T007") when stored
  std::string refusal;  // the server's text (or the lost link's) when not
};

// Sends the held order: UPDATE of the one held order loaded into the order
// when `loaded` holds exactly one (it keeps its number), else INSERT of a
// new one. `putLines` writes the line count and the line blocks. The
// customer's remark goes only with an INSERT whose header names a customer
// (the server reads it for no other). After an accepted INSERT the held
// orders in `loaded`, now merged into the new one, are removed and
// `loaded` is emptied.
HeldOrderAnswer storeHeldOrder(WWWconnection& con, const TO& header,
                               const std::function<void(WWWconnection&)>& putLines,
                               const std::string& customerRemark, std::vector<std::int32_t>& loaded);

// REMOVE "TO" of each, going on after a refusal. The number the server
// did not remove (a refusal, or no answer).
int removeHeldOrders(WWWconnection& con, const std::vector<std::int32_t>& ids);

}  // namespace orders
