#pragma once
// For the shared face routines only (face_entry.cpp, face_panels.cpp): the
// order faces keep the same state under their own names (the sales order
// screen's and the alternate screen's own words); these overloads let one
// routine read and write either. Not for screens or tests.
#include <cstdint>

#include "client/orders/alt/sol_form.h"
#include "client/orders/so_form.h"

namespace orders::face_access {

inline ui::TEdit*& padTargetOf(TSOForm& f) { return f.keypadTarget; }
inline ui::TEdit*& padTargetOf(TSOLForm& f) { return f.padTarget; }
// The next pad key replaces the target's text (nothing typed into it yet).
inline bool padFresh(const TSOForm& f) { return f.keypadFresh; }
inline bool padFresh(const TSOLForm& f) { return !f.padTyping; }
inline void setPadFresh(TSOForm& f, bool fresh) { f.keypadFresh = fresh; }
inline void setPadFresh(TSOLForm& f, bool fresh) { f.padTyping = !fresh; }
inline std::int32_t& currentColumnOf(TSOForm& f) { return f.currentCol; }
inline std::int32_t& currentColumnOf(TSOLForm& f) { return f.currentColumn; }
inline OrderRights rightsOf(const TSOForm& f) { return {f.lineUpdatePermission, f.lineDeletePermission}; }
inline OrderRights rightsOf(const TSOLForm& f) { return f.rights; }
inline void showHeaderOf(TSOForm& f) { f.showHeaderBoxes(); }
inline void showHeaderOf(TSOLForm& f) { f.showHeader(); }
inline bool& insertInPackageOf(TSOForm& f) { return f.packageInsertMode; }
inline bool& insertInPackageOf(TSOLForm& f) { return f.insertInPackage; }
inline void showCustomerOf(TSOForm& f) { f.showCustomerBoxes(); }
inline void showCustomerOf(TSOLForm& f) { f.showHeader(); }
inline std::int32_t branchOf(const TSOForm& f) { return f.branchId; }
inline std::int32_t branchOf(const TSOLForm& f) { return f.branchOid; }
// The quantity the next board product or set meal is entered with.
inline std::int32_t& pendingQuantityOf(TSOForm& f) { return f.newLineQuantity; }
inline std::int32_t& pendingQuantityOf(TSOLForm& f) { return f.pendingQuantity; }
// The chosen sales category prints drink stickers.
inline bool& stickerPrintingOf(TSOForm& f) { return f.stickerPrinting; }
inline bool& stickerPrintingOf(TSOLForm& f) { return f.categoryPrintsBar; }
// A set-meal line waits for the product that takes its place.
inline bool& swapModeOf(TSOForm& f) { return f.packageSlotMode; }
inline bool& swapModeOf(TSOLForm& f) { return f.lineSelected; }
inline bool productBoardActive(const TSOForm& f) { return f.productPanelActive; }
inline bool productBoardActive(const TSOLForm& f) { return f.pressedBoard == TSOLForm::Board::product; }
inline bool packageBoardActive(const TSOForm& f) { return f.packagePanelActive; }
inline bool packageBoardActive(const TSOLForm& f) { return f.pressedBoard == TSOLForm::Board::package; }

inline void refreshDisplayOf(TSOForm& f) { f.refreshCustomerDisplay(); }
inline void refreshDisplayOf(TSOLForm& f) { f.updateCustomerDisplay(); }

template <class Face>
void showOptionGridOf(Face& f, bool visible) {
  f.option.Visible = f.upOption.Visible = f.nextOption.Visible = visible;
  f.PageControl1.Visible = !visible;
}

}  // namespace orders::face_access
