/*
 * Lays out a dialog with one masked text box and ends it by setting ModalResult: Enter in the box
 * and the login button give mrOk, the cancel button and its action mrCancel. The typed text stays
 * in the box for the opener to read.
 */
#include "client/dialogs/access_code_form.h"

#include <functional>

#include "ui/form_kit.h"

using namespace ui;

TLoginForm::TLoginForm(TComponent* owner) : TForm(owner) {
  Name = "LoginForm";
  Caption = "密碼";
  Position = TPosition::poScreenCenter;
  setClientSize(508, 275);
  kit::label(Label2, "請輸入密碼:", 40, 40);
  kit::place(password, 40, 72, 428, 32).PasswordChar = '*';
  password.OnKeyPress = std::bind_front(&TLoginForm::passwordKeyPress, this);
  kit::place(savePassword, 40, 116, 200, 24).Caption = "儲存密碼";
  savePassword.Visible = false;
  kit::place(login, 120, 180, 120, 56).Caption = "登入";
  login.OnClick = std::bind_front(&TLoginForm::loginClick, this);
  kit::bindAction(cancelAction, "取消 F12", "Esc", std::bind_front(&TLoginForm::cancelActionExecute, this));
  kit::place(cancel, 268, 180, 120, 56).Caption = "離開";
  cancel.OnClick = std::bind_front(&TLoginForm::cancelActionExecute, this);
  ActiveControl = &password;
}

void TLoginForm::passwordKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  // Clears the key, passed by reference, so Enter is not also handled as typed input.
  key = 0;
  loginClick(nullptr);
}

void TLoginForm::loginClick(TObject*) { ModalResult = mrOk; }

void TLoginForm::cancelActionExecute(TObject*) { ModalResult = mrCancel; }
