/*
 * Holds the one shared set of form openers, empty until set.
 */
#include "client/forms/till_forms.h"

TillForms& tillForms() {
  static TillForms forms;
  return forms;
}
