// The user's say over a time-event section with errors.
#include "time_event_review.h"

#include "win/win_user.h"

BOOL ReviewTimeEventErrors(HWND window, const char* path, const char* sourcePath, uint16_t moduleId,
                           uint16_t moduleAddress, const char* tag, int32_t ask) {
  // A null path or tag, or an ask of 0, returns FALSE before the file is opened, so nothing is
  // kept and no question is shown.
  if (!path || !tag || !ask) return FALSE;
  (void)sourcePath;
  HSECTION s = OpenDHSection(path, moduleId, moduleAddress, tag);
  if (!s) return FALSE;
  const int16_t count = CountDHItems(s);
  CloseReadSection(s);
  if (count < 0) return FALSE;
  // The question is put only once the section opened and counted without error; any result but
  // Yes, including a failed box returning 0, gives FALSE.
  const int answer = MessageBoxA(window,
                                 "The time events have errors.\n\nKeep them as they are?\n\n"
                                 "Yes keeps the events with their errors; No restores the events saved before.",
                                 "Time Events", MB_YESNO | MB_ICONQUESTION);
  return answer == IDYES ? TRUE : FALSE;
}
