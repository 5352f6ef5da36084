// A control includes its own folder, the dialogs and report pages below it
// and the controls' messages.
#include "../uikit/overlay_messages.h"
#include "dialogs/edit_label_dialog.h"
#include "gain_slider.h"
#include "platform/win/win_types.h"
#include "reportpages/report_viewer.h"
