// Report pages lie below the dialogs: refused.
#include "dialogs/edit_label_dialog.h"
#include "reportpages/report_viewer.h"
