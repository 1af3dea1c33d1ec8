// Every kind of control on the Qt back end (QT_QPA_PLATFORM=offscreen):
// the showcase form is shown, driven by Qt's own mouse, key, wheel and
// context-menu events, and its state read back from the model; its picture
// is checked where a cashier would look.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/big5.h"
#include "testing/temp_dir.h"
#include "ui/qt/qt_backend.h"
#include "ui/qt/tests/qt_test_support.h"
#include "ui/tests/showcase_form.h"

namespace {

using namespace ui;
using sample::TShowcaseForm;
using Log = std::vector<std::string>;

std::string big5(const char* utf8) { return platform::utf8ToBig5(utf8); }
QString q(const char* utf8) { return QString::fromUtf8(utf8); }

void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
           Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QMouseEvent e(type, at, w->mapToGlobal(at), button, held, mods);
  QApplication::sendEvent(w, &e);
}

void click(QWidget* w, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, mods);
  mouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, mods);
}

void key(QWidget* w, int k, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent e(QEvent::KeyPress, k, mods, text);
  QApplication::sendEvent(w, &e);
}

void wheel(QWidget* w, int delta) {
  QPoint at(10, 40);
  QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                false);
  QApplication::sendEvent(w, &e);
}

// Runs fn once the next modal loop or pop-up is running.
void whenOpen(std::function<void()> fn) { QTimer::singleShot(0, std::move(fn)); }

class ShowcaseQtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qt_test::installQt();
    form = std::make_unique<TShowcaseForm>(nullptr);
    form->Show();
    QApplication::processEvents();
  }
  void TearDown() override { form.reset(); }
  template <class W>
  W* widget(const TControl& c) {
    QWidget* w = ui::qt::widgetFor(c);
    EXPECT_NE(w, nullptr);
    return static_cast<W*>(w);
  }
  std::unique_ptr<TShowcaseForm> form;
};

TEST_F(ShowcaseQtTest, EditsTakeKeypadPunctuationAndPaste) {
  auto* edit = widget<QLineEdit>(form->barcode);
  key(edit, Qt::Key_7, "7", Qt::KeypadModifier);
  key(edit, Qt::Key_Period, ".", Qt::KeypadModifier);
  key(edit, Qt::Key_5, "5");
  key(edit, Qt::Key_Period, ".");
  key(edit, Qt::Key_Minus, "-");
  key(edit, Qt::Key_Exclam, "!", Qt::ShiftModifier);
  EXPECT_EQ(form->barcode.Text(), "7.5.-!");
  EXPECT_EQ(form->log, (Log{"key:103", "key:110", "key:53", "key:190", "key:189", "key:49"}));
  EXPECT_EQ(edit->text(), "7.5.-!");

  // Ctrl+V pastes the system clipboard's text; a click puts the caret
  // where it lands.
  QGuiApplication::clipboard()->setText(q("中文"));
  key(edit, Qt::Key_V, "\x16", Qt::ControlModifier);
  EXPECT_EQ(form->barcode.Text(), "7.5.-!" + big5("中文"));
  EXPECT_EQ(edit->text(), q("7.5.-!中文"));
  click(edit, QPoint(edit->width() - 4, edit->height() / 2));
  EXPECT_EQ(form->barcode.SelStart(), static_cast<int>(form->barcode.Text().size()));
  click(edit, QPoint(2, edit->height() / 2));
  EXPECT_EQ(form->barcode.SelStart(), 0);
  EXPECT_EQ(edit->cursorPosition(), 0);

  // Ctrl+C copies the model's selection to the system clipboard.
  form->barcode.SelectAll();
  ui::qt::sync();
  key(edit, Qt::Key_C, "\x03", Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), q("7.5.-!中文"));

  // F2 runs the form's action; the memo takes Enter as a new line.
  key(edit, Qt::Key_F2);
  EXPECT_EQ(form->log.back(), "save:" + form->barcode.Text());
  auto* memo = widget<QPlainTextEdit>(form->remark);
  click(memo->viewport(), QPoint(memo->viewport()->width() - 4, 6));
  key(memo, Qt::Key_Return, "\r");
  key(memo, Qt::Key_A, "a");
  EXPECT_EQ(form->remark.Text(), big5("少冰") + "\r\na");
  EXPECT_EQ(memo->toPlainText(), q("少冰\na"));
}

