/*
 * Runs the modal picture dialog: a scan, a file or the opener's own picture stands in
 * Image.Picture, and the print, copy and resize handlers work from there. Scan and file handlers
 * decode into a local TPicture and move it into Image on success, so a failed attempt keeps the
 * picture shown before. The scanner's name and the last width live in the first row of the local
 * ScannerSetup table, and the methods that touch it commit before going on. Control returns to the
 * opener through ModalResult: OK after saving or deleting, cancel on Esc.
 */
#include "client/catalogue/image_scan_form.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>

#include "client/catalogue/image_scanner.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/dialogs.h"
#include "common/exception_list.h"
#include "engine/cursor.h"
#include "schema/photo.h"
#include "schema/terminal_setup.h"
#include "ui/form_kit.h"
#include "ui/printers.h"

using namespace ui;

namespace {

// The JPEG quality of a saved copy and of a resized picture.
constexpr int pictureQuality = 85;

// The last four characters of a file name, in capitals (".JPG", ".BMP").
std::string endingOf(const std::string& file) {
  // A name shorter than four characters is taken whole, because size() - 4 would wrap round to a
  // huge unsigned number. "card.jpg" gives ".JPG"; "card.jpeg" gives "JPEG", without the dot, and
  // matches neither ending the callers accept.
  std::string ending = file.size() >= 4 ? file.substr(file.size() - 4) : file;
  // The lambda takes an unsigned char because toupper is undefined for negative values, which
  // bytes above 127 can be where char is signed.
  std::transform(ending.begin(), ending.end(), ending.begin(), [](unsigned char c) { return std::toupper(c); });
  return ending;
}

bool writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in its failed state and the write then does nothing, so this
  // one test reports either fault.
  return static_cast<bool>(out);
}

}  // namespace

TImageScanForm::TImageScanForm(TComponent* owner) : TForm(owner) {
  Name = "ImageScanForm";
  Caption = "圖案文件資料";
  Position = TPosition::poScreenCenter;
  setClientSize(640, 560);
  kit::place(Image, 8, 8, 460, 460);
  Image.Stretch = true;
  kit::label(Label3, "文件名稱:", 8, 484);
  kit::place(name, 80, 480, 200, 26);
  Label3.Visible = false;
  name.Visible = false;
  kit::label(Label4, "Resize (Width):", 290, 484);
  kit::place(size, 400, 480, 68, 26).setText("0");
  const std::pair<TButton*, const char*> buttons[] = {{&scanButton, "掃描文件"},  {&selectScanerButton, "選擇掃瞄機"},
                                                      {&imageButton, "選擇"},      {&saveButton, "另外儲存"},
                                                      {&deleteImageButton, "刪除圖案"}, {&cPrint, "列印"}};
  // Six buttons share one column, each 40 high with a gap of 6: their tops run 8, 54, 100, 146,
  // 192, 238, and the last ends at 278, well above uSave at 420.
  int top = 8;
  for (const auto& [b, caption] : buttons) {
    kit::place(*b, 480, top, 150, 40).Caption = caption;
    top += 46;
  }
  using Self = TImageScanForm;
  kit::bindAction(saveAction, "儲存 F4", "F4", std::bind_front(&Self::saveActionExecute, this));
  kit::bindAction(Action1, "退出 Esc", "Esc", std::bind_front(&Self::Action1Execute, this));
  kit::place(uSave, 480, 420, 150, 44).setAction(&saveAction);
  kit::place(cCancel, 480, 470, 150, 44).setAction(&Action1);
  // Saving starts disabled; the scan and file handlers enable it, so a dialog opened just to look
  // at a picture offers nothing to save.
  saveAction.setEnabled(false);
  scanButton.OnClick = std::bind_front(&Self::scanButtonClick, this);
  selectScanerButton.OnClick = std::bind_front(&Self::selectScanerButtonClick, this);
  imageButton.OnClick = std::bind_front(&Self::imageButtonClick, this);
  deleteImageButton.OnClick = std::bind_front(&Self::deleteImageButtonClick, this);
  saveButton.OnClick = std::bind_front(&Self::saveButtonClick, this);
  cPrint.OnClick = std::bind_front(&Self::cPrintClick, this);
  OpenDialog1.Filter = "JPeg Image (*.jpg)|*.jpg|Bitmap (*.bmp)|*.bmp";
  // Copied after OpenDialog1's filter is set; turned round, the save dialog would get an empty
  // filter.
  SaveDialog1.Filter = OpenDialog1.Filter;
  SaveDialog1.DefaultExt = ".jpg";
  OnShow = std::bind_front(&Self::FormShow, this);
}

// ---- the terminal's scanner -------------------------------------------------------------

