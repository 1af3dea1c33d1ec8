#pragma once
// The alternate sales order screen behind the shell's opening seam
// (client/orders/order_screen.h), for terminals whose receipt settings
// choose it (useSOL).
#include <memory>

class OrderScreen;

namespace ui {
class TComponent;
}

std::unique_ptr<OrderScreen> makeAlternateOrderScreen(ui::TComponent* owner);
// Registers the screen for OrderScreenKind::alternate.
void registerAlternateOrderScreen();
