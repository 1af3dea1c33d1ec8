#include "client/forms/back_office_forms.h"

#include <array>
#include <utility>

namespace {

std::array<BackOfficeOpener, static_cast<std::size_t>(BackOfficeForm::count)>& openers() {
  static std::array<BackOfficeOpener, static_cast<std::size_t>(BackOfficeForm::count)> all;
  return all;
}

}  // namespace

void registerBackOfficeForm(BackOfficeForm form, BackOfficeOpener opener) {
  if (form == BackOfficeForm::count) return;
  openers()[static_cast<std::size_t>(form)] = std::move(opener);
}

int openBackOfficeForm(BackOfficeOpening& opening) {
  if (opening.form == BackOfficeForm::count) return 0;
  const BackOfficeOpener& opener = openers()[static_cast<std::size_t>(opening.form)];
  return opener ? opener(opening) : 0;
}