std::string TImageScanForm::rememberedScanner() {
  if (!localDatabase().isOpen()) return {};
  dbCursor<ScannerSetup> setup;
  // The name is copied into a string of its own before the commit. No row yet and a row without a
  // scanner both give "", which scanButtonClick takes as "ask the user".
  std::string device = setup.selectAll() > 0 ? setup.current()->scanner : "";
  localDatabase().commit();
  return device;
}

void TImageScanForm::rememberScanner(const std::string& device) {
  if (!localDatabase().isOpen()) return;
  {
    // The inner block destroys the updating cursor before the commit below it.
    dbCursor<ScannerSetup> setup(dbCursorForUpdate);
    if (setup.selectAll() > 0) {
      // Just the scanner changes in an existing row, so the width that saveActionExecute keeps in
      // the same row survives. The first choice on a terminal inserts the row instead.
      setup.current()->scanner = device.c_str();
      setup.update();
    } else {
      ScannerSetup row;
      row.scanner = device.c_str();
      row.used = true;
      insert(row);
    }
  }
  localDatabase().commit();
}

std::string TImageScanForm::chooseScanner(ImageScanner& scanner) {
  // The library must already be loaded by the caller: devices() returns an empty list otherwise,
  // and the picker would open with nothing to choose.
  const std::vector<ScannerDevice> found = scanner.devices();
  TExceptionListForm picker(this);
  picker.Caption = "選擇掃瞄機";
  picker.title.Visible = false;
  picker.pickMode = true;
  kit::setColumns(picker.grid, {{"掃瞄機", 200}, {"廠商", 120}, {"型號", 200}});
  // Row 0 is the heading and device i stands in row i + 1. With two scanners there are three rows,
  // and picking row 2 returns found[1].
  picker.grid.setRowCount(1 + static_cast<int>(found.size()));
  picker.grid.setFixedRows(found.empty() ? 0 : 1);
  picker.grid.setFixedCols(0);
  for (std::size_t i = 0; i < found.size(); ++i) {
    const int r = static_cast<int>(i) + 1;
    picker.grid.Cells[0][r] = found[i].name;
    picker.grid.Cells[1][r] = found[i].vendor;
    picker.grid.Cells[2][r] = found[i].model;
  }
  if (!found.empty()) picker.grid.setRow(1);
  if (picker.ShowModal() != mrOk) return {};
  const int row = picker.grid.Row();
  // The range test turns the heading row, and OK pressed in an empty list, into "" instead of an
  // index outside `found`.
  return row >= 1 && row <= static_cast<int>(found.size()) ? found[static_cast<std::size_t>(row - 1)].name
                                                           : std::string();
}

// ---- handlers ---------------------------------------------------------------------------

void TImageScanForm::FormShow(TObject*) {
  if (!localDatabase().isOpen()) return;
  std::string device;
  bool hasRow = false;
  {
    // The row's values are copied out and the cursor is gone before the automatic scan starts,
    // since scanButtonClick opens cursors of its own on the same table.
    dbCursor<ScannerSetup> setup;
    if (setup.selectAll() > 0) {
      hasRow = true;
      // Without a row the box keeps the constructor's "0", which means no resizing.
      size.setText(std::to_string(setup.current()->size));
      device = setup.current()->scanner;
    }
    localDatabase().commit();
  }
  // A terminal with its scanner chosen scans at once into an empty dialog.
  if (hasRow && !device.empty() && Image.Picture.Empty() && scanButton.Visible) scanButtonClick(this);
}

void TImageScanForm::scanButtonClick(TObject*) {
  ImageScanner scanner;
  if (!scanner.load()) {
    showMessageBox("找不到TWAIN_32.DLL檔案.", this);
    return;
  }
  std::string device = rememberedScanner();
  if (device.empty()) {
    // The picker opens while the library is still loaded, because listing devices needs it. The
    // choice is stored and read back, so the scan uses what the setup row holds; a cancelled
    // picker leaves the name empty and the method ends without a scan.
    rememberScanner(chooseScanner(scanner));
    device = rememberedScanner();
  }
  TBitmap frame;
  // An empty name skips acquire altogether. The library is unloaded before the result is tested,
  // so it does not stay open while the picture is encoded and decoded.
  const bool scanned = !device.empty() && scanner.acquire(device, frame);
  scanner.unload();
  if (!scanned) return;
  // The frame goes through the picture decoder like a file does: the
  // pixel cap holds whatever the device sent.
  TPicture picture;
  if (!picture.loadFromBytes(encodeJpeg(frame, pictureQuality))) return;
  Image.Picture = std::move(picture);
  saveAction.setEnabled(true);
}

