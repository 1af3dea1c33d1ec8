// The remote-support download against a real FTP server on 127.0.0.1
// (Debian python3-pyftpdlib, started by the test and stopped by its pid).
// The served program is a small shell script that records each start, so
// the test sees whether and how often the client ran it. The dialogs run
// headless, driven as a person would.
#include <gtest/gtest.h>

#include "ui/headless.h"
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "apps/tests/server_process.h"
#include "client/session/client_settings.h"
#include "client/shell/employee_login_form.h"
#include "client/shell/remote_support_form.h"
#include "client/session/session.h"
#include "client/shell/support_download.h"
#include "common/desktop.h"
#include "common/lang_form.h"
#include "engine/cursor.h"
#include "testing/temp_dir.h"
#include "ui/testing/ui_test.h"

namespace {

namespace fs = std::filesystem;
// 307200 bytes, large enough that a slowed server leaves time to cancel halfway.
constexpr std::int64_t kProgramSize = 300 * 1024;
constexpr const char* kSuccess = "Teamviewer已成功下載和儲存, 以後不用再下載. 現在執行中. 請告訴我們Your ID和Password.";

// A file that cannot be opened gives an empty string, so starts() counts 0 before the program has
// ever run.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives -1 for a missing file, which keeps it apart from an empty one and below any size waited
// for.
std::int64_t sizeOf(const std::string& path) {
  std::error_code ec;
  auto n = fs::file_size(path, ec);
  return ec ? -1 : static_cast<std::int64_t>(n);
}

// Waits (bounded) for something another process or thread does.
template <class Condition>
bool eventually(Condition done) {
  // 3000 rounds of 10 ms make at least 30 seconds. The condition is tried once more at the end, so
  // a change during the last sleep still counts.
  for (int i = 0; i < 3000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// The temporary folder has two sides: "served" is what the FTP server offers and "till" is where
// the client keeps its download. The settings and the document opener are process-wide, so SetUp
// replaces them and TearDown puts them back. The server is started by each test that needs it, at
// the speed it needs.
class SupportDownloadTest : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    fs::create_directory(dir.file("served"));
    fs::create_directory(dir.file("till"));
    clientStartDirectory = dir.file("till");
    TLForm::setWorkingFolder(clientStartDirectory);
    // The program: records its start, then a comment long enough to take a
    // while on a slow line.
    std::string script = "#!/bin/sh\necho started >> '" + dir.file("starts.txt") + "'\nexit 0\n";
    while (static_cast<std::int64_t>(script.size()) < kProgramSize) script += "# padding of the support program #####\n";
    // The loop overshoots, so the text is cut to one byte less and closed with a newline, giving
    // exactly kProgramSize. The script exits before the padding, so cutting a comment line short
    // does no harm.
    script.resize(kProgramSize - 1);
    script += '\n';
    // The stream is a temporary and closes at the end of this statement, so the checksum taken
    // below covers the whole file.
    std::ofstream(dir.file("served/tv.exe"), std::ios::binary) << script;
    saved = clientSettings();
    ClientSettings& s = clientSettings();
    s.supportFtpUser = "support";
    s.supportFtpPassword = "s3cret-word";
    s.supportProgram = "tv.exe";
    s.supportProgramSha256 = fileSha256(dir.file("served/tv.exe"));
    s.supportPageAddress = "https://support.example/tv.htm";
    // Records what would be opened instead of starting a browser. It captures this, so TearDown
    // has to remove it before the fixture goes.
    documentOpener() = [this](const std::string& what) { opened.push_back(what); };
  }
  void TearDown() override {
    clientSettings() = saved;
    documentOpener() = nullptr;
    HeadlessTest::TearDown();
  }

  // Starts the FTP server; rate 0 is full speed.
  void startServer(int bytesPerSecond) {
    server = std::make_unique<apps_test::ServerProcess>(
        std::vector<std::string>{"/usr/bin/python3", ZORVANTA_FTP_SERVER, dir.file("served"), "support",
                                 "s3cret-word", std::to_string(bytesPerSecond), dir.file("ftp.log")},
        dir.path(), dir.file("ftp.err"));
    ASSERT_TRUE(server->started());
    // The server picks its own port and prints it; until that line arrives there is no address to
    // put in the settings.
    ASSERT_TRUE(server->waitForLine("port ")) << server->errors();
    std::string out = server->output();
    clientSettings().supportFtpHost = "127.0.0.1:" + std::to_string(std::stoi(out.substr(out.find("port ") + 5)));
  }

  std::string program() const { return dir.file("till/tv.exe"); }
  int starts() const {
    std::string s = slurp(dir.file("starts.txt"));
    int n = 0;
    // Each run of the script appends one "started" line. Stepping on by 7, the length of that
    // word, moves past the match so it is not counted twice.
    for (std::size_t at = 0; (at = s.find("started", at)) != std::string::npos; at += 7) ++n;
    return n;
  }

  testing_support::TempDir dir;
  ClientSettings saved;
  // Declared after dir and so destroyed before it: the server goes before the folder it serves.
  std::unique_ptr<apps_test::ServerProcess> server;
  std::vector<std::string> opened;
};

TEST_F(SupportDownloadTest, AWholeCheckedProgramIsKeptAndStartedOnce) {
  startServer(0);
  TTeamviewerForm form(nullptr);
  responder().expectForm("下載遙控支援軟件").answer([&](ui::TForm&) {
    // The click returns when the transfer is over, so the finished state can be checked on the
    // next lines.
    EXPECT_TRUE(form.ostixButton.click());
    EXPECT_FALSE(form.ostixButton.Visible);
    EXPECT_EQ(form.ProgressBar1.Max, kProgramSize);
    EXPECT_EQ(form.ProgressBar1.Position, kProgramSize);
    EXPECT_FALSE(form.connectPanel.Visible);
    EXPECT_FALSE(form.Image1.Visible);
    EXPECT_EQ(form.Label1.Caption, kSuccess);
    form.Label2.click();
    form.uCancel.click();
  });
  form.ShowModal();
  EXPECT_EQ(slurp(program()), slurp(dir.file("served/tv.exe")));
  struct stat st {};
  ASSERT_EQ(::stat(program().c_str(), &st), 0);
  // The mask leaves out the file type bits. 0700 lets the owner alone read, write and run the
  // program.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // The download is collected under the name with ".part"; a finished one must leave nothing
  // there.
  EXPECT_FALSE(fs::exists(program() + ".part"));
  // The program runs as a process of its own, so its mark may come later than the dialog's end.
  ASSERT_TRUE(eventually([&] { return starts() >= 1; }));
  EXPECT_EQ(starts(), 1);
  // The page for fetching by hand is the setting's.
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "https://support.example/tv.htm");
  // The password went to the server only: the dialog shows nothing of it.
  for (const auto& r : responder().transcript()) EXPECT_EQ(r.text.find("s3cret"), std::string::npos);
}

