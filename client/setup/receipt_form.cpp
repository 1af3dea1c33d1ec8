#include "client/setup/receipt_form.h"

#include "schema/defaults.h"
#include "server/protocol/records/setup_orders.h"

TReceiptForm::TReceiptForm(ui::TComponent* owner) : TLForm(owner) {
  Name = "ReceiptForm";
  Caption = "收據設定";
  fillInitialReceiptSetup(layout_.record);
  loadLanguageFile();
}

void TReceiptForm::loadLayout(WWWconnection& con) {
  layout_.read(con);
  loaded_ = true;
}
