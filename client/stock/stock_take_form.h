#pragma once
// The stock take's count list: TStockTakeForm ("列表") keeps the counted
// barcodes in the terminal's own table StockTake, one row per scan or
// imported line (never merged). A scan "123" counts one piece, "123,6" six;
// "匯入" reads a spreadsheet (.xls: column A the barcode, B the count) or a
// text file of reader lines; "清除資料 F5" empties the list; "開始盤點 F4"
// hands it to the stock report's stock take.
//
// Reader lines (the device reader's data.txt and text imports): a barcode,
// optionally a comma and a count; a comma switches to the count (later
// commas are dropped, the characters after them join the count); CR ends a
// line, LF is ignored, a last line without CR counts; a line without a
// barcode is skipped; no count means 1. A file is checked whole before any
// line is used: a count that is no whole number within int32 names its
// line and nothing of the file is used.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/actions.h"
#include "ui/dialogs.h"
#include "ui/forms.h"
#include "ui/grids.h"
#include "ui/stdctrls.h"

struct CountLine {
  std::string barcode;
  std::int32_t count = 1;
};

// The largest reader or text file read (bytes); a larger one is refused.
constexpr std::size_t maxCountFileBytes = 16u << 20;

// A count text: trimmed, empty means 1; false for anything but a whole
// number within int32.
bool parseCount(const std::string& text, std::int32_t& count);
// The lines of a reader file; false with the message for the first bad
// line (nothing in `lines` then).
bool parseCountLines(std::string_view bytes, std::vector<CountLine>& lines, std::string& error);
// Reads a reader or text file whole (at most maxCountFileBytes); false with
// the message when it cannot be read or holds a bad line.
bool readCountFile(const std::string& path, std::vector<CountLine>& lines, std::string& error);

// The stored count list, in table order.
std::vector<CountLine> storedCounts();

class TStockTakeForm : public ui::TForm {
  UI_CLASS(TStockTakeForm, ui::TForm)
  explicit TStockTakeForm(ui::TComponent* owner);
  ~TStockTakeForm() override;

  ui::TPanel topPanel{this, "topPanel"};
  ui::TPanel buttonPanel{this, "buttonPanel"};
  ui::TLabel barcodeLabel{this, "barcodeLabel"}, quantityLabel{this, "quantityLabel"},
      quantityCLabel{this, "quantityCLabel"};
  ui::TEdit barcode{this, "barcode"};
  // "共讀入數量:" the stored list's total; "現讀入數量:" pieces added while open.
  ui::TLabel quantity{this, "quantity"};
  ui::TLabel quantityC{this, "quantityC"};
  ui::TStringGrid grid{this, "grid"};
  ui::TButton selectButton{this, "selectButton"};
  ui::TButton XiButton1{this, "XiButton1"};
  ui::TButton printButton{this, "printButton"};
  ui::TButton closeButton{this, "closeButton"};
  ui::TButton ImportButton{this, "ImportButton"};
  ui::TOpenDialog OpenDialog1{this, "OpenDialog1"};
  ui::TActionList ActionList1{this, "ActionList1"};
  ui::TAction selectAction{this, "selectAction", &ActionList1};
  ui::TAction clearAction{this, "clearAction", &ActionList1};
  ui::TAction printAction{this, "printAction", &ActionList1};
  ui::TAction closeAction{this, "closeAction", &ActionList1};

  void barcodeKeyPress(ui::TObject* sender, char& key);
  void selectActionExecute(ui::TObject* sender);
  void clearActionExecute(ui::TObject* sender);
  void printActionExecute(ui::TObject* sender);
  void closeActionExecute(ui::TObject* sender);
  void ImportButtonClick(ui::TObject* sender);
  void gridDrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TGridDrawState state);
  void FormShow(ui::TObject* sender);

 private:
  // Stores the lines (committed once) and shows them.
  void store(const std::vector<CountLine>& lines);
  void addPieces(std::int64_t pieces);
  std::int64_t total_ = 0;
  std::int64_t added_ = 0;
};
