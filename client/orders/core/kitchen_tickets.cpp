// The kitchen and bar ticket pass of an order (see kitchen_tickets.h).
#include "client/orders/core/kitchen_tickets.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "client/orders/core/link_exchange.h"
#include "client/orders/core/order.h"
#include "schema/product.h"
#include "schema/system_option.h"
#include "schema/terminal_setup.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"

namespace orders {

// Turns an order's marked lines into kitchen tickets, bar tickets or stickers, and tickets for
// removed lines. printKitchenTickets builds one TicketPass for the call; its constructor gathers
// the header and totals, then the steps run in the order the face calls for. The steps share the
// printer list and a working copy of the rows, which kitchen() and bar() each refill. Every row to
// be printed is looked up by product on the server to learn its printers, and the free functions
// name, add up, sort and pace what goes to the forms.
TicketSettings TicketSettings::from(const ReceiptSetting* terminal, const SystemOption& options) {
  TicketSettings s;
  if (terminal != nullptr) {
    s.onePrint = terminal->onePrint;
    s.oneNoPrint = terminal->oneNoPrint;
    s.packagePrint = terminal->packagePrint;
    s.useHypen = terminal->useHypen;
    s.accuPrint = terminal->accuPrint;
    s.deletePrint = terminal->deletePrint;
    s.sleepSecond = terminal->sleepSecond;
    s.sleepCount = terminal->sleepCount;
    s.barType = terminal->barType;
  }
  // These come from the shop's options, with or without a terminal record.
  s.resetInvoice = options.resetInvoice;
  s.packagePop = options.packagePop;
  s.packageSort = options.packageSort;
  return s;
}

// Sends the record name and the object id, then reads the answer in its wire order: status,
// product record, printer names. The reads must keep that order, as each takes the next value from
// the same message. Callers cannot tell an unknown product from a broken link, since both give
// nullopt.
std::optional<TicketProduct> ticketProduct(WWWconnection& con, std::int32_t product) {
  putString(con, "Product");
  putValue<std::int32_t>(con, product);
  try {
    // The status is read only after a successful exchange; the short circuit keeps a failed one
    // from being read as an answer.
    if (!exchange(con, SELECT) || getValue<std::int32_t>(con) != STATUS_DONE) return std::nullopt;
    Product p;
    readRecord(p, con);
    TicketProduct out;
    out.id = p.id;
    out.name = p.name;
    out.uniName = wideTextOf(p.uniName);
    out.category = static_cast<std::int32_t>(p.category.getOid());
    out.barPrinter = p.printer;
    // The kitchen printers follow the record, up to an empty name.
    for (;;) {
      std::string name = getString(con);
      if (name.empty()) break;
      out.kitchenPrinters.push_back(std::move(name));
    }
    return out;
  } catch (const LinkError&) {
    return std::nullopt;
  }
}

void markAllLines(Order& order, bool bar, char mark) {
  // The conditional yields a reference to the chosen mark, so the assignment changes the line
  // itself. Lines without a product are marked too.
  for (OrderLine& l : order.lines) (bar ? l.stickerMark : l.ticketMark) = mark;
}

bool anyLineMarked(const Order& order) {
  for (const OrderLine& l : order.lines)
    if (l.product != 0 && (l.ticketMark == 'Y' || l.stickerMark == 'Y')) return true;
  return false;
}

std::string quantityName(const std::string& name, std::int32_t quantity, bool bareOne) {
  // With quantity 1, "Tea" stays "Tea" under bareOne and becomes "TeaX1" otherwise; quantity 2
  // gives "TeaX2" either way.
  if (bareOne && quantity == 1) return name;
  return name + "X" + std::to_string(quantity);
}

std::u16string quantityName(const std::u16string& name, std::int32_t quantity, bool bareOne) {
  if (bareOne && quantity == 1) return name;
  std::u16string out = name + u"X";
  // to_string gives plain ASCII characters, so each one widens to a single UTF-16 unit without
  // conversion.
  for (char c : std::to_string(quantity)) out.push_back(static_cast<char16_t>(c));
  return out;
}

// Rows come out in the order of their first appearance, as copies, so the order's own lines keep
// their quantities.
std::vector<OrderLine> addUpEqualLines(const std::vector<OrderLine>& lines, bool bar, int decimals) {
  std::vector<OrderLine> rows;
  for (const OrderLine& l : lines) {
    if (l.product == 0 || (bar ? l.stickerMark : l.ticketMark) != 'Y') continue;
    // Equal as the cashier sees them: the unit price as shown.
    const std::string price = formatMoney(l.price, false, decimals);
    // Prices are compared as formatted text, so two that differ below the shown decimals still
    // merge. The set-meal group is not compared: equal products from different groups become one
    // row.
    auto same = std::find_if(rows.begin(), rows.end(), [&](const OrderLine& r) {
      return r.product == l.product && r.optionNames == l.optionNames && formatMoney(r.price, false, decimals) == price;
    });
    if (same == rows.end()) {
      rows.push_back(l);
    } else {
      // Quantity and amount are summed, while the unit price, group and other fields stay those of
      // the first line. Two pieces for 20 and three for 30 give one row of 5 for 50.
      same->quantity += l.quantity;
      same->amount += l.amount;
    }
  }
  return rows;
}

void sortTicketLines(std::vector<TicketLine>& lines, bool packagePrint) {
  // The packagePrint branch reads lines.front(), which needs at least one line.
  if (lines.empty()) return;
  if (packagePrint) {
    // One group per ticket: its number stays on top.
    const std::string number = lines.front().cells[0];
    std::stable_sort(lines.begin(), lines.end(),
                     [](const TicketLine& a, const TicketLine& b) { return a.cells[9] < b.cells[9]; });
    // The numbers moved along with their lines in the sort, so they are written again: the saved
    // number goes to whichever line is now first.
    for (std::size_t i = 0; i < lines.size(); ++i) lines[i].cells[0] = i == 0 ? number : "-";
    return;
  }
  // By group, then by product id, as texts compared byte by byte.
  std::stable_sort(lines.begin(), lines.end(), [](const TicketLine& a, const TicketLine& b) {
    // Groups are compared as text, so group "10" comes before group "2".
    if (a.cells[7] != b.cells[7]) return a.cells[7] < b.cells[7];
    return a.cells[9] < b.cells[9];
  });
  int number = 0;
  std::string group;
  for (TicketLine& l : lines) {
    // number == 0 makes the first line start a number whatever its group. Lines of group "0"
    // belong to no set and are each numbered: groups 0, 0, 1, 1, 2 read 1, 2, 3, -, 4.
    if (number == 0 || l.cells[7] == "0" || l.cells[7] != group) {
      l.cells[0] = std::to_string(++number);
      group = l.cells[7];
    } else {
      l.cells[0] = "-";
    }
  }
}

void sortTicketLinesByProduct(std::vector<TicketLine>& lines) {
  std::stable_sort(lines.begin(), lines.end(),
                   [](const TicketLine& a, const TicketLine& b) { return a.cells[9] < b.cells[9]; });
}

BurstPause::BurstPause(int count, double seconds)
    : count_(count), left_(seconds > 0 ? count : 0), seconds_(seconds) {}

std::int64_t BurstPause::next() {
  // A count or a pause of zero or less leaves left_ at or below zero from the start, which keeps
  // the pause off for good.
  if (left_ <= 0) return 0;
  if (--left_ > 0) return 0;
  left_ = count_;
  return static_cast<std::int64_t>(std::llround(seconds_ * 1000));
}

namespace {

// The ticket pass of one call.
class TicketPass {
 public:
  // The core, settings and output are held by reference and must outlive the pass.
  TicketPass(OrderCore& core, const ReceiptScreen& screen, const TicketSettings& s, TicketOutput& out,
             std::function<void()> notFound)
      : core_(core), o_(core.order), s_(s), out_(out), notFound_(std::move(notFound)),
        d_(core.settings().decimals), face_(core.settings().face) {
    // Counted over the order's own lines, before any adding up. The highest group number takes in
    // every line, even those without a product or a mark.
    for (const OrderLine& l : o_.lines) {
      if (l.product != 0 && l.stickerMark == 'Y') barQuantity_ += l.quantity;
      lastPackageNo_ = std::max(lastPackageNo_, l.package);
    }
    header_.invoiceNo = invoiceNumberShown(o_.id, s_.resetInvoice);
    header_.invoiceNo3 = callNumberShown(o_.tid, o_.id);
    header_.seatNo = o_.seatNo;
    header_.remark = o_.remark;
    header_.personCount = std::to_string(o_.personCount);
    header_.employee = o_.employeeName;
    header_.soCategory = screen.soCategoryName;
    header_.soCategoryOid = o_.soCategory;
    header_.itemTotal = std::to_string(o_.lines.size());
    header_.totalQuantity = std::to_string(o_.totalQuantity);
    header_.packageTotal = std::to_string(lastPackageNo_);
    // Writes back to the order: its lastPackageNo becomes the highest group number found, 0 when
    // no line is in a group.
    core_.order.lastPackageNo = lastPackageNo_;
  }