void TImageScanForm::selectScanerButtonClick(TObject*) {
  ImageScanner scanner;
  if (!scanner.load()) return;
  rememberScanner(chooseScanner(scanner));
  scanner.unload();
}

void TImageScanForm::imageButtonClick(TObject*) {
  if (!OpenDialog1.Execute()) return;
  const std::string ending = endingOf(OpenDialog1.FileName);
  if (ending == ".BMP" || ending == ".JPG") {
    // Decoded within the pixel cap; a file that is no such picture leaves
    // the picture as it was.
    TPicture picture;
    if (picture.LoadFromFile(OpenDialog1.FileName)) Image.Picture = std::move(picture);
  }
  saveAction.setEnabled(true);
}

void TImageScanForm::deleteImageButtonClick(TObject*) {
  if (!askYesNo("刪除現在圖案?", this)) return;
  // An empty picture with OK tells the opener to drop its picture. This closes the dialog
  // directly, because saveActionExecute refuses an empty picture; the stored width is not touched.
  Image.Picture.Clear();
  ModalResult = mrOk;
}

void TImageScanForm::saveButtonClick(TObject*) {
  if (!SaveDialog1.Execute()) return;
  const std::string& file = SaveDialog1.FileName;
  const std::string ending = endingOf(file);
  std::string bytes;
  // Encoding in memory comes before the file is opened for truncation, so an ending other than
  // .BMP or .JPG returns with no file touched.
  if (ending == ".BMP") bytes = encodeBmp(Image.Picture.Bitmap);
  else if (ending == ".JPG") bytes = encodeJpeg(Image.Picture.Bitmap, pictureQuality);
  else return;
  if (!writeFile(file, bytes)) {
    showMessageBox("無法儲存 " + file, this);
    return;
  }
  showMessageBox("咭片已儲存在" + file, this);
}

void TImageScanForm::cPrintClick(TObject*) {
  const TBitmap& picture = Image.Picture.Bitmap;
  if (picture.Empty()) return;
  TPrintDocument page;
  page.Title = Caption;
  page.MarginLeft = page.MarginTop = page.MarginRight = page.MarginBottom = 12.7;  // 720 twips
  page.setOrientation(TPrinterOrientation::poLandscape);
  // The picture is drawn 1024 canvas units wide with its proportions kept: 2048 x 1536 gives a
  // scale of 0.5 and a drawing of 1024 x 768, while a narrower picture is enlarged. The Empty test
  // above keeps the width from being zero here.
  const double scale = 1024.0 / picture.Width();
  page.Canvas().StretchDraw(TRect(5, 5, 5 + static_cast<int>(picture.Width() * scale),
                                  5 + static_cast<int>(picture.Height() * scale)),
                            picture);
  page.Print("", 1, 1);
}

void TImageScanForm::saveActionExecute(TObject*) {
  // The constructor hides the name box, so a name is demanded just when an opener has made the box
  // visible.
  if (name.Visible && name.Text().find_first_not_of(" \t") == std::string::npos) {
    showMessageBox("請輸入名稱2.", this);
    name.SetFocus();
    return;
  }
  if (Image.Picture.Empty()) {
    showMessageBox("請輸入圖案.", this);
    return;
  }
  int width = 0;
  try {
    // The width is parsed before anything is stored, so text that is no number leaves both the
    // setup row and the picture unchanged.
    width = parseIntText(size.Text());
  } catch (const EConvertError& e) {
    MessageDlg(e.what(), MsgType::mtError, MsgButtons::mbOK);
    return;
  }
  if (localDatabase().isOpen()) {
    {
      dbCursor<ScannerSetup> setup(dbCursorForUpdate);
      if (setup.selectAll() > 0) {
        setup.current()->size = width;
        setup.update();
      } else {
        ScannerSetup row;
        row.size = width;
        row.used = true;
        insert(row);
      }
    }
    localDatabase().commit();
  }
  if (width != 0) {
    // The shown bitmap is encoded, resizeJpegToWidth replaces the bytes in `jpeg`, and these are
    // decoded again. If either step fails the picture keeps its full size and the dialog still
    // closes with OK. A width of 0 skips all this and avoids another JPEG encoding.
    std::string jpeg = encodeJpeg(Image.Picture.Bitmap, pictureQuality);
    TPicture resized;
    if (resizeJpegToWidth(width, jpeg) && resized.loadFromBytes(jpeg)) Image.Picture = std::move(resized);
  }
  ModalResult = mrOk;
}

// Image may already hold a new scan or file here; the cancel result is what tells the opener not
// to take it.
void TImageScanForm::Action1Execute(TObject*) { ModalResult = mrCancel; }
