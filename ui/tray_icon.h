#pragma once
// The icon a window keeps in the desktop's notification area, and hides
// into when minimised: the window leaves the task bar, and a click on the
// icon brings it back. The back end that draws the desktop hosts the icons
// (setTrayHost); without a host (headless), or on a desktop without a
// notification area, nothing hides and a minimised window stays on the
// task bar, where it can always be found again.
#include <string>
#include <vector>

#include "ui/controls.h"

namespace ui {

class TForm;
class TTrayIcon;

// What a back end does for the icons.
class TrayHost {
 public:
  virtual ~TrayHost() = default;
  // The desktop has a notification area at the moment.
  virtual bool available() = 0;
  // The icon's Visible or Hint changed, or it is new.
  virtual void changed(TTrayIcon& icon) = 0;
  // The icon goes away.
  virtual void removed(TTrayIcon& icon) = 0;
};
void setTrayHost(TrayHost* host);
TrayHost* trayHost();

class TTrayIcon : public TComponent {
  UI_CLASS(TTrayIcon, TComponent)
  // The owner is the form the icon stands for.
  TTrayIcon(TComponent* owner, std::string name);
  ~TTrayIcon() override;

  // The text the icon shows when pointed at.
  std::string Hint;
  void setHint(const std::string& hint);
  // A minimised form goes into the notification area (else it stays on
  // the task bar, the icon shown all the same).
  bool MinimizeToTray = true;

  bool Visible() const { return visible_; }
  void setVisible(bool visible);
  // The icon is in the notification area now.
  bool Showing() const;
  TForm* form() const;

  // The form was minimised (by its user through the back end, or by
  // minimize()): hidden when the icon shows and MinimizeToTray is on.
  void formMinimized();
  // The program minimises the form, as its user would.
  void minimize();
  // A click on the icon (the back end's report, or a test's): the form is
  // shown again, restored, and brought forward.
  void click();

  // Every icon there is (the back end finds the icons of a form).
  static const std::vector<TTrayIcon*>& all();

 private:
  bool visible_ = false;
};

}  // namespace ui
