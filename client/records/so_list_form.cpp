#include "client/records/so_list_form.h"

#include <time.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <functional>
#include <vector>

#include "client/orders/core/link_exchange.h"
#include "client/orders/core/void_delete.h"
#include "client/shell/session.h"
#include "common/db_date_time.h"
#include "common/dialogs.h"
#include "server/protocol/link/message.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

constexpr kit::GridColumn columns[] = {
    {"ID", 1},      {"時間", 120},   {"銷售編號", 70}, {"客戶", 100},     {"注銷", 40},  {"員工", 60},
    {"付款方式", 60}, {"銷售類別", 60}, {"座位", 60},     {"備註", 100},     {"數量", 50},  {"稅額", 80},
    {"未稅總額", 80}, {"總金額", 80},   {"發票編號", 90}, {"暫存單號", 80}, {"已埋", 30},
};

const char* const voided = "是";
const char* const notVoided = "否";

// Blanks at both ends off.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool wholeNumber(const std::string& text) {
  std::int64_t n = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
  return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// The seconds of a picker's date at the time of day typed as "HH:MM" (the
// seconds 59 when the minutes end in 9, so "23:59" reaches the day's end);
// another text keeps the picker's own time.
std::int32_t stampOf(const TDateTimePicker& picker, const std::string& time) {
  int hour = -1, minute = -1;
  if (time.size() == 5 && time[2] == ':' && std::isdigit(static_cast<unsigned char>(time[0])) &&
      std::isdigit(static_cast<unsigned char>(time[1])) && std::isdigit(static_cast<unsigned char>(time[3])) &&
      std::isdigit(static_cast<unsigned char>(time[4]))) {
    hour = (time[0] - '0') * 10 + (time[1] - '0');
    minute = (time[3] - '0') * 10 + (time[4] - '0');
  }
  TDateTime value = picker.DateTime();
  if (hour >= 0 && hour < 24 && minute >= 0 && minute < 60)
    value = DateOf(value) + EncodeTime(hour, minute, minute % 10 == 9 ? 59 : 0);
  return static_cast<std::int32_t>(fromTDateTime(value).stamp);
}

