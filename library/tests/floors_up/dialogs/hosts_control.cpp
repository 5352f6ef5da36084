// A dialog reaching a control's class through a relative spelling: refused
// (a dialog needs only the control's class name and messages).
#include "../overlayctl/overlay_plot_control.h"
#include "../uikit/overlay_messages.h"