TEST_F(ShowcaseQtTest, ButtonsChecksRadiosListsAndPagesAnswerClicksAndKeys) {
  click(widget<QPushButton>(form->saveButton), QPoint(10, 10));
  EXPECT_EQ(form->log, Log{"save:"});
  auto* check = widget<QCheckBox>(form->printCheck);
  click(check, QPoint(8, check->height() / 2));
  EXPECT_TRUE(form->printCheck.Checked());
  auto* take = widget<QRadioButton>(form->takeAway);
  click(take, QPoint(8, take->height() / 2));
  EXPECT_TRUE(form->takeAway.Checked());
  EXPECT_FALSE(form->dineIn.Checked());
  EXPECT_FALSE(widget<QRadioButton>(form->dineIn)->isChecked());

  // The drop-down list steps with the arrow keys and opens with F4.
  auto* payment = widget<QComboBox>(form->payment);
  click(payment, QPoint(5, 5));
  whenOpen([] { QApplication::activePopupWidget() ? QApplication::activePopupWidget()->hide() : void(); });
  QApplication::processEvents();
  form->payment.DroppedDown = false;
  form->payment.SetFocus();
  ui::qt::sync();
  key(payment, Qt::Key_Down);
  EXPECT_EQ(form->payment.ItemIndex(), 1);
  EXPECT_EQ(payment->currentIndex(), 1);
  key(payment, Qt::Key_F4);
  EXPECT_TRUE(form->payment.DroppedDown);
  EXPECT_TRUE(payment->view()->isVisible());
  payment->hidePopup();
  EXPECT_FALSE(form->payment.DroppedDown);

  // The typed combo box takes text.
  auto* name = widget<QComboBox>(form->customerName);
  form->customerName.SetFocus();
  ui::qt::sync();
  key(name->lineEdit(), Qt::Key_unknown, q("林"));
  EXPECT_EQ(form->customerName.Text(), big5("林"));
  EXPECT_EQ(name->currentText(), q("林"));

  // The up-down button steps its edit; the progress bar shows its position.
  auto buttons = widget<QWidget>(form->personUpDown)->findChildren<QToolButton*>();
  ASSERT_EQ(buttons.size(), 2);
  click(buttons[0], QPoint(3, 3));
  EXPECT_EQ(form->personCount.Text(), "3");
  EXPECT_EQ(widget<QProgressBar>(form->progress)->value(), 40);
  EXPECT_EQ(widget<QGroupBox>(form->totals)->title(), q("合計"));

  // A tab click shows the other page; its lists answer clicks and keys.
  auto* tabs = widget<QTabWidget>(form->pages);
  click(tabs->tabBar(), tabs->tabBar()->tabRect(1).center());
  EXPECT_EQ(form->pages.ActivePageIndex(), 1);
  EXPECT_EQ(tabs->currentIndex(), 1);
  auto* branches = widget<QListWidget>(form->branches);
  click(branches->viewport(), branches->visualItemRect(branches->item(2)).center());
  EXPECT_EQ(form->branches.ItemIndex(), 2);
  // The check list lays its items out in two columns; Space ticks the current one.
  auto* columns = widget<QListWidget>(form->columnsList);
  EXPECT_GT(columns->visualItemRect(columns->item(5)).left(), columns->visualItemRect(columns->item(0)).left());
  click(columns->viewport(), columns->visualItemRect(columns->item(4)).center());
  EXPECT_EQ(form->columnsList.ItemIndex(), 4);
  key(columns, Qt::Key_Space, " ");
  EXPECT_TRUE(form->columnsList.Checked(4));
  EXPECT_EQ(columns->item(4)->checkState(), Qt::Checked);
}