std::string dateTimeText(std::int32_t seconds) {
  const time_t t = seconds;
  struct tm local {};
  localtime_r(&t, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

}  // namespace

TSOListForm::TSOListForm(TComponent* owner) : TLForm(owner) {
  Name = "SOListForm";
  Caption = "銷售列表";
  setClientSize(1000, 640);
  kit::dock(searchPanel, TAlign::alTop, 72);
  kit::dock(actionPanel, TAlign::alBottom, 56);
  kit::dock(grid, TAlign::alClient);
  kit::label(Label1, searchPanel, "日期由", 8, 12);
  kit::place(fromDate, searchPanel, 56, 8, 110, 28);
  kit::place(fromTime, searchPanel, 170, 8, 56, 28);
  kit::label(Label2, searchPanel, "至", 232, 12);
  kit::place(toDate, searchPanel, 252, 8, 110, 28);
  kit::place(toTime, searchPanel, 366, 8, 56, 28);
  kit::label(invoiceLabel, searchPanel, "發票編號", 432, 12);
  kit::place(invoiceNo, searchPanel, 500, 8, 120, 28);
  kit::place(cancel, searchPanel, 630, 8, 90, 28).Caption = "未注銷";
  kit::Row(searchPanel, 730, 8, 28, 4).add(searchButton, 60).add(previousButton, 60).add(nextButton, 60);
  searchButton.Caption = "尋找";
  previousButton.Caption = "上頁";
  nextButton.Caption = "下頁";
  kit::label(totalRecord, searchPanel, "", 8, 44);
  kit::label(displayRecord, searchPanel, "", 160, 44);
  kit::label(totalText, searchPanel, "", 320, 44);
  idLabel.Caption = "銷售編號";
  idLabel.Visible = false;
  fromTime.setText("00:00");
  toTime.setText("23:59");
  fromDate.setDateTime(Date());
  toDate.setDateTime(Date() + EncodeTime(23, 59, 59));
  cancel.setChecked(true);

  kit::bindAction(deleteAction, "注消 F4", "F4", std::bind_front(&TSOListForm::deleteActionExecute, this));
  kit::bindAction(closeAction, "關閉 Esc", "Esc", std::bind_front(&TSOListForm::closeActionExecute, this));
  kit::Row(actionPanel, 8, 8, 40, 8).add(deleteButton, 100).add(closeButton, 100);
  deleteButton.setAction(&deleteAction);
  closeButton.setAction(&closeAction);
  searchButton.OnClick = std::bind_front(&TSOListForm::searchButtonClick, this);
  previousButton.OnClick = std::bind_front(&TSOListForm::previousButtonClick, this);
  nextButton.OnClick = std::bind_front(&TSOListForm::nextButtonClick, this);

  kit::setColumns(grid, columns);
  grid.setFixedCols(0);
  grid.Options |= goRowSelect;
  loadLanguageFile();
}

std::string TSOListForm::filterText() const {
  std::string filter;
  // Texts between quotes have their quotes doubled; numbers go in only as
  // whole numbers (anything else finds no sale).
  const auto count = [](const std::string& number) {
    return wholeNumber(number) ? " and count=" + number : std::string(" and count=0 and count=1");
  };
  const std::string invoice = invoiceNo.Text();
  if (invoice.size() == 10) {
    filter += " and init=" + orders::quotedLiteral(invoice.substr(0, 2)) + count(invoice.substr(2));
  } else if (const std::string t = trimmed(invoice); !t.empty()) {
    filter += count(t);
  }
  if (voidState == VoidState::byCheckBox) filter += cancel.Checked() ? " and cancel=false" : " and cancel=true";
  return filter;
}

std::int32_t TSOListForm::exchange(std::int32_t command) {
  if (connection == nullptr || !orders::exchange(*connection, command)) return STATUS_REFUSED;
  try {
    return getValue<std::int32_t>(*connection);
  } catch (const LinkError&) {
    return STATUS_REFUSED;
  }
}

void TSOListForm::loadPage() {
  if (connection == nullptr) return;
  WWWconnection& con = *connection;
  putString(con, "SO");
  putValue<std::int32_t>(con, stampOf(fromDate, fromTime.Text()));
  putValue<std::int32_t>(con, stampOf(toDate, toTime.Text()));
  putString(con, filterText().c_str());
  putValue<std::int32_t>(con, pageOffset);
  std::int32_t total = 0;
  std::vector<std::vector<std::string>> rows;
  if (orders::exchange(con, LISTRECORD)) {
    try {
      total = getValue<std::int32_t>(con);
      if (total != 0 && pageOffset < total) {
        totalText.Caption = ::getString(con);
        for (;;) {
          std::string oid = ::getString(con);
          if (oid.empty()) break;
          std::vector<std::string> cells{oid, dateTimeText(getValue<std::int32_t>(con))};
          for (int c = 2; c < kColumns; ++c) cells.emplace_back(::getString(con));
          rows.push_back(std::move(cells));
        }
      }
    } catch (const LinkError&) {
      // A reply cut short shows the rows read whole.
    }
  }
  totalRecord.Caption = "總數: " + std::to_string(total);
  grid.setRowCount(1 + static_cast<int>(rows.size()));
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (int c = 0; c < kColumns; ++c) grid.Cells[c][static_cast<int>(r) + 1] = rows[r][static_cast<std::size_t>(c)];
  if (!rows.empty()) grid.setFixedRows(1);
  grid.setRow(0);
  const std::int32_t n = static_cast<std::int32_t>(rows.size());
  pageStep = std::max(pageStep, n);
  displayRecord.Caption = "顯示: " + std::to_string(pageOffset + 1) + "-" + std::to_string(pageOffset + n);
  nextButton.Enabled = pageOffset + n < total;
  previousButton.Enabled = pageOffset > 0;
}

void TSOListForm::searchButtonClick(TObject*) {
  pageOffset = 0;
  loadPage();
}

void TSOListForm::previousButtonClick(TObject*) {
  pageOffset = std::max<std::int32_t>(0, pageOffset - pageStep);
  loadPage();
}

void TSOListForm::nextButtonClick(TObject*) {
  if (!nextButton.Enabled) return;
  pageOffset += pageStep;
  loadPage();
}

int TSOListForm::selectedRow() const {
  const int row = grid.Row();
  return row >= 1 && row < grid.RowCount() && !grid.cell(0, row).empty() ? row : 0;
}

void TSOListForm::deleteActionExecute(TObject*) {
  if (!actionPanel.Visible || connection == nullptr) return;
  const int row = selectedRow();
  if (row == 0) {
    showMessageBox("請先選擇資料.", this);
    return;
  }
  const std::string caption = idLabel.Caption;
  const std::string number = grid.cell(2, row);
  std::int32_t oid = 0;
  std::from_chars(grid.cell(0, row).data(), grid.cell(0, row).data() + grid.cell(0, row).size(), oid);
  if (grid.cell(4, row) == voided) {
    if (!askYesNo(caption + " '" + number + "' 已注消, 是否取消注消'?", this)) return;
    putString(*connection, "SO_RESTORE");
    putValue<std::int32_t>(*connection, oid);
    putValue<std::int32_t>(*connection, currentEmployeeOid);
    if (exchange(REMOVE) == STATUS_DONE) {
      grid.Cells[4][row] = notVoided;
    } else {
      showMessageBox("無法取消注消" + caption + "'" + number + "'", this);
    }
    return;
  }
  if (!askYesNo("注消" + caption + "'" + number + "'?", this)) return;
  // The server voids as the session's employee, whatever id follows.
  putString(*connection, "SO");
  putValue<std::int32_t>(*connection, oid);
  putValue<std::int32_t>(*connection, currentEmployeeOid);
  if (exchange(REMOVE) != STATUS_DONE) {
    showMessageBox("無法注消" + caption + "'" + number + "'", this);
    return;
  }
  grid.Cells[4][row] = voided;
}

void TSOListForm::closeActionExecute(TObject*) { ModalResult = mrCancel; }