TEST_F(SupportDownloadTest, ACancelledTransferKeepsItsPartAndTheNextOneContinuesIt) {
  // At 50 KiB a second the 300 KiB take about 6 seconds, so half of it is there after about 3.
  startServer(50 * 1024);
  std::atomic<bool> stop{false};
  {
    TTeamviewerForm form(nullptr);
    // Halfway through, the person presses "取消下載".
    std::thread watcher([&] {
      if (eventually([&] { return stop || sizeOf(program() + ".part") >= kProgramSize / 2; }) && !stop)
        ui::Application().post([&] { form.cancelButton.click(); });
    });
    responder().expectForm("TTeamviewerForm").answer([&](ui::TForm&) {
      form.ostixButton.click();
      EXPECT_FALSE(form.connectPanel.Visible);
      EXPECT_FALSE(form.downloading);
      EXPECT_NE(form.Label1.Caption, kSuccess);
      form.uCancel.click();
    });
    form.ShowModal();
    // Lets the watcher give up if the dialog ended without a cancel. The join must come before the
    // end of the block: the thread uses the form, and destroying a thread not yet joined ends the
    // process.
    stop = true;
    watcher.join();
  }
  EXPECT_FALSE(fs::exists(program()));
  const std::int64_t part = sizeOf(program() + ".part");
  // The cancel comes after half the file has arrived, so the part kept is at least 153600 bytes
  // and still short of the whole.
  EXPECT_GE(part, kProgramSize / 2);
  EXPECT_LT(part, kProgramSize);
  EXPECT_EQ(starts(), 0);

  TTeamviewerForm again(nullptr);
  responder().expectForm("TTeamviewerForm").answer([&](ui::TForm&) {
    again.ostixButton.click();
    EXPECT_EQ(again.Label1.Caption, kSuccess);
    again.uCancel.click();
  });
  again.ShowModal();
  // REST is the FTP command that sets the offset to restart from. Finding it with the exact size
  // of the part shows that the second download continued and did not begin again.
  EXPECT_NE(slurp(dir.file("ftp.log")).find("REST " + std::to_string(part) + "\n"), std::string::npos)
      << slurp(dir.file("ftp.log"));
  EXPECT_EQ(slurp(program()), slurp(dir.file("served/tv.exe")));
  ASSERT_TRUE(eventually([&] { return starts() >= 1; }));
  EXPECT_EQ(starts(), 1);
}

