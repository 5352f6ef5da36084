// Edit-field helpers of the dialogs.
#include "common/edit_field_helpers.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "win/win_user.h"

namespace {
constexpr int kTextRoom = 198;  // 197 characters and the NUL
}

int32_t kelt::ui::TakeEditText(CWnd* dialog, uint16_t controlId, size_t maxLength, char* buffer, size_t bufferSize) {
  if (!dialog || !buffer || bufferSize == 0) return 0;
  HWND field = ::GetDlgItem(dialog->GetSafeHwnd(), controlId);
  if (!field) return 0;
  // The field's whole text up to its limit, within the caller's buffer.
  const size_t keep = std::min(maxLength, bufferSize - 1);
  std::vector<char> text(keep + 2, 0);
  ::GetWindowTextA(field, text.data(), int(text.size()));
  text[keep] = 0;
  int32_t changed = 0;
  if (std::strcmp(text.data(), buffer) != 0) {
    std::memcpy(buffer, text.data(), std::strlen(text.data()) + 1);
    changed = 1;
  }
  ::SetWindowTextA(field, buffer);
  return changed;
}

KELT_API int32_t HandleKillEditString(CWnd* dialog, uint16_t controlId, uint16_t maxLength, char* buffer) {
  return kelt::ui::TakeEditText(dialog, controlId, maxLength, buffer, kTextRoom);
}