TEST_F(ShowcaseQtTest, DatePickerTakesKeysUnderQt) {
  auto* picker = widget<QDateTimeEdit>(form->transDate);
  form->transDate.SetFocus();
  ui::qt::sync();
  key(picker, Qt::Key_Up);
  key(picker, Qt::Key_Right);
  key(picker, Qt::Key_0, "0");
  key(picker, Qt::Key_8, "8");
  EXPECT_EQ(DateToStr(form->transDate.DateTime()), "2025/08/17");
  EXPECT_EQ(picker->date(), QDate(2025, 8, 17));
  EXPECT_EQ(picker->currentSectionIndex(), 2);  // on to the day
}

TEST_F(ShowcaseQtTest, GridScrollsSelectsWholeRowsAndSizesColumns) {
  auto* view = widget<QWidget>(form->lines);
  QScrollBar* vbar = nullptr;
  for (QScrollBar* b : view->parentWidget()->findChildren<QScrollBar*>())
    if (b->orientation() == Qt::Vertical) vbar = b;
  ASSERT_NE(vbar, nullptr);
  EXPECT_TRUE(vbar->isVisible());
  EXPECT_EQ(vbar->maximum(), form->lines.maxTopRow());

  // A click selects the whole row; Ctrl+End goes to the last row.
  TRect cell = form->lines.CellRect(2, 3);
  click(view, QPoint(cell.Left + 5, cell.Top + 5));
  EXPECT_EQ(form->lines.Row(), 3);
  QImage shot = view->grab().toImage();
  TRect first = form->lines.CellRect(1, 3), last = form->lines.CellRect(3, 3);
  EXPECT_EQ(shot.pixelColor(first.Left + 2, first.Bottom - 2), QColor(0x00, 0x78, 0xD7));
  EXPECT_EQ(shot.pixelColor(last.Right - 2, last.Bottom - 2), QColor(0x00, 0x78, 0xD7));
  key(view, Qt::Key_End, QString(), Qt::ControlModifier);
  EXPECT_EQ(form->lines.Row(), 100);
  EXPECT_EQ(form->lines.TopRow(), form->lines.maxTopRow());
  EXPECT_EQ(vbar->value(), form->lines.TopRow());

  // The wheel (on the focused grid) back to the top and down to the end.
  QWidget* window = widget<QWidget>(*form);
  for (int i = 0; i < 120; ++i) wheel(view, 120);
  EXPECT_EQ(form->lines.TopRow(), 1);
  for (int i = 0; i < 240; ++i) wheel(view, -60);  // half notches add up
  EXPECT_EQ(form->lines.TopRow(), form->lines.maxTopRow());
  (void)window;

  // The scroll bar itself moves the rows.
  vbar->setValue(10);
  EXPECT_EQ(form->lines.TopRow(), 10);

  // A header border dragged to the right widens its column.
  TRect header = form->lines.CellRect(2, 0);
  QPoint border(header.Right, 8);
  mouse(view, QEvent::MouseMove, border, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(view->cursor().shape(), Qt::SplitHCursor);
  mouse(view, QEvent::MouseButtonPress, border, Qt::LeftButton, Qt::LeftButton);
  mouse(view, QEvent::MouseMove, border + QPoint(20, 0), Qt::NoButton, Qt::LeftButton);
  mouse(view, QEvent::MouseMove, border + QPoint(35, 0), Qt::NoButton, Qt::LeftButton);
  mouse(view, QEvent::MouseButtonRelease, border + QPoint(35, 0), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(form->lines.ColWidths[2], 165 + 35);

  // The right button opens the grid's pop-up menu.
  form->log.clear();
  whenOpen([] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions().front()->text(), q("刪除此項"));
    menu->actions().front()->trigger();
    menu->close();
  });
  QContextMenuEvent context(QContextMenuEvent::Mouse, QPoint(20, 60), view->mapToGlobal(QPoint(20, 60)));
  QApplication::sendEvent(view, &context);
  EXPECT_EQ(form->log, Log{"remove:100"});
}