  void kitchen();
  void bar();
  void removals();

 private:
  std::string money(Money m) const { return formatMoney(m, false, d_); }
  TicketLine lineOf(const OrderLine& row, const TicketProduct& p, bool bareOne) const;
  std::optional<TicketProduct> lookUp(std::int32_t product) { return ticketProduct(core_.link(), product); }
  bool installed(const std::string& printer) {
    return std::find(printers_.begin(), printers_.end(), printer) != printers_.end();
  }

  OrderCore& core_;
  Order& o_;
  const TicketSettings& s_;
  TicketOutput& out_;
  std::function<void()> notFound_;
  int d_;
  const FaceRules& face_;
  // Units, not lines, marked for the bar; bar() prints it as the item total unless tickets go by
  // grid row.
  std::int64_t barQuantity_ = 0;
  std::int32_t lastPackageNo_ = 0;
  TicketHeader header_;
  // Filled by whichever step runs first; bar() and removals() fetch the list themselves while it
  // is still empty.
  std::vector<std::string> printers_;
  // Copies of the order's lines, added up or as they stand. kitchen() and bar() each replace it,
  // since they select by different marks.
  std::vector<OrderLine> work_;
};

// Leaves cells[0] empty: numbering depends on the ticket, so each caller fills it in.
TicketLine TicketPass::lineOf(const OrderLine& row, const TicketProduct& p, bool bareOne) const {
  TicketLine t;
  t.cells[1] = quantityName(row.name, row.quantity, bareOne);
  t.cells[2] = row.optionNames;
  t.cells[3] = out_.categoryName(p.category);
  t.cells[4] = money(row.price);
  // Either cell 5 or wideName is filled, never both, so an empty wideName means the plain text
  // applies.
  if (p.uniName.empty()) t.cells[5] = quantityName(p.name, row.quantity, bareOne);
  else t.wideName = quantityName(p.uniName, row.quantity, bareOne);
  t.cells[7] = std::to_string(row.package);
  t.cells[8] = row.optionIds;
  t.cells[9] = p.id;
  return t;
}

void TicketPass::kitchen() {
  printers_ = out_.printers();
  std::unique_ptr<KitchenTicketForm> form = out_.kitchenForm(header_, false);
  work_ = s_.accuPrint ? addUpEqualLines(o_.lines, false, d_) : o_.lines;
  // packagePop switches the sorting off even when packageSort is on.
  const bool sorting = s_.packageSort && !s_.packagePop;
  std::int32_t group = o_.lines.empty() ? 0 : o_.lines.front().package;
  // The start of a group is the whole pass's: after a printer's last
  // line, the next printer's first line of that same group reads "-".
  bool newGroup = true;
  std::vector<TicketLine> ticket;
  auto print = [&](const std::string& printer) {
    // Sorting happens just before printing, once the ticket is complete. The face decides whether
    // lines are numbered again or keep the numbers given while collecting.
    if (sorting && face_.ticketRenumberSorted) sortTicketLines(ticket, s_.packagePrint);
    else if (sorting) sortTicketLinesByProduct(ticket);
    form->print(printer, std::to_string(group), ticket);
    ticket.clear();
  };
  // Printers are the outer loop, so a row is looked up again for each printer, and a missing
  // product is reported once per printer.
  for (const std::string& printer : printers_) {
    ticket.clear();
    int number = 0;  // the numbers run per printer
    for (std::size_t i = 0; i < work_.size(); ++i) {
      const OrderLine& row = work_[i];
      if (row.product == 0 || row.ticketMark != 'Y') continue;
      const std::optional<TicketProduct> p = lookUp(row.product);
      if (!p) {
        notFound_();
        continue;
      }
      for (const std::string& name : p->kitchenPrinters) {
        if (name != printer) continue;
        // A ticket takes the group of its first line, which is passed to the form when it prints.
        if (ticket.empty()) group = row.package;
        TicketLine line = lineOf(row, *p, s_.oneNoPrint && face_.ticketBareOne);
        if (face_.ticketsByGridRow) {
          line.cells[0] = std::to_string(i + 1);  // the line's grid row
        } else if (newGroup || (!s_.packagePrint && !s_.useHypen) || row.package == 0 || row.package != group) {
          // A new number is due at the start of a group, for a line in no set, when the group
          // changes, or on every line if neither packagePrint nor useHypen is on. With useHypen,
          // groups 1, 1, 0, 2 on one ticket read 1, -, 2, 3.
          line.cells[0] = std::to_string(++number);
          newGroup = false;
          group = row.package;
        } else {
          line.cells[0] = "-";
        }
        ticket.push_back(std::move(line));
        if (s_.onePrint) {
          // A ticket of one line skips the sort. Clearing it afterwards leaves nothing for the
          // group split or the final print below.
          form->print(printer, std::to_string(group), ticket);
          ticket.clear();
        }
      }
      // A set-meal group of its own ticket ends where the next row's group
      // differs.
      if (!s_.onePrint && !ticket.empty() && s_.packagePrint && i + 1 < work_.size() &&
          work_[i + 1].package != group) {
        // The next row's group ends the ticket, even if that row is unmarked or meant for another
        // printer. Print before moving group on, because the print helper passes the current group
        // to the form.
        print(printer);
        group = work_[i + 1].package;
        newGroup = true;
      }
    }
    // Prints what is left after the last row, where no following row can end the ticket.
    if (!ticket.empty()) print(printer);
  }
}

void TicketPass::bar() {
  work_ = s_.accuPrint ? addUpEqualLines(o_.lines, true, d_) : o_.lines;
  if (printers_.empty()) printers_ = out_.printers();
  const bool sticker = s_.barType != 0;
  BurstPause burst(s_.sleepCount, s_.sleepSecond);
  int counter = 0;
  // By grid row: every label names its quantity and counts the order's rows.
  const bool byRow = face_.ticketsByGridRow;
  const bool withQuantity = byRow || (s_.accuPrint && !sticker);
  for (std::size_t i = 0; i < work_.size(); ++i) {
    const OrderLine& row = work_[i];
    if (row.product == 0 || row.stickerMark != 'Y') continue;
    BarLine b;
    b.invoiceNo = header_.invoiceNo;
    b.invoiceNo3 = header_.invoiceNo3;
    b.seatNo = header_.seatNo;
    b.remark = header_.remark;
    // By grid row this is the number of the order's lines; otherwise it is the units marked for
    // the bar.
    b.itemTotal = byRow ? header_.itemTotal : std::to_string(barQuantity_);
    b.soCategory = header_.soCategory;
    b.soCategoryOid = header_.soCategoryOid;
    b.productName = withQuantity ? quantityName(row.name, row.quantity, false) : row.name;
    b.price = money(row.price);
    b.amount = money(row.amount);
    b.option = row.optionNames;
    b.optionIds = row.optionIds;
    b.package = std::to_string(row.package);
    b.packageTotal = header_.packageTotal;
    // A bar line whose product cannot be read prints nothing, silently.
    const std::optional<TicketProduct> p = lookUp(row.product);
    if (!p) continue;
    // The wide name, or the product's name where it has none.
    if (p->uniName.empty() && byRow) b.productUniNameText = b.productName;
    else if (p->uniName.empty()) b.productUniNameText = s_.accuPrint ? quantityName(p->name, row.quantity, false) : p->name;
    else b.productUniName = withQuantity ? quantityName(p->uniName, row.quantity, false) : p->uniName;
    b.productCategory = out_.categoryName(p->category);
    // A bar printer that is not in the terminal's list drops the line without a message.
    if (!installed(p->barPrinter)) continue;
    std::unique_ptr<BarTicketForm> form = out_.barForm(b, sticker);
    // With added-up rows a bar ticket is printed once per row, its quantity written in the name.
    // Stickers still go out one per unit below.
    if (!sticker && s_.accuPrint) {
      form->print(p->barPrinter, std::to_string(++counter));
      continue;
    }
    // A quantity of zero or less prints nothing.
    for (std::int32_t unit = 0; unit < row.quantity; ++unit) {
      if (byRow) {
        // Row 3 of three: 3, 3.1, 3.2.
        const std::string item = std::to_string(i + 1);
        form->print(p->barPrinter, unit == 0 ? item : item + "." + std::to_string(unit));
        continue;
      }
      // Reached only when not printing by grid row, so those labels go out without pauses. The
      // wait comes before the ticket it belongs to.
      if (const std::int64_t wait = burst.next(); wait > 0) out_.pause(wait);
      // The counter runs on across rows: quantities 2 and 1 are numbered 1, 2, 3.
      form->print(p->barPrinter, std::to_string(++counter));
    }
  }
}

void TicketPass::removals() {
  if (s_.deletePrint <= 0 || o_.removedLines.empty() || !out_.removalTemplateExists()) return;
  if (printers_.empty()) printers_ = out_.printers();
  // The removal ticket carries no totals.
  TicketHeader h = header_;
  h.totalQuantity.clear();
  h.packageTotal.clear();
  std::unique_ptr<KitchenTicketForm> form = out_.kitchenForm(h, true);
  // Value 3 sets both flags, so a removed line can go to its kitchen printers and its bar printer
  // in the same run.
  const bool toKitchen = s_.deletePrint == 1 || s_.deletePrint == 3;
  const bool toBar = s_.deletePrint == 2 || s_.deletePrint == 3;
  for (const std::string& printer : printers_) {
    for (std::size_t i = 0; i < o_.removedLines.size(); ++i) {
      const OrderLine& row = o_.removedLines[i];
      const std::optional<TicketProduct> p = lookUp(row.product);
      if (!p) {
        notFound_();
        continue;
      }
      // One removal ticket per kitchen printer name of the product: on that
      // kitchen's printer, or on the bar printer (once for each name). A
      // product without kitchen printers was never announced: nothing to
      // take back.
      for (const std::string& name : p->kitchenPrinters) {
        // Both tests are made per name, so a printer that is both the named kitchen printer and
        // the bar printer gets one ticket for that name, not two.
        const bool kitchenTicket = toKitchen && printer == name;
        const bool barTicket = toBar && printer == p->barPrinter;
        if (!kitchenTicket && !barTicket) continue;
        TicketLine line = lineOf(row, *p, false);
        // Each ticket holds a single line, numbered by its place among the removed lines; the
        // third removal reads 3 on every printer.
        line.cells[0] = std::to_string(i + 1);
        form->print(printer, line.cells[7], {line});
      }
    }
  }
}

}  // namespace

void OrderCore::printKitchenTickets(const ReceiptScreen& screen, const TicketSettings& settings, TicketOutput& out) {
  if (settings_.face.ticketsByGridRow) {
    // Labels first, then the kitchen; a product not found is left out silently.
    TicketPass pass(*this, screen, settings, out, [] {});
    // bar() loads the printer list itself here, as kitchen() has not run yet. This branch prints
    // no removal tickets.
    pass.bar();
    pass.kitchen();
    return;
  }
  TicketPass pass(*this, screen, settings, out, [this] {
    // Called for each failed lookup in kitchen() and removals(), so one missing product can bring
    // up the message several times.
    prompts_.showMessage(tr("NoProductForPrint", "列印廚房單時找不到貨品."));
  });
  pass.kitchen();
  pass.bar();
  pass.removals();
}

}  // namespace orders
