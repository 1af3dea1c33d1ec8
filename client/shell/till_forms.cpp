/*
 * Holds the one TillForms object, built on the first call and shared by later callers.
 */
#include "client/shell/till_forms.h"

TillForms& tillForms() {
  static TillForms forms;
  return forms;
}
