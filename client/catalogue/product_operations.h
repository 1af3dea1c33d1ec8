#pragma once
// What the product form does at once on a stored product, without its
// save: labels with the shop's price code, the average cost (permission
// bit 6), the quantity price breaks, ingredient deductions and option
// prices (each a record of its own on the server, sent as it is added,
// changed or removed) and the button colour with the terminal's custom
// colours (local ProductColor rows).
#include "client/catalogue/product_form.h"

// Runs one of them on the form's product (the form's own buttons call it
// unless another screen took the operation over through
// productFormScreens().directOperation).
void runProductOperation(TProductForm& form, ProductFormAction action);
