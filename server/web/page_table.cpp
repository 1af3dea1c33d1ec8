#include "server/web/page_table.h"

#include <initializer_list>
#include <span>

#include "server/web/catalogue_pages.h"
#include "server/web/device_services.h"
#include "server/web/handheld_pages.h"
#include "server/web/minor_pages.h"
#include "server/web/product_cards.h"
#include "server/web/product_pages.h"
#include "server/web/product_work_pages.h"
#include "server/web/record_services.h"
#include "server/web/sales_pages.h"
#include "server/web/shop_pages.h"
#include "server/web/summary_pages.h"
#include "server/web/web_login.h"

std::vector<PageEntry> webPageTable() {
  std::vector<PageEntry> table;
  for (std::span<const PageEntry> group : {
           minorPages(),
           webLoginPages(),
           summaryPages(),
           salesPages(),
           // The shop and its catalogue for ordering devices and handhelds.
           shopPages(), cataloguePages(), handheldPages(), productCardPages(), productPages(),
           productWorkPages(),
           // Ordering devices, the shop floor and the QR scanner.
           deviceServicePages(),
           // Sales and purchase orders for handhelds, and goods in from a purchase order.
           recordServicePages(),
       }) {
    table.insert(table.end(), group.begin(), group.end());
  }
  return table;
}
