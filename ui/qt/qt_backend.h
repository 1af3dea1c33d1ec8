#pragma once
// The Qt 6 Widgets back end. No Qt header is needed to use it.
#include <cstddef>
#include <string>

#include "ui/forms.h"

class QWidget;

namespace ui {
struct PrintJob;
}

namespace ui::qt {

// Makes the back end choosable by ui::startBackend (when a display is there).
void registerBackend();
// Installs it now (makes the Qt application object when there is none).
void install(int& argc, char** argv);
// Brings every shown window up to date with the model.
void sync();
// The widget that shows a control (a grid's cells, its scroll bars beside
// it in the parent widget); nullptr before its form is shown.
QWidget* widgetFor(const TControl& control);
// Whether a window shows one of the model's forms (and not a dialog of
// Qt's own).
bool isFormWindow(const QWidget* window);
// How many controls the back end has brought up to date so far (forms
// count as one each): what an event costs in widget work.
std::size_t controlsSynced();
// Writes the pages of a print job to a PDF file (the paper, orientation and
// drawing as a printer would get them); false when it cannot be written.
bool writePdf(const PrintJob& job, const std::string& path);
// Writes a picture of a shown form to a PNG file.
bool grabForm(TForm& form, const std::string& pngPath);

}  // namespace ui::qt
