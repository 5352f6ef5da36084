#pragma once
// The platform's folders include each other.
#include "framework/framework_wnd.h"
#include "win/win_user.h"
