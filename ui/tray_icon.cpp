/*
 * Keeps a list of the living icons and reports their changes to a single host, which may be null.
 * minimize() shows the form minimised, then formMinimized() decides whether to hide it, and
 * click() undoes both. When the owner is not a form, these three do nothing.
 */
#include "ui/tray_icon.h"

#include <algorithm>

#include "ui/forms.h"

namespace ui {

namespace {

TrayHost* host = nullptr;

std::vector<TTrayIcon*>& icons() {
  static std::vector<TTrayIcon*> all;
  return all;
}

}  // namespace

// Stores the pointer without owning it and announces no existing icons; a new host can find those
// through all().
void setTrayHost(TrayHost* h) { host = h; }
TrayHost* trayHost() { return host; }

TTrayIcon::TTrayIcon(TComponent* owner, std::string name) : TComponent(owner, std::move(name)) {
  icons().push_back(this);
}

TTrayIcon::~TTrayIcon() {
  // The icon leaves the list first, so a host that walks all() inside removed() no longer meets
  // it.
  std::erase(icons(), this);
  if (host) host->removed(*this);
}

const std::vector<TTrayIcon*>& TTrayIcon::all() { return icons(); }

void TTrayIcon::setHint(const std::string& hint) {
  Hint = hint;
  if (host) host->changed(*this);
}

void TTrayIcon::setVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  if (host) host->changed(*this);
}

bool TTrayIcon::Showing() const { return visible_ && host != nullptr && host->available(); }

TForm* TTrayIcon::form() const { return dynamic_cast<TForm*>(Owner()); }

void TTrayIcon::formMinimized() {
  TForm* f = form();
  if (f == nullptr || !MinimizeToTray || !Showing()) return;
  f->Hide();
}

void TTrayIcon::minimize() {
  TForm* f = form();
  if (f == nullptr) return;
  f->WindowState = TWindowState::wsMinimized;
  // The window is shown minimised first, so that it comes back from the
  // notification area as it went.
  f->Show();
  formMinimized();
}

void TTrayIcon::click() {
  TForm* f = form();
  if (f == nullptr) return;
  if (f->WindowState == TWindowState::wsMinimized) f->WindowState = TWindowState::wsNormal;
  f->Show();
}

}  // namespace ui
