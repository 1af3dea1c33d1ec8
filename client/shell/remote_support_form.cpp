#include "client/shell/remote_support_form.h"

#include <algorithm>
#include <cstdint>
#include <climits>
#include <functional>

#include "client/session/client_settings.h"
#include "client/session/session.h"
#include "common/desktop.h"
#include "ui/dialogs.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

// The support program's window as the text describes it ("如右邊的視窗"):
// a title bar, then "YOUR ID" and "PASSWORD", each over the box where the
// program shows it. Drawn here, in the picture's own pixels, so that the
// dialog needs no file beside the program.
TBitmap supportWindowPicture() {
  constexpr int w = 300, h = 228;
  TBitmap bmp;
  bmp.setSize(w, h);
  auto fill = [&](int x0, int y0, int x1, int y1, std::uint32_t argb) {
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(w, x1); ++x) bmp.setPixel(x, y, argb);
  };
  // Letters of five by seven dots, each row read from its top bit.
  struct Glyph {
    char c;
    unsigned char rows[7];
  };
  static constexpr Glyph glyphs[] = {
      {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
      {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
      {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
      {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
      {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
      {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
      {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}}, {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
      {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
      {'*', {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
      {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1E, 0x01, 0x01, 0x0E, 0x01, 0x01, 0x1E}},
      {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
      {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
      {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
  };
  auto text = [&](int x, int y, const char* s, int dot, std::uint32_t argb) {
    for (; *s != 0; ++s, x += 6 * dot) {
      for (const Glyph& g : glyphs) {
        if (g.c != *s) continue;
        for (int r = 0; r < 7; ++r)
          for (int c = 0; c < 5; ++c)
            if ((g.rows[r] >> (4 - c)) & 1) fill(x + c * dot, y + r * dot, x + (c + 1) * dot, y + (r + 1) * dot, argb);
      }
    }
  };
  constexpr std::uint32_t frame = 0xFF6E6E6E, face = 0xFFF0F0F0, bar = 0xFF0E5CA8, white = 0xFFFFFFFF,
                          ink = 0xFF202020, field = 0xFFFFFFFF;
  fill(0, 0, w, h, frame);
  fill(2, 2, w - 2, h - 2, face);
  fill(2, 2, w - 2, 30, bar);
  text(12, 9, "REMOTE CONTROL", 2, white);
  fill(w - 26, 9, w - 12, 23, 0xFFD04040);
  text(20, 48, "YOUR ID", 2, ink);
  fill(20, 68, w - 20, 110, 0xFF9A9A9A);
  fill(21, 69, w - 21, 109, field);
  text(34, 78, "123 456 789", 3, ink);
  text(20, 128, "PASSWORD", 2, ink);
  fill(20, 148, w - 20, 190, 0xFF9A9A9A);
  fill(21, 149, w - 21, 189, field);
  text(34, 158, "****", 3, ink);
  fill(20, 202, w - 20, 204, 0xFFC8C8C8);
  return bmp;
}

}  // namespace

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
  Image1.Picture.Bitmap = supportWindowPicture();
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
