// What the catalogue's code tables offer the back-office menu: the shop's
// price code, the set-meal list, the product categories and the set-meal
// types. Kept apart from the tables' forms because it opens the set-meal
// list, which picks its products in the product list, whose form offers
// the category dialog: no file of those includes this one.
#include "client/catalogue/code_tables.h"
#include "client/catalogue/package_list_form.h"
#include "client/catalogue/price_code_form.h"
#include "client/catalogue/product_categories.h"
#include "client/catalogue/product_list_form.h"
#include "client/forms/back_office_forms.h"
#include "client/session/session.h"

using namespace ui;

void registerCodeTableForms() {
  registerBackOfficeForm(BackOfficeForm::priceCode, [](BackOfficeOpening& o) {
    if (o.connection == nullptr) return static_cast<int>(mrCancel);
    editShopPriceCode(o.owner, *o.connection);
    return static_cast<int>(mrOk);
  });
  registerBackOfficeForm(BackOfficeForm::packages, [](BackOfficeOpening& o) {
    // The set-meal dialog picks its products in the one product list, as a
    // picker; the list shows its own page again afterwards.
    if (productListForm != nullptr) productListForm->actionPanel.Visible = false;
    TPackageListForm list(o.owner);
    list.connection = o.connection;
    list.insertAction.setEnabled(o.canInsert);
    list.copyButton.Enabled = o.canInsert;
    list.updateAction.setEnabled(o.canUpdate);
    list.deleteAction.setEnabled(o.canDelete);
    const int result = list.ShowModal();
    if (productListForm != nullptr) productListForm->loadPage();
    return result;
  });
  registerBackOfficeForm(BackOfficeForm::productCategories, [](BackOfficeOpening& o) {
    TProductCategoryListForm list(o.owner);
    list.connection = o.connection;
    list.loadList();
    return static_cast<int>(list.ShowModal());
  });
  registerBackOfficeForm(BackOfficeForm::productBrands, [](BackOfficeOpening& o) {
    TProductBrandListForm list(o.owner);
    list.connection = o.connection;
    list.insertAction.setEnabled(o.canInsert);
    list.updateAction.setEnabled(o.canUpdate);
    list.deleteAction.setEnabled(o.canDelete);
    list.loadList();
    return static_cast<int>(list.ShowModal());
  });
}
