#pragma once
// Everything a form needs from the window layer.
#include "ui/actions.h"
#include "ui/clipboard.h"
#include "ui/controls.h"
#include "ui/date_time.h"
#include "ui/dialogs.h"
#include "ui/forms.h"
#include "ui/graphics.h"
#include "ui/grids.h"
#include "ui/ini_file.h"
#include "ui/printers.h"
#include "ui/stdctrls.h"
#include "ui/types.h"
