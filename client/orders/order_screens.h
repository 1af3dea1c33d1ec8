#pragma once
// The order screens of this room behind the shell's opening seam
// (client/orders/order_screen.h): the program registers them once at start.
#include <memory>

class OrderScreen;
class TSOForm;

namespace ui {
class TComponent;
}

// The sales order screen as the seat map opens it.
std::unique_ptr<OrderScreen> makeSalesOrderScreen(ui::TComponent* owner);
// The night-market screen (a till with useSOS).
std::unique_ptr<OrderScreen> makeNightMarketOrderScreen(ui::TComponent* owner);
// The alternate screen (a till with useSOL).
std::unique_ptr<OrderScreen> makeAlternateOrderScreen(ui::TComponent* owner);
// Registers every order screen of the room but the alternate one.
void registerOrderScreens();
// Registers the alternate screen for OrderScreenKind::alternate.
void registerAlternateOrderScreen();
