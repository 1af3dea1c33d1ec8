#pragma once
// The remote-support download: fetches the support program into the
// program folder, shows the progress, can be cancelled, and starts the
// program once it has arrived whole and checked. The login screen opens it
// when the program is not there yet.
#include <memory>

#include "client/shell/support_download.h"
#include "ui/forms.h"
#include "ui/stdctrls.h"

class TTeamviewerForm : public ui::TForm {
  UI_CLASS(TTeamviewerForm, ui::TForm)
  explicit TTeamviewerForm(ui::TComponent* owner);
  ~TTeamviewerForm() override;

  ui::TLabel Label1{this, "Label1"};
  ui::TImage Image1{this, "Image1"};
  ui::TLabel Label2{this, "Label2"};
  ui::TButton ostixButton{this, "ostixButton"};
  ui::TButton uCancel{this, "uCancel"};
  ui::TPanel connectPanel{this, "connectPanel"};
  ui::TLabel connectLabel{this, "connectLabel"};
  ui::TProgressBar ProgressBar1{this, "ProgressBar1"};
  ui::TButton cancelButton{this, "cancelButton"};
  // A transfer is running (its progress pumps the window's messages).
  bool downloading = false;

  void ostixButtonClick(ui::TObject* sender);
  void cancelButtonClick(ui::TObject* sender);
  void Label2Click(ui::TObject* sender);
  void uCancelClick(ui::TObject* sender);

 private:
  std::unique_ptr<SupportDownload> ftp_;
};
