#pragma once
// Offers the layout designers to the back-office menus: the label
// designer ("條碼設定") edits the terminal's label sheet in place.
void registerLayoutForms();
