#include "client/layouts/layout_forms.h"

#include "client/setup/barcode_net_form.h"
#include "client/forms/back_office_forms.h"
#include "client/session/kept_record.h"
#include "schema/label_layout.h"
#include "link/records/catalogue_orders.h"
#include "ui/dialogs.h"

void registerLayoutForms() {
  registerBackOfficeForm(BackOfficeForm::barcodeDesigner, [](BackOfficeOpening& o) {
    TBarcodeNetForm form(o.owner);
    form.connection = o.connection;
    if (o.barcodeSetup != nullptr) form.loadSettings(*o.barcodeSetup);
    form.pageSizeChange(nullptr);
    // A sample the boxes cannot draw is no reason not to open.
    if (o.barcodeSetup != nullptr) form.refreshClick(nullptr);
    const int result = form.ShowModal();
    if (o.barcodeSetup == nullptr) return result;
    std::string error;
    if (!form.storeSettings(*o.barcodeSetup, error)) {
      ui::ShowMessage(error);
      return result;
    }
    // The record's texts outlive the form: the menu stores it afterwards.
    keepWireTexts(o.barcodeSetup, wireOrder<BarcodeSetup>(), o.texts);
    return result;
  });
}