TEST_F(SupportDownloadTest, AProgramThatFailsItsCheckIsNeitherKeptNorRun) {
  startServer(0);
  // A wrong checksum, and none at all: the file that came is thrown away.
  for (std::string sum : {std::string(64, 'a'), std::string()}) {
    clientSettings().supportProgramSha256 = sum;
    TTeamviewerForm form(nullptr);
    responder().expectForm("TTeamviewerForm").answer([&](ui::TForm&) {
      form.ostixButton.click();
      EXPECT_FALSE(form.connectPanel.Visible);
      EXPECT_NE(form.Label1.Caption, kSuccess);
      form.uCancel.click();
    });
    form.ShowModal();
    EXPECT_FALSE(fs::exists(program()));
    // The part goes too, so the next round cannot continue from a rejected file.
    EXPECT_FALSE(fs::exists(program() + ".part"));
  }
  EXPECT_EQ(starts(), 0);
}

TEST_F(SupportDownloadTest, ARefusedLoginSaysSoAndOffersNoSecondTry) {
  startServer(0);
  clientSettings().supportFtpPassword = "wrong";
  TTeamviewerForm form(nullptr);
  responder().expectForm("TTeamviewerForm").answer([&](ui::TForm&) {
    form.ostixButton.click();
    EXPECT_FALSE(form.ostixButton.Visible);
    EXPECT_FALSE(form.connectPanel.Visible);
    form.uCancel.click();
  });
  // The message comes up while the form is being answered, so it has to be registered before
  // ShowModal.
  responder().expectMessage("無法連線").answer(ui::mrOk);
  form.ShowModal();
  EXPECT_FALSE(fs::exists(program()));

  // A program name from the settings that is not a plain file name is
  // refused before anything is asked of the server.
  clientSettings().supportFtpPassword = "s3cret-word";
  // Seen from the till folder this name would land one level up, at tv.exe in the temporary
  // folder, which is the path checked at the end.
  clientSettings().supportProgram = "../tv.exe";
  TTeamviewerForm outside(nullptr);
  responder().expectForm("TTeamviewerForm").answer([&](ui::TForm&) {
    outside.ostixButton.click();
    outside.uCancel.click();
  });
  responder().expectMessage("無法連線").answer(ui::mrOk);
  outside.ShowModal();
  EXPECT_FALSE(fs::exists(dir.file("tv.exe")));
}

TEST_F(SupportDownloadTest, TheLoginScreenStartsTheProgramWhenItIsThereAndElseOffersTheDownload) {
  // Open before the login form is created and closed after the inner block has destroyed it.
  ASSERT_TRUE(localDatabase().open("ZorvantaClient", dir.file("till/ZorvantaClient.jov").c_str()));
  {
    TEmployeeLoginForm login(nullptr);
    login.tvButton.Visible = true;
    responder().expectForm("TEmployeeLoginForm").answer([&](ui::TForm&) {
      login.tvButton.click();  // not there yet: the download dialog
      fs::copy_file(dir.file("served/tv.exe"), program());
      // The served file was written as plain data; the client's copy needs the right to execute
      // before the button can start it.
      fs::permissions(program(), fs::perms::owner_all);
      login.tvButton.click();  // there: started, no dialog
      login.cancel.click();
    });
    // Answers the dialog of the first click. No second one is registered, as the second click
    // finds the program and starts it.
    responder().expectForm("TTeamviewerForm").answer([](ui::TForm& f) {
      auto& d = dynamic_cast<TTeamviewerForm&>(f);
      // The window the text points at stands on the right, drawn.
      EXPECT_FALSE(d.Image1.Picture.Empty());
      EXPECT_GE(d.Image1.Left, d.Label1.Left + d.Label1.Width);
      bool drawn = false;
      // Paints the image without a screen and looks at the drawing operations. A picture must be
      // drawn over more than half the width, so a small mark would not count.
      for (const ui::CanvasOp& op : ui::headless::paint(d.Image1))
        drawn |= (op.kind == ui::CanvasOpKind::StretchDraw || op.kind == ui::CanvasOpKind::Draw) &&
                 op.rect.Right - op.rect.Left > d.Image1.Width / 2;
      EXPECT_TRUE(drawn);
      d.uCancel.click();
    });
    login.ShowModal();
  }
  localDatabase().commit();
  localDatabase().close();
  ASSERT_TRUE(eventually([&] { return starts() >= 1; }));
  // Two clicks but one start: the first click offered the download, which was cancelled.
  EXPECT_EQ(starts(), 1);
}

}  // namespace
