#pragma once
// The receipt layout of the branch, held by one hidden form for the whole
// session (start-up makes it and loads the branch's layout). This first
// cut keeps the layout record; the designer's controls come with the
// setup screens.
#include <cstdint>

#include "client/shell/kept_record.h"
#include "common/lang_form.h"
#include "schema/receipt_setup.h"

class TReceiptForm : public TLForm {
  UI_CLASS(TReceiptForm, TLForm)
  explicit TReceiptForm(ui::TComponent* owner);

  // The object id of the branch's layout (0: none).
  std::int32_t setupOid = 0;
  // Takes the layout record at the connection's read position (a SELECT
  // "ReceiptSetup" reply) into the form.
  void loadLayout(WWWconnection& con);
  // The layout the form holds: the designer's defaults until one is loaded.
  const ReceiptSetup& layout() const { return layout_.record; }
  bool layoutLoaded() const { return loaded_; }

 private:
  KeptRecord<ReceiptSetup> layout_;
  bool loaded_ = false;
};
