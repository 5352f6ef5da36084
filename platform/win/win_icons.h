#pragma once
// Icons drawn onto a device context (the pictures of icon resources, see
// win_resources.h).
#include "win_export.h"
#include "win_types.h"

#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003
#define DI_COMPAT 0x0004
#define DI_DEFAULTSIZE 0x0008
// Draws an icon from LoadIconA at (x, y) in logical units: DI_NORMAL its
// picture over what is there (clear pixels let it show), DI_IMAGE the
// picture alone (clear pixels black), DI_MASK the mask alone (black where
// the icon is opaque, white where clear). Width or height 0 take the
// icon's own size, or the system icon size with DI_DEFAULTSIZE; other
// sizes stretch it (nearest pixel). A brush fills the rectangle first.
// FALSE for a handle that is no icon or flags that draw nothing.
WINAPI_EXPORT BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int width, int height, UINT step,
                              HBRUSH background, UINT flags);
// DrawIconEx at the system icon size with DI_NORMAL.
WINAPI_EXPORT BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);
