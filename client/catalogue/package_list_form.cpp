#include "client/catalogue/package_list_form.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "client/catalogue/record_form_base.h"
#include "common/dialogs.h"
#include "common/print_preview.h"
#include "server/protocol/link/message.h"
#include "ui/form_kit.h"

using namespace ui;

TPackageListForm::TPackageListForm(TComponent* owner) : TPagedListForm(owner) {
  using Self = TPackageListForm;
  Name = "PackageListForm";
  Caption = "套裝列表";
  table = "Package";
  helpPage = "/client_help/setting.htm";
  setClientSize(1000, 640);
  kit::dock(filterPanel, TAlign::alTop, 48);
  kit::dock(actionPanel, TAlign::alBottom, 56);
  kit::dock(grid, TAlign::alClient);
  kit::label(categoryLabel, filterPanel, "套裝類別:", 8, 14);
  kit::place(category, filterPanel, 80, 10, 180, 28).Style = TComboBoxStyle::csDropDownList;
  kit::label(nameLabel, filterPanel, "套裝名稱", 280, 14);
  kit::place(name, filterPanel, 350, 10, 220, 28);
  kit::place(searchButton, filterPanel, 580, 8, 80, 32);
  category.Items.assign(1, "所有");
  category.setItemIndex(0);
  category.OnChange = [this](TObject*) { searchButtonClick(this); };
  name.OnKeyPress = std::bind_front(&Self::nameKeyPress, this);
  columns({{"ID", 1}, {"套裝名稱", 500}, {"數量", 100}, {"總金額", 100}, {"編號", 100}, {"底色", 40}});
  // Numbers sort by value and keep their texts (column 5 is a colour).
  grid.SortSettings.Show = true;
  grid.OnCanSort = std::bind_front(&Self::gridCanSort, this);
  kit::bindAction(printAction, "列印 F10", "F10", std::bind_front(&Self::printActionExecute, this));
  kit::Row(actionPanel, 8, 8, 40).skip(440).add(copyButton, 100);
  copyButton.Caption = "複製加入";
  OnShow = std::bind_front(&Self::FormShow, this);
}

void TPackageListForm::loadCategories() {
  category.Items.assign(1, "所有");
  categoryOids.clear();
  if (connection == nullptr) return;
  WWWconnection& con = *connection;
  putString(con, "PackageCategory");
  if (!sendCommand(con, LISTRECORD) || !receiveMessage(con)) {
    con.sendLength = 0;
    showMessageBox(connectionMessage, this);
    return;
  }
  try {
    const std::int32_t n = getValue<std::int32_t>(con);
    for (std::int32_t i = 0; i < n; ++i) {
      categoryOids.push_back(getValue<std::int32_t>(con));
      category.Items.push_back(::getString(con));
    }
  } catch (const LinkError&) {
    categoryOids.resize(category.Items.size() - 1);
  }
}

void TPackageListForm::FormShow(TObject*) {
  loadCategories();
  category.setItemIndex(0);
  searchButtonClick(this);
}

void TPackageListForm::nameKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  key = 0;
  loadPage();
  name.setText("");
}

std::vector<std::string> TPackageListForm::conditions() const {
  const std::string text = trimmedText(name.Text());
  if (!text.empty()) {
    if (Showing() || !exactName_) return {likeCondition("name", text)};
    return {"name=" + quotedText(text)};
  }
  if (category.ItemIndex() > 0) return {"category.name=" + quotedText(category.Text())};
  return {};
}

void TPackageListForm::pageLoaded() {
  if (dataRowCount() > 0 || Showing() || !exactName_) return;
  exactName_ = false;
  loadPage();
  exactName_ = true;
}

void TPackageListForm::gridCanSort(TObject*, int col, bool& doSort) {
  if (col < 2 || col > 5) return;
  doSort = false;
  valueSortDown_ = col == valueSortCol_ && !valueSortDown_;
  valueSortCol_ = col;
  auto value = [col](const std::vector<std::string>& row) {
    std::string digits;
    for (char ch : row[static_cast<std::size_t>(col)])
      if (ch != ',') digits += ch;
    return std::strtod(digits.c_str(), nullptr);
  };
  std::vector<std::vector<std::string>> rows;
  for (int r = 1; r <= dataRowCount(); ++r) rows.push_back(grid.rowTexts(r));
  std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
    return valueSortDown_ ? value(b) < value(a) : value(a) < value(b);
  });
  clearMarks();
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c) grid.Cells[static_cast<int>(c)][static_cast<int>(r) + 1] = rows[r][c];
}

void TPackageListForm::printActionExecute(TObject*) {
  if (dataRowCount() == 0) {
    showMessageBox("No record.", this);
    return;
  }
  TPrintPreviewForm preview(this);
  int widths = 0;
  for (int c = 0; c < grid.ColCount(); ++c) widths += grid.ColWidths[c];
  preview.Preview1.Document.setOrientation(widths > 701 ? TPrinterOrientation::poLandscape
                                                        : TPrinterOrientation::poPortrait);
  std::string title;
  if (connection != nullptr) {
    WWWconnection& con = *connection;
    putString(con, "PrintTitle");
    putString(con, Name.c_str());
    if (sendCommand(con, LISTRECORD) && receiveMessage(con)) {
      try {
        title = ::getString(con);
      } catch (const LinkError&) {
        title.clear();
      }
    } else {
      con.sendLength = 0;
    }
  }
  if (inputString("請輸入標題:", title, this, true)) {
    preview.setTitles(title, "", "");
    if (connection != nullptr) {
      // Stored where the server keeps titles; it sends no reply to this.
      WWWconnection& con = *connection;
      putString(con, "PrintTitle");
      putString(con, Name.c_str());
      putString(con, title.c_str());
      if (!sendCommand(con, INSERT)) con.sendLength = 0;
    }
  }
  preview.printGrid(50, 130, grid, 1);
  preview.ShowModal();
}
