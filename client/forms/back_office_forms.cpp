/*
 * Keeps one opener per back-office form in a table indexed by the enum, and works out the starting
 * entry of a list's branch box. Registration has to come before opening, which hands the caller's
 * record on to the opener by reference.
 */
#include "client/forms/back_office_forms.h"

#include <algorithm>
#include <array>
#include <utility>

#include "client/session/session.h"

namespace {

std::array<BackOfficeOpener, static_cast<std::size_t>(BackOfficeForm::count)>& openers() {
  // Built at the first call, so registrations during static initialisation find it ready in
  // whatever order they run.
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

BranchChoice branchChoice(const std::vector<std::string>& branchNames, bool withAll, bool lock) {
  BranchChoice choice;
  if (withAll) choice.names.push_back("所有");
  choice.names.insert(choice.names.end(), branchNames.begin(), branchNames.end());
  const std::int32_t own = static_cast<std::int32_t>(currentEmployee->branch.getOid());
  const auto at = std::find(branchOids.begin(), branchOids.end(), own);
  // Names and ids run in parallel, so an id past the last name is ignored. With ids 4, 7, 9 and
  // own branch 7, the index is 1, or 2 behind "所有".
  if (own != 0 && at != branchOids.end() && at - branchOids.begin() < static_cast<long>(branchNames.size())) {
    choice.index = static_cast<int>(at - branchOids.begin()) + (withAll ? 1 : 0);
    choice.locked = lock;
  }
  return choice;
}