TEST_F(ShowcaseQtTest, BoardsReportMovesAndSplittersDrag) {
  auto* board = widget<QWidget>(form->product);
  form->log.clear();
  TRect cell = form->product.CellRect(1, 0);
  mouse(board, QEvent::MouseMove, QPoint(cell.Left + 10, cell.Top + 10), Qt::NoButton, Qt::NoButton);
  TRect other = form->product.CellRect(2, 1);
  mouse(board, QEvent::MouseMove, QPoint(other.Left + 10, other.Top + 10), Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(form->log, (Log{"over:" + big5("拿鐵"), "over:" + big5("焦糖瑪奇朵")}));
  // A touch on a board cell: the board takes it, the grid selects nothing.
  click(board, QPoint(cell.Left + 10, cell.Top + 10));
  EXPECT_EQ(form->log.back(), "board:" + big5("拿鐵"));

  // The splitter under the category board: dragged down 40 pixels.
  auto* splitter = widget<QWidget>(form->boardSplitter);
  EXPECT_EQ(splitter->cursor().shape(), Qt::SplitVCursor);
  int height = form->category.Height;
  mouse(splitter, QEvent::MouseButtonPress, QPoint(20, 2), Qt::LeftButton, Qt::LeftButton);
  mouse(splitter, QEvent::MouseMove, QPoint(20, 2 + 40), Qt::NoButton, Qt::LeftButton);
  mouse(splitter, QEvent::MouseButtonRelease, QPoint(20, 2), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(form->category.Height, height + 40);
  EXPECT_EQ(widget<QWidget>(form->category)->parentWidget()->height(), height + 40);
  EXPECT_EQ(splitter->y(), height + 40);

  // The board switches: a click lowers the other one.
  click(widget<QWidget>(form->packagePanel), QPoint(20, 20));
  EXPECT_EQ(form->packagePanel.BevelOuter, TBevelCut::bvLowered);
  EXPECT_EQ(form->productPanel.BevelOuter, TBevelCut::bvRaised);
}

TEST_F(ShowcaseQtTest, MenuBarMinimisingAndMessageCaptions) {
  auto* window = widget<QWidget>(*form);
  auto* bar = window->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  ASSERT_EQ(bar->actions().size(), 1);
  EXPECT_EQ(bar->actions()[0]->text(), q("檔案"));
  QMenu* file = bar->actions()[0]->menu();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->actions().size(), 2);
  file->actions()[1]->trigger();
  EXPECT_EQ(form->log, Log{"exit"});
  // The client area sits below the menu bar at the form's client size.
  EXPECT_EQ(window->height(), form->Height + bar->height());

  // Minimised by the person, restored by the program.
  window->showMinimized();
  QApplication::processEvents();
  EXPECT_EQ(form->WindowState, TWindowState::wsMinimized);
  form->WindowState = TWindowState::wsNormal;
  ui::qt::sync();
  EXPECT_FALSE(window->isMinimized());

  // A question with the caller's captions, answered with the second button.
  QStringList seen;
  whenOpen([&seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* b : box->buttons()) seen << b->text();
    for (QAbstractButton* b : box->buttons())
      if (b->text() == q("不儲存")) b->click();
  });
  int answer = MessageDlg(big5("介面位置改了, 是否儲存?"), MsgType::mtConfirmation, MsgButtons::mbYesNo,
                          {big5("儲存"), big5("不儲存")});
  EXPECT_EQ(answer, mrNo);
  EXPECT_TRUE(seen.contains(q("儲存")));
  EXPECT_TRUE(seen.contains(q("不儲存")));
  // Without captions the buttons speak Chinese.
  seen.clear();
  whenOpen([&seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* b : box->buttons()) seen << b->text();
    box->buttons().front()->click();
  });
  MessageDlg(big5("刪除?"), MsgType::mtConfirmation, MsgButtons::mbOKCancel);
  EXPECT_TRUE(seen.contains(q("確定")));
  EXPECT_TRUE(seen.contains(q("取消")));
}

