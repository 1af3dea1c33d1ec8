#pragma once
// Every room of the client offers its forms to the others: the menus'
// back-office forms, the main window's till forms, the order screens, the
// report drill-downs and the product form's screens. The program calls it
// once before its main window is made; tests that open forms the way the
// program does call it too (a second call does nothing).
void registerClientForms();
