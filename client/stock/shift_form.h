#pragma once
// The stock transfer note ("調貨單"): date, number, employee, the source
// ("由分店:") and destination ("調至分店:") branches and the lines, each with
// the destination's price, the source's stock and the cost. Lines come from
// scans ("BS" for the source; one product adds 1 to its line, a new line
// takes the destination's price and the source's stock from
// "ProductShift"), a held order's barcode ("TO_B"), the picker, the
// server's replenishment proposal ("自動補貨", "ShiftAuto") and a sheet of
// barcodes and counts ("Excel匯入"). The destination is fixed from the
// first line entered until the form shows again. The form stores nothing:
// the transfer list sends what it holds.
//
// Two modes, chosen by the opener through the save button: edit (a new
// note, a quick transfer) and read-only (a stored note, printed from here).
#include <cstdint>
#include <string>
#include <vector>

#include "client/stock/line_document_form.h"

struct Shift;
struct ProductLookup;

class TShiftForm : public TLineDocumentForm {
  UI_CLASS(TShiftForm, TLineDocumentForm)
  // `list` null: the session's product list.
  explicit TShiftForm(ui::TComponent* owner, TProductListForm* list = nullptr);

  ui::TLabel transDateLabel{this, "transDateLabel"}, idLabel{this, "idLabel"}, employeeLabel{this, "employeeLabel"},
      fromLabel{this, "fromLabel"}, toLabel{this, "toLabel"};
  ui::TDateTimePicker transDate{this, "transDate"};
  ui::TEdit id{this, "id"}, employee{this, "employee"};
  // Position i of both is branchIds[i] (filled by the opener).
  ui::TComboBox from{this, "from"}, to{this, "to"};
  ui::TButton autoFillButton{this, "autoFillButton"}, ImportButton{this, "ImportButton"};

  std::vector<std::int32_t> branchIds;
  // The cost column is shown (the employee's productCost right).
  bool showCost = true;

  // The branch of a combo's choice (0: none).
  std::int32_t sourceBranch() const;
  std::int32_t destinationBranch() const;

  // The date and number into a Shift (branches, employee and lines are the
  // list's).
  void formToRecord(Shift& r) const;
  void recordToForm(const Shift& r);
  // The stored note's lines ("ShItem").
  void loadLines(std::int32_t noteOid);
  // The total of the lines: false (after saying which line) at the first
  // whose quantity, as it travels (a whole number, truncated), is not
  // above 0.
  bool sumLines();
  // Each line's int32 count, then product and quantity, as INSERT "Shift"
  // takes them.
  void putTransferLines(WWWconnection& con) const;
  // The quantity a line travels with (a number truncated toward zero;
  // commas ignored; 0 for a text that is none).
  std::int64_t travellingQuantity(int row) const;

  void saveActionExecute(ui::TObject* sender);
  void printActionExecute(ui::TObject* sender);
  void autoFillButtonClick(ui::TObject* sender);
  void ImportButtonClick(ui::TObject* sender);
  void FormShow(ui::TObject* sender);

  void putRecord(WWWconnection& con) override;
  void getRecord(WWWconnection& con) override;
  std::string code() const override { return id.Text(); }
  std::string name() const override { return {}; }

 protected:
  bool recompute() override { return sumLines(); }
  std::string quantityFault(int row, std::int64_t quantity) const override;
  void enterBarcode(const std::string& code) override;
  bool lineEntryAllowed() override;
  void takePicked(int row) override;
  std::int32_t pickerBranch() const override { return sourceBranch(); }
  std::int32_t lookupBranch() const override { return sourceBranch(); }
  bool leftAligned(int col) const override { return col == 1 || col == 4; }

 public:
  // Every line's source stock and the last product's stock line as the
  // server holds them after the note moved them.
  void refreshFigures() override;

 private:
  // The destination's price, the source's stock and the cost of a product
  // into `row` ("ProductShift"; the lookup given stays when it is refused).
  void fillTransferLine(int row, ProductLookup found, const std::string& number, const std::string& name);
  void takeHeldOrder(const std::string& code);
  // The branch checks of an entry: a destination chosen and not the
  // source; `sameAllowed` skips the second.
  bool checkBranches(bool sameAllowed);
  // Source and destination chosen and not the same (else said which).
  bool bothBranchesChosen();
};
