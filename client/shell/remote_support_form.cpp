#include "client/shell/remote_support_form.h"

#include <algorithm>
#include <climits>
#include <functional>

#include "client/shell/client_settings.h"
#include "client/shell/session.h"
#include "common/desktop.h"
#include "ui/dialogs.h"
#include "ui/form_kit.h"

using namespace ui;

TTeamviewerForm::TTeamviewerForm(TComponent* owner) : TForm(owner) {
  Name = "TeamviewerForm";
  Caption = "下載遙控支援軟件";
  Position = TPosition::poScreenCenter;
  setClientSize(760, 400);
  kit::place(Label1, 24, 24, 380, 200).Caption =
      "你需要下載Teamviewer 12, 執行後會看到如右邊的視窗, 請告訴我們Your ID和Password, "
      "我們才能提供遙控支援服務. 現在請按以下[下載]鈕下載:";
  Label1.WordWrap = true;
  kit::place(Image1, 424, 24, 312, 240).Stretch = true;
  Image1.Proportional = true;
  kit::place(Label2, 24, 236, 380, 40).Caption = "如果不能下載, 請按此到我們網站的下載頁面下載.";
  Label2.WordWrap = true;
  Label2.Font.Color = clBlue;
  Label2.OnClick = std::bind_front(&TTeamviewerForm::Label2Click, this);
  kit::place(ostixButton, 424, 320, 150, 56).Caption = "下載";
  ostixButton.OnClick = std::bind_front(&TTeamviewerForm::ostixButtonClick, this);
  kit::place(uCancel, 586, 320, 150, 56).Caption = "關閉";
  uCancel.OnClick = std::bind_front(&TTeamviewerForm::uCancelClick, this);
  kit::place(connectPanel, 24, 290, 380, 96).Visible = false;
  kit::label(connectLabel, connectPanel, "下載中 ...", 12, 10);
  kit::place(ProgressBar1, connectPanel, 12, 36, 230, 24);
  kit::place(cancelButton, connectPanel, 254, 24, 114, 48).Caption = "取消下載";
  cancelButton.OnClick = std::bind_front(&TTeamviewerForm::cancelButtonClick, this);

  const ClientSettings& s = clientSettings();
  ftp_ = std::make_unique<SupportDownload>(
      SupportDownloadSettings{s.supportFtpHost, s.supportFtpUser, s.supportFtpPassword, s.supportProgram,
                              s.supportProgramSha256},
      clientStartDirectory);
}

TTeamviewerForm::~TTeamviewerForm() = default;

void TTeamviewerForm::ostixButtonClick(TObject*) {
  ostixButton.Visible = false;
  if (!ftp_->connected() && !ftp_->connect()) {
    ShowMessage("無法連線");
    return;
  }
  ProgressBar1.Position = 0;
  ProgressBar1.Max = static_cast<int>(std::min<std::int64_t>(ftp_->remoteSize(), INT_MAX));
  ProgressBar1.Visible = true;
  downloading = true;
  connectPanel.Visible = true;
  // The transfer runs here; its progress lets the window repaint and take
  // the cancel button, which ends it by clearing `downloading`.
  bool arrived = ftp_->fetch([this](std::int64_t bytes) {
    ProgressBar1.Position = static_cast<int>(std::min<std::int64_t>(bytes, INT_MAX));
    ProgressBar1.Invalidate();
    Application().ProcessMessages();
    return downloading;
  });
  const bool cancelled = !downloading;
  downloading = false;
  if (cancelled) ftp_->close();
  if (!arrived) {
    // Failed or cancelled: nothing to say; the part waits for the next try.
    connectPanel.Visible = false;
    return;
  }
  startProgram(ftp_->programPath());
  connectPanel.Visible = false;
  Image1.Visible = false;
  Label1.Caption = "Teamviewer已成功下載和儲存, 以後不用再下載. 現在執行中. 請告訴我們Your ID和Password.";
  Label1.Invalidate();
}

void TTeamviewerForm::cancelButtonClick(TObject*) {
  connectPanel.Visible = false;
  // A running transfer stops at its next progress report and its session
  // ends there (not from inside the transfer).
  downloading = false;
}

void TTeamviewerForm::Label2Click(TObject*) {
  const std::string& page = clientSettings().supportPageAddress;
  if (!page.empty() && documentOpener()) documentOpener()(page);
}

void TTeamviewerForm::uCancelClick(TObject*) {
  // Closing during a transfer ends it first (the dialog closes when it has).
  downloading = false;
  ModalResult = mrCancel;
}
