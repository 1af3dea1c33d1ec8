#pragma once
// Item entry, tender and line editing as the order faces show them: the
// core does the work (enterCode, enterTender, setLineQuantity, ...); these
// routines take what it did back onto a face's controls. Both TSOForm and
// TSOLForm call them (instantiated for the two in face_entry.cpp), so the
// screens differ only where their FaceRules say.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/orders/core/item_entry.h"
#include "client/orders/core/order.h"

class TLForm;
class WWWconnection;
struct PickedProduct;

namespace ui {
class TEdit;
class TImage;
class TObject;
class TStringGrid;
}  // namespace ui

class TSalesScreen;

namespace orders {

// Enter in the face's barcode box: the core's item entry at the current
// line (`fromPanel`: the product buttons' pending quantity and price
// apply), then its result on the face (showEntryResult).
void enterBarcode(TSalesScreen& face, bool fromPanel);
// What one Enter in the barcode box did, on the face: the payment page,
// the new line's options, stock and photo, a held order's remark colour and
// pages, the customer lookup, a price code's boxes; the box emptied (a held
// order refused keeps its code).
void showEntryResult(TSalesScreen& face, const EntryResult& result);
// Enter in a tender box (`sender`): the core's tender, then the focus, the
// page and the next box.
void enterTenderBox(TSalesScreen& face, ui::TObject* sender);
// A tap on a line's cell that edits it: the kitchen and sticker marks
// (columns 13 and 14 wider than 10 pixels, unless noChangePrint), the
// quantity pad (column 3) and the price pad (columns 4 and 5) under the
// employee's rights. False when the column does none of these.
bool editLineCell(TSalesScreen& face, int col, int row);
// A key of the on-screen keypad into a line's cell: the quantity (a whole
// number) or the price goes into the order at once, through the same
// checks as the pads; false when the line refuses it and keeps what it had.
bool keyIntoLineCell(TSalesScreen& face, int col, int row, const std::string& typed);
// The lines and figures again after a line changed, the tender back at
// the amount payable.
void showEditedLine(TSalesScreen& face);
// A tap on the line grid's cell (col, row): the option grid over the
// option columns, the tapped line current (the grid never moves its
// selection itself: `canSelect` false), its options, then the edits of
// editLineCell. False when the tap still waits for the face's own action
// on that line (the header row, a row past the lines, or a column that
// edits nothing).
bool tapLineCell(TSalesScreen& face, int col, int row, bool& canSelect);
// A tap on an option button: the first clears the line's options, any
// other is added; the line's options offered again.
void chooseOptionCell(TSalesScreen& face);
// Removes the face's current line (a set's head: its set) through the core,
// then shows the lines, the removed lines (dgrid) and the figures.
void removeCurrentLine(TSalesScreen& face);
// A product chosen in the picker, entered at the face's current line (by
// its barcode, or filled from the picker's row when it has none).
void enterPickedProduct(TSalesScreen& face, const PickedProduct& picked);
// Ctrl+A on a till that sells by touch (SystemOption.soTouch): the touch
// chooser over the session's picker; on OK its selected product entered at
// the current line (enterPickedProduct). False without soTouch, so the face
// goes on with its own Ctrl+A.
bool insertByTouch(TSalesScreen& face);

// The customer of the number (and name part) in the face's customer boxes:
// taken at once when exactly one matches, else chosen in the customer list;
// the order's customer, its boxes and figures. Nothing chosen: the number
// box keeps the focus.
void findCustomerFor(TSalesScreen& face);
// The tender box a control stands for (a box or its label), and back.
TenderBox tenderBoxIn(TSalesScreen& face, const ui::TObject* control);
ui::TEdit& tenderEditIn(TSalesScreen& face, TenderBox box);
// The lines removed after printing, in the face's hidden removed-lines grid.
void showRemovedLines(TSalesScreen& face);

// A product picker's row as item entry takes it.
PickedProduct pickedOf(const ::PickedProduct& row);
// The session's product picker at a branch: a code searches the barcodes, a
// text the names (one product found is taken at once), neither shows the
// picker as the cashier left it. None when cancelled.
std::optional<PickedProduct> pickProductAt(std::int32_t branch, const std::string& code, const std::string& name);
// The product selected in the session's picker (after a chooser that works
// on it closed with OK); none without a selected product row.
std::optional<PickedProduct> pickerSelection();
// The list titled "請選擇" of a product's own option prices: the chosen
// index, -1 when cancelled.
int chooseOptionPriceIn(TLForm& owner, const std::vector<OptionPrice>& prices, int decimals);
// The photo of the line in `row` (SystemOption.showPhoto): cleared when the
// product has none or it cannot be read.
void showLinePhoto(WWWconnection* link, const ui::TStringGrid& grid, int row, ui::TImage& photo);

}  // namespace orders