TEST_F(ShowcaseQtTest, AnEventSyncsOnlyTheFormsItCanHaveChanged) {
  std::vector<std::unique_ptr<TShowcaseForm>> others;
  for (int i = 0; i < 5; ++i) {
    others.push_back(std::make_unique<TShowcaseForm>(nullptr));
    others.back()->Show();
  }
  form->Show();  // the one typed into is the active one
  ui::qt::sync();
  auto* edit = widget<QLineEdit>(form->barcode);
  std::size_t before = ui::qt::controlsSynced();
  key(edit, Qt::Key_1, "1");
  std::size_t cost = ui::qt::controlsSynced() - before;
  EXPECT_GT(cost, 0u);
  EXPECT_LE(cost, form->ComponentCount() + 1u);
  // The other forms catch up when the events pause.
  others[2]->totalLabel.Caption = big5("總數量: 1");
  QEventLoop loop;
  QTimer::singleShot(200, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_GE(ui::qt::controlsSynced() - before, 6 * cost);
}

TEST_F(ShowcaseQtTest, PictureShowsLinesBevelsAndPanelColours) {
  testing_support::TempDir dir;
  std::string png = dir.file("showcase.png");
  ASSERT_TRUE(ui::qt::grabForm(*form, png));
  if (const char* keep = std::getenv("ZORVANTA_SCREENSHOT_DIR")) ui::qt::grabForm(*form, std::string(keep) + "/showcase.png");
  QImage shot(QString::fromLocal8Bit(png.c_str()));
  ASSERT_FALSE(shot.isNull());
  QWidget* window = widget<QWidget>(*form);
  auto at = [&](const TControl& c, int x, int y) {
    QPoint p = widget<QWidget>(c)->mapTo(window, QPoint(x, y));
    return shot.pixelColor(p);
  };

  // Grid lines between the order lines' cells (a row that is not selected).
  TRect cell = form->lines.CellRect(2, 5);
  EXPECT_EQ(at(form->lines, cell.Right, cell.Top + 5), QColor(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(at(form->lines, cell.Left + 5, cell.Bottom), QColor(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(at(form->lines, cell.Left + 60, cell.Top + 3), QColor(0xFF, 0xFF, 0xFF));

  // The lowered panel is darker on its top and left edges than on the
  // others; the raised switch the other way round.
  const TPanel& active = form->productPanel;
  EXPECT_LT(at(active, 0, 20).lightness(), at(active, active.Width - 1, 20).lightness());
  EXPECT_LT(at(active, 20, 0).lightness(), at(active, 20, active.Height - 1).lightness());
  const TPanel& idle = form->packagePanel;
  EXPECT_GT(at(idle, 0, 20).lightness(), at(idle, idle.Width - 1, 20).lightness());

  // The caption on the coloured top panel has the panel's colour around
  // its text, not a grey box of its own.
  QColor panel = at(form->topPanel, 4, 60);
  EXPECT_EQ(panel, QColor(0xFF, 0xFF, 0xC0));
  int panelColoured = 0, grey = 0, dark = 0;
  for (int y = 0; y < form->barcodeLabel.Height; ++y)
    for (int x = 0; x < form->barcodeLabel.Width; ++x) {
      QColor c = at(form->barcodeLabel, x, y);
      if (c == panel) ++panelColoured;
      if (c == QColor(0xF0, 0xF0, 0xF0)) ++grey;
      if (c.lightness() < 100) ++dark;
    }
  EXPECT_GT(panelColoured, form->barcodeLabel.Width * form->barcodeLabel.Height / 3);
  EXPECT_EQ(grey, 0);
  EXPECT_GT(dark, 10);  // the text is there, in a Chinese font

  // The whole label fits its text: its last column is the panel's colour.
  for (int y = 0; y < form->barcodeLabel.Height; ++y)
    EXPECT_EQ(at(form->barcodeLabel, form->barcodeLabel.Width - 1, y).lightness() >= 100, true);
}

}  // namespace
