// Data patch levels 144 to 196: the default brand, seats and a floor plan,
// order flags and service charges, option and set-meal prices turned into
// markers, new rights, lines and tickets whose records are gone cleaned
// up, and the tables no longer used emptied.
#include <string_view>

#include "schema/advanced_category.h"
#include "schema/amounts.h"
#include "schema/branch.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/employee.h"
#include "schema/floor_plan.h"
#include "schema/goods_received.h"
#include "schema/held_order.h"
#include "schema/menu_option.h"
#include "schema/order_option.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/search_word.h"
#include "schema/set_meal.h"
#include "schema/system_option.h"
#include "schema/server/service_tables.h"
#include "server/admin/daily_job.h"
#include "server/admin/data_patch.h"
#include "server/admin/data_patch_support.h"
#include "server/admin/server_state.h"

using namespace data_patch;

namespace {

// Every record of Owner: the lines of `lines` that are gone, or whose
// `product` is gone, are deleted (those that still exist) and taken out of
// the array. Each entry is looked at once: after a removal the walk goes on
// with the entry that moved into its place.
template <class Owner, class Line, class Named>
void dropLinesOfGoneProducts(dbArray<dbReference<Line>> Owner::*lines, dbReference<Named> Line::*product) {
  // Both id lists are read once before the walk, so each test is a binary search in memory.
  const LiveRecords lineRecords = LiveRecords::of<Line>();
  const LiveRecords named = LiveRecords::of<Named>();
  dbCursor<Line> line(dbCursorForUpdate);
  changeEvery<Owner>([&](Owner& owner) {
    dbArray<dbReference<Line>>& array = owner.*lines;
    bool changed = false;
    for (std::size_t i = 0; i < array.length();) {
      const dbReference<Line> ref = array[i];
      if (lineRecords.contains(ref.getOid())) {
        // A line whose product reference is null is treated like one whose product is gone, since
        // object id 0 is never contained.
        if (named.contains((line.at(ref)->*product).getOid())) {
          ++i;
          continue;
        }
        // Removes the line on which line.at(ref) in the test above placed the cursor. An entry
        // whose line record is already gone skips this and only leaves the array.
        line.removeCurrent();
      }
      array.remove(i);
      changed = true;
    }
    // An owner is stored only when its array lost an entry.
    return changed;
  });
}

// Gives every product the new default brand, replacing whatever its brand field held. A database
// without products gets no brand record, and level 153 then returns early as well.
void level144(const DataPatchSettings&) {
  if (tableEmpty<Product>()) return;
  ProductBrand brand;
  brand.id = "10";
  brand.name = "預設";
  const dbReference<ProductBrand> standard = insertWithOwnOid(brand);
  setInEvery(&Product::brand, standard);
}

// Held orders lose the lines whose product is gone.
void level147(const DataPatchSettings&) { dropLinesOfGoneProducts(&TPO::items, &TPItem::product); }

// Creates one floor plan of 5 rows by 6 columns and its 30 desks on floor 0, named row by row from
// "1" to "30". Rows and columns count from 0, so row 2, column 3 is 6 * 2 + 3 + 1 = "16". Level
// 160 later writes its service charge into the first floor plan.
void level148(const DataPatchSettings&) {
  FloorPlan plan;
  plan.row = 5;
  plan.col = 6;
  insert(plan);
  for (std::int16_t r = 0; r < 5; ++r) {
    for (std::int16_t c = 0; c < 6; ++c) {
      // Held in a variable of its own so that the pointer from c_str() stays valid until the desk
      // has been inserted.
      const std::string name = std::to_string(6 * r + c + 1);
      Desk desk;
      desk.row = r;
      desk.col = c;
      desk.floor = 0;
      desk.name = name.c_str();
      insert(desk);
    }
  }
}

void level150(const DataPatchSettings&) { setInEvery(&Product::printBar, true); }

void level152(const DataPatchSettings&) { setInEvery(&ProductCategory::needPO, true); }

// Repairs products whose brand reference names no existing brand. After level 144 in the same
// start there is nothing left to change; the step matters for databases that were already past
// that level.
void level153(const DataPatchSettings&) {
  const LiveRecords brands = LiveRecords::of<ProductBrand>();
  if (brands.empty()) return;
  // The first in stored order; a product without a brand gets it too.
  const dbReference<ProductBrand> first(brands.first());
  changeEvery<Product>([&](Product& p) {
    if (brands.contains(p.brand.getOid())) return false;
    p.brand = first;
    return true;
  });
}

// Sets completed on every order by whether a desk ticket names it. With tickets for orders 7 and
// 9, order 8 becomes completed while 7 and 9 become open, whatever the flag said before.
void level154(const DataPatchSettings&) {
  // Orders still open at a table are the ones its tickets name.
  const LiveRecords orders = LiveRecords::of<SO>();
  std::vector<oid_t> open;
  dbCursor<DeskTicket> tickets;
  if (tickets.selectAll() != 0) {
    do {
      if (orders.contains(tickets.current()->so.getOid())) open.push_back(tickets.current()->so.getOid());
    } while (tickets.next() != nullptr);
  }
  // The binary search below needs the ids sorted. Two tickets for one order leave a duplicate,
  // which does not disturb the search.
  std::sort(open.begin(), open.end());
  changeEvery<SO>([&](SO& order, oid_t id) {
    const bool completed = !std::binary_search(open.begin(), open.end(), id);
    if (order.completed == completed) return false;
    order.completed = completed;
    return true;
  });
}

void level155(const DataPatchSettings&) { setInEvery(&ProductCategory::hidden, false); }

// Numbers the records 1, 2, 3 and so on in stored order, replacing any id they had.
void level157(const DataPatchSettings&) {
  std::int32_t next = 1;
  changeEvery<OutOrder>([&](OutOrder& o) {
    o.id = next++;
    return true;
  });
}

// A line without a fee takes its price as the fee; one that already has a fee keeps it.
void level158(const DataPatchSettings&) {
  changeEvery<SItem>([](SItem& line) {
    if (!amountsEqual(line.fee, 0)) return false;
    line.fee = line.price;
    return true;
  });
}

// Product and set-meal categories become available all day, from 00:00:00 to 23:59:59. One generic
// lambda serves both types because the two fields have the same names in each.
void level159(const DataPatchSettings& settings) {
  // These profiles keep the selling hours their menus were set up with.
  if (settings.presetProfile == "Crestfield" || settings.presetProfile == "QUBECAFE") return;
  const dbDateTime from = todayAt("00:00", dbDateTime::current());
  const dbDateTime till = todayAt("23:59", dbDateTime::current());
  auto allDay = [&](auto& category) {
    category.startTime = from;
    category.endTime = till;
    return true;
  };
  changeEvery<ProductCategory>(allDay);
  changeEvery<PackageCategory>(allDay);
}

// Copies the service charge settings from the system options to the first floor plan. Without an
// option record the function returns before the copy, so the plan keeps its own values instead of
// being overwritten with the zeros above.
void level160(const DataPatchSettings&) {
  bool hasServiceCharge = false;
  float serviceCharge = 0;
  std::int8_t ratio = 0;
  {
    dbCursor<SystemOption> options;
    // The block closes this reading cursor before changeFirst opens one for update; the values are
    // carried across in the local variables.
    if (options.selectAll() == 0) return;
    hasServiceCharge = options.current()->hasServiceCharge;
    serviceCharge = options.current()->serviceCharge;
    ratio = options.current()->ratio;
  }
  changeFirst<FloorPlan>([&](FloorPlan& plan) {
    plan.hasServiceCharge = hasServiceCharge;
    plan.serviceCharge = serviceCharge;
    plan.ratio = ratio;
  });
}

void level161(const DataPatchSettings&) {
  changeEvery<SO>([](SO& order) {
    if (order.startDate == order.transDate) return false;
    order.startDate = order.transDate;
    return true;
  });
}

// Here the owner and the named table are both Product: a product loses the deduction entries that
// point to products no longer there.
void level162(const DataPatchSettings&) { dropLinesOfGoneProducts(&Product::deduces, &ProductDeduce::product); }

// Deletes sales lines for good when their product is gone. Only the items array of the order
// changes; amounts stored in the order, such as receive1 from level 126, are not worked out again.
void level163(const DataPatchSettings&) { dropLinesOfGoneProducts(&SO::items, &SItem::product); }

// Every category is charged except the one whose name is exactly "外帶". Of the four that level 120
// creates, 101, 103 and 104 get true and 102 gets false.
void level164(const DataPatchSettings&) {
  changeEvery<SOCategory>([](SOCategory& c) {
    const bool charged = std::string_view(c.name) != "外帶";
    if (c.serviceCharge == charged) return false;
    c.serviceCharge = charged;
    return true;
  });
}

// A ticket takes the branch of its order. The order is checked among the live ids before the
// cursor is placed on it; a ticket whose order is gone keeps the branch it has.
void level165(const DataPatchSettings&) {
  const LiveRecords orders = LiveRecords::of<SO>();
  dbCursor<SO> order;
  changeEvery<DeskTicket>([&](DeskTicket& ticket) {
    if (!orders.contains(ticket.so.getOid())) return false;
    ticket.branch = order.at(ticket.so)->branch;
    return true;
  });
}

// Adds bits 11, 12 and 13 (2048 + 4096 + 8192 = 14336) for every employee, with no condition as in
// level 112. Bits already set stay set.
void level166(const DataPatchSettings&) { grantEvery(&Employee::updatePermission, bit(11) | bit(12) | bit(13)); }

void level167(const DataPatchSettings&) { grantEvery(&Employee::updatePermission, bit(15)); }

// The value lies above the largest signed 32-bit number, so the cast stores it as -2147483633 with
// the same bits. The cast also gives setInEvery a value of the field's type.
void level168(const DataPatchSettings&) {
  // The window system's button-face colour.
  setInEvery(&Product::productColor, static_cast<std::int32_t>(0x8000000Fu));
}

void level169(const DataPatchSettings&) {
  changeFirst<SystemOption>([](SystemOption& o) { o.useAdvanceSetting = true; });
}

// endTime is the closing time at which the daily order-number reset aims. Only the time of day is
// set here; "23:59" stands for 23:59:59.
void level170(const DataPatchSettings&) {
  changeFirst<SystemOption>([](SystemOption& o) {
    o.startTime.setTimeOfDay("00:00");
    o.endTime.setTimeOfDay("23:59");
  });
}

// Turns the marker negative, so that it can no longer be taken for a real price of 0.01. The
// comparison goes through amountsEqual because 0.01 has no exact binary form. An option already at
// -0.01 does not match and is left alone.
void level171(const DataPatchSettings&) {
  // 0.01 marks an option whose price the till asks for.
  changeEvery<ProductCategoryOption>([](ProductCategoryOption& o) {
    if (!amountsEqual(o.price, 0.01)) return false;
    o.price = -0.01f;
    return true;
  });
}

// Switches the journal on in two places: the stored setting and the flag of the running process.
void level172(const DataPatchSettings&) {
  changeFirst<ServerSetup>([](ServerSetup& s) { s.saveLog = true; });
  journalEnabled = true;
}

void level173(const DataPatchSettings&) { grantEvery(&Employee::deletePermission, bit(12)); }

// Sets the same field as level 104 once more, so a product taken off sale since then is put back
// on sale.
void level174(const DataPatchSettings&) { setInEvery(&Product::canSale, true); }

void level175(const DataPatchSettings&) { setInEvery(&ProductCategoryOption::show, true); }

// Gives runCashResetIfDue its first moment, today at 23:50:00. This is not moved to tomorrow: a
// start at 23:55 stores a moment that has already passed, and the reset is due at the next check
// if it is switched on.
void level176(const DataPatchSettings&) {
  changeFirst<ServerSetup>([](ServerSetup& s) { s.cashResetDate = todayAt("23:50", dbDateTime::current()); });
}

void level177(const DataPatchSettings&) {
  if (tableEmpty<MenuOption>()) insert(MenuOption());
}

void level178(const DataPatchSettings&) { setInEvery(&SOCategory::printBar, true); }

void level179(const DataPatchSettings&) {
  changeFirst<SystemOption>([](SystemOption& o) { o.needLoginOpenDrawer = true; });
}

// 127 is binary 1111111, the seven lowest bits set. The explicit type is needed to match the
// field.
void level180(const DataPatchSettings&) { setInEvery(&PackageCategory::week, std::int8_t{127}); }

// A price above 0 and below 0.99 changes its sign: 0.5 becomes -0.5, while 0 and 1 stay. A price
// already negative fails the first test, so it is never turned back.
void level181(const DataPatchSettings&) {
  // A price below 0.99 marks a line whose price the till asks for.
  auto marker = [](auto& line) {
    if (!(line.price > 0 && line.price < 0.99)) return false;
    line.price = -line.price;
    return true;
  };
  changeEvery<BranchInfo>(marker);
  changeEvery<PackageItem>(marker);
}

void level182(const DataPatchSettings&) { setInEvery(&Product::printReceipt, true); }

// Both limits are set together in one walk, where setInEvery would need one for each field. A
// brand with 1 and 1 already is not stored again.
void level183(const DataPatchSettings&) {
  changeEvery<ProductBrand>([](ProductBrand& b) {
    if (b.minQty == 1 && b.maxQty == 1) return false;
    b.minQty = 1;
    b.maxQty = 1;
    return true;
  });
}

void level184(const DataPatchSettings&) { setInEvery(&Product::stopped, false); }

void level185(const DataPatchSettings&) {
  changeFirst<SystemOption>([](SystemOption& o) { o.createCustomer = true; });
}

// This right, bit 18 (262144), goes into permission, not into updatePermission as in levels 166
// and 167.
void level188(const DataPatchSettings&) { grantEvery(&Employee::permission, bit(18)); }

void level189(const DataPatchSettings&) { removeEvery<SaleIn>(); }

// Empties both tables; the numbers given in level 157 disappear with the records.
void level190(const DataPatchSettings&) {
  removeEvery<OutOrder>();
  removeEvery<OutOrderItem>();
}

// Removes the deletion records whose order is gone or was never set. As in level 102, the ids are
// collected during the walk and the records removed afterwards.
void level191(const DataPatchSettings&) {
  const LiveRecords orders = LiveRecords::of<SO>();
  std::vector<oid_t> orphans;
  dbCursor<SOProductDel> deleted;
  if (deleted.selectAll() != 0) {
    do {
      if (!orders.contains(deleted.current()->so.getOid())) orphans.push_back(deleted.currentId());
    } while (deleted.next() != nullptr);
  }
  removeRecords<SOProductDel>(orphans);
}

// The new option takes over the value of noChangePrint, so the two start out equal.
void level192(const DataPatchSettings&) {
  changeFirst<SystemOption>([](SystemOption& o) { o.hidePrint = o.noChangePrint; });
}

// Orders without an employee are given the first one in stored order. With no employees at all
// nothing changes, and an order that names an employee keeps that reference.
void level193(const DataPatchSettings&) {
  dbReference<Employee> first;
  {
    dbCursor<Employee> employees;
    if (employees.selectAll() == 0) return;
    first = employees.currentRef();
  }
  dbCursor<SO> orders(dbCursorForUpdate);
  // The query visits only the orders that need the change instead of walking the whole table as
  // changeEvery does.
  if (orders.selectWhere("employee=null") == 0) return;
  do {
    orders.current()->employee = first;
    orders.update();
  } while (orders.next() != nullptr);
}

void level194(const DataPatchSettings&) { setInEvery(&Customer::blackList, false); }

// Makes no change of its own; running it brings the stored level up to 196, the value of
// highestDataPatchLevel.
void level196(const DataPatchSettings&) {}

// These steps run after the early ones, so every level here must be above 143 and in ascending
// order. A new step belongs at the end with a higher number, since databases already at 196 would
// skip a lower one, and highestDataPatchLevel has to rise with it.
constexpr DataPatchStep steps[] = {
    {144, level144}, {147, level147}, {148, level148}, {150, level150}, {152, level152}, {153, level153},
    {154, level154}, {155, level155}, {157, level157}, {158, level158}, {159, level159}, {160, level160},
    {161, level161}, {162, level162}, {163, level163}, {164, level164}, {165, level165}, {166, level166},
    {167, level167}, {168, level168}, {169, level169}, {170, level170}, {171, level171}, {172, level172},
    {173, level173}, {174, level174}, {175, level175}, {176, level176}, {177, level177}, {178, level178},
    {179, level179}, {180, level180}, {181, level181}, {182, level182}, {183, level183}, {184, level184},
    {185, level185}, {188, level188}, {189, level189}, {190, level190}, {191, level191}, {192, level192},
    {193, level193}, {194, level194}, {196, level196},
};

}  // namespace

// The span points into the table above, which lives as long as the program, so callers may keep
// it.
std::span<const DataPatchStep> laterDataPatchSteps() { return steps; }
