#pragma once
// Actions, action lists, menus and timers.
#include <functional>
#include <string>
#include <vector>

#include "ui/controls.h"

namespace ui {

class TActionList;

class TAction : public TComponent {
  UI_CLASS(TAction, TComponent, "TCustomAction", "TContainedAction", "TBasicAction")
  TAction(TComponent* owner, std::string name, TActionList* list = nullptr);
  ~TAction() override;

  TShortCut ShortCut = 0;
  TNotifyEvent OnExecute, OnUpdate;

  // Linked controls follow these.
  const std::string& Caption() const { return caption_; }
  void setCaption(const std::string& c);
  bool Enabled() const { return enabled_; }
  void setEnabled(bool e);
  bool Visible() const { return visible_; }
  void setVisible(bool v);
  const std::string& Hint() const { return hint_; }
  void setHint(const std::string& h);
  bool Checked = false;

  TActionList* ActionList() const { return list_; }
  void setActionList(TActionList* list);
  // OnUpdate, then OnExecute when enabled; answers whether it ran.
  bool Execute();

 private:
  friend class TControl;
  friend class TActionList;
  std::string caption_, hint_;
  bool enabled_ = true, visible_ = true;
  TActionList* list_ = nullptr;
  std::vector<TControl*> clients_;
};

class TActionList : public TComponent {
  UI_CLASS(TActionList, TComponent, "TCustomActionList")
  using TComponent::TComponent;
  ~TActionList() override;
  const std::vector<TAction*>& actions() const { return actions_; }
  // The first action with that shortcut runs when enabled (true); a
  // disabled one lets the key through (false).
  bool IsShortCut(TShortCut sc);

 private:
  friend class TAction;
  std::vector<TAction*> actions_;
};

class TMenuItem : public TComponent {
  UI_CLASS(TMenuItem, TComponent)
  TMenuItem(TComponent* owner, std::string name, TMenuItem* parentItem = nullptr);
  ~TMenuItem() override;
  std::string Caption;
  TShortCut ShortCut = 0;
  bool Enabled = true, Visible = true, Checked = false;
  TNotifyEvent OnClick;
  TAction* Action = nullptr;
  const std::vector<TMenuItem*>& items() const { return items_; }
  TMenuItem* parentItem() const { return parent_; }
  void Click();
  // A person picks the item (enabled and visible ones only).
  bool click();
  bool isShortCut(TShortCut sc);

 private:
  TMenuItem* parent_;
  std::vector<TMenuItem*> items_;
};

class TMenu : public TComponent {
  UI_CLASS(TMenu, TComponent)
  TMenu(TComponent* owner, std::string name);
  TMenuItem Items;
  bool IsShortCut(TShortCut sc) { return Items.isShortCut(sc); }
};

// The menu bar of a form: the first one a form owns becomes its Menu.
class TMainMenu : public TMenu {
  UI_CLASS(TMainMenu, TMenu)
  TMainMenu(TComponent* owner, std::string name);
  ~TMainMenu() override;
};

class TPopupMenu : public TMenu {
  UI_CLASS(TPopupMenu, TMenu)
  using TMenu::TMenu;
  TNotifyEvent OnPopup;
  // Opens the menu at a screen point (headless: nothing is shown; a test
  // clicks the item it wants).
  void Popup(int x, int y);
};

class TTimer : public TComponent {
  UI_CLASS(TTimer, TComponent)
  TTimer(TComponent* owner, std::string name);
  ~TTimer() override;
  TNotifyEvent OnTimer;
  bool Enabled() const { return enabled_; }
  // Enabling (or changing the interval) starts a new interval from now.
  void setEnabled(bool e);
  unsigned Interval() const { return interval_; }
  void setInterval(unsigned ms);
  // Tick count at which it fires next.
  std::uint64_t dueAt() const { return due_; }

 private:
  friend class TApplication;
  void restart();
  bool enabled_ = true;
  unsigned interval_ = 1000;
  std::uint64_t due_ = 0;
};

}  // namespace ui
