// The shared behaviour of preference pages: slices, bound controls, reset,
// help, samples and swatches.
#include "prefsheets/preference_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/data_file_utils.h"
#include "common/library_state.h"
#include "framework/framework_common_dialogs.h"
#include "prefsheets/preference_pages.h"
#include "prefsheets/preference_sheet.h"
#include "uikit/edit_field_checks.h"
#include "win/win_commctrl.h"
#include "win/win_commdlg.h"
#include "win/win_gdi.h"
#include "win/win_user.h"

namespace prefsheets {

// Starts an in-memory dialog template measured in dialog units. WS_CHILD and DS_CONTROL make the
// page a child control inside the property sheet rather than a top-level window.
PageLayout::PageLayout(const char* caption, short cx, short cy) {
  dlg.caption = caption;
  dlg.style = WS_CHILD | DS_CONTROL | DS_SETFONT;
  dlg.cx = cx;
  dlg.cy = cy;
}

// Every item gets WS_VISIBLE on top of the style passed in, and a null text becomes an empty
// string. Coordinates are narrowed to short, so values outside the short range wrap instead of
// failing.
void PageLayout::Add(int id, const char* cls, const char* text, DWORD style, int x, int y, int cx, int cy) {
  win::resources::DialogItem it;
  it.id = id;
  it.className = cls;
  it.text = text ? text : "";
  it.style = WS_VISIBLE | style;
  it.x = static_cast<short>(x);
  it.y = static_cast<short>(y);
  it.cx = static_cast<short>(cx);
  it.cy = static_cast<short>(cy);
  dlg.items.push_back(it);
}

void PageLayout::Check(int id, const char* text, int x, int y, int cx) {
  Add(id, "Button", text, BS_AUTOCHECKBOX | WS_TABSTOP, x, y, cx, 10);
}
// Only the first button of a run carries WS_GROUP and WS_TABSTOP. The buttons after it join that
// group until the next control with WS_GROUP, so Tab stops once per group and the arrow keys move
// within it.
void PageLayout::Radio(int id, const char* text, int x, int y, int cx, bool first) {
  Add(id, "Button", text, BS_AUTORADIOBUTTON | (first ? WS_GROUP | WS_TABSTOP : 0), x, y, cx, 10);
}
// Group boxes take id -1 because nothing looks them up or binds them.
void PageLayout::Group(const char* text, int x, int y, int cx, int cy) {
  Add(-1, "Button", text, BS_GROUPBOX, x, y, cx, cy);
}
void PageLayout::Text(const char* text, int x, int y, int cx, int id) { Add(id, "Static", text, SS_LEFT, x, y, cx, 9); }
void PageLayout::Edit(int id, int x, int y, int cx) {
  Add(id, "Edit", "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, x, y, cx, 12);
}
// For a drop-down list the height given is the height of the list when it is dropped, not of the
// closed box.
void PageLayout::Combo(int id, int x, int y, int cx, int listHeight) {
  Add(id, "ComboBox", "", CBS_DROPDOWNLIST | WS_TABSTOP, x, y, cx, listHeight);
}
void PageLayout::List(int id, int x, int y, int cx, int cy, bool sorted, bool extended) {
  Add(id, "ListBox", "",
      LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP | (sorted ? LBS_SORT : 0) | (extended ? LBS_EXTENDEDSEL : 0), x,
      y, cx, cy);
}
void PageLayout::Push(int id, const char* text, int x, int y, int cx) {
  Add(id, "Button", text, BS_PUSHBUTTON | WS_TABSTOP, x, y, cx, 14);
}
// Owner-drawn with a fixed 22 by 10 size. The page paints it on WM_DRAWITEM through DrawSwatch.
void PageLayout::Swatch(int id, int x, int y) { Add(id, "Button", "", BS_OWNERDRAW | WS_TABSTOP, x, y, 22, 10); }
void PageLayout::Track(int id, int x, int y, int cx) {
  Add(id, TRACKBAR_CLASSA, "", TBS_HORZ | TBS_AUTOTICKS | WS_TABSTOP, x, y, cx, 16);
}
// The edit is 26 units wide and the up-down sits right after it at x + 26. UDS_SETBUDDYINT makes
// the up-down write its position into the edit as text once OnInitDialog has attached the edit as
// its buddy.
void PageLayout::Spin(int editId, int spinId, int x, int y) {
  Edit(editId, x, y, 26);
  Add(spinId, UPDOWN_CLASSA, "", UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, x + 26, y, 10, 12);
}

// Must come after every other item is added, because the template is registered here. The buttons
// sit 18 units above the bottom: with cy 200 they are at y 182. Help is placed at cx - 56 with
// width 50, which leaves the same 6-unit margin on the right as Reset has on the left.
void PageLayout::Register(int templateId, bool noHelp) {
  const int y = dlg.cy - 18;
  Push(PREFS_ID_PAGE_RESET, "&Reset to Defaults", 6, y, 80);
  if (!noHelp) Push(PREFS_ID_HELP, "&Help", dlg.cx - 56, y, 50);
  win::resources::AddDialog(kelt::lib::ModuleHandle(), templateId, dlg);
}

// Fills the item rectangle with the colour and draws a black frame around it. When focus frames
// are on and the item has focus, it adds a white ring and then a black ring, inset by one and two
// pixels.
void PaintSwatch(const DRAWITEMSTRUCT* d, COLORREF colour, bool focusFrames) {
  if (!d || !d->hDC) return;
  RECT r = d->rcItem;
  // The fill brush is deleted as soon as FillRect returns; the stock brushes are not deleted.
  HBRUSH fill = CreateSolidBrush(colour);
  FillRect(d->hDC, &r, fill);
  DeleteObject(fill);
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  FrameRect(d->hDC, &r, black);
  if (focusFrames && (d->itemState & ODS_FOCUS)) {
    RECT w{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    FrameRect(d->hDC, &w, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT b{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    FrameRect(d->hDC, &b, black);
  }
}

// On cancel the colour is left as it was and false is returned.
bool PickColour(COLORREF* colour) {
  CColorDialog dlg;
  if (dlg.DoModal() != IDOK) return false;
  *colour = dlg.GetColor();
  return true;
}

// Works on a copy, so the caller's font changes only when the chooser returns OK. The last
// face-name byte is zeroed so that a name filling all LF_FACESIZE bytes still ends.
bool PickFont(LOGFONTA* font, DWORD flags, COLORREF colour) {
  LOGFONTA lf = *font;
  lf.lfFaceName[LF_FACESIZE - 1] = 0;
  CHOOSEFONTA cf{};
  cf.lStructSize = sizeof cf;
  cf.hwndOwner = GetActiveWindow();
  cf.lpLogFont = &lf;
  cf.Flags = flags | CF_INITTOLOGFONTSTRUCT;
  cf.rgbColors = colour;
  if (!ChooseFontA(&cf)) return false;
  // Kept as the chooser gives it: a negative height is the character
  // height the user picked, and turning it positive would shrink the font.
  *font = lf;
  return true;
}

// Gives the sample the stored face but a height two less than the dialog font's size, so it fits
// beside the other controls. A dialog lfHeight of -13 gives 11, and 13 is assumed when the font
// can't be read. The caller owns the returned HFONT.
HFONT MakeSampleFont(HWND dialog, const LOGFONTA& lf) {
  LOGFONTA sample = lf;
  sample.lfFaceName[LF_FACESIZE - 1] = 0;
  LOGFONTA dialogFont{};
  auto f = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
  int height = 13;
  if (f && GetObjectA(f, sizeof dialogFont, &dialogFont) && dialogFont.lfHeight) height = std::abs(dialogFont.lfHeight);
  sample.lfHeight = height - 2;
  // Width and angles are cleared so the sample is upright with its natural aspect, whatever the
  // stored font asks for.
  sample.lfWidth = 0;
  sample.lfEscapement = sample.lfOrientation = 0;
  return CreateFontIndirectA(&sample);
}

}  // namespace prefsheets

using prefsheets::Binding;

// m_size is capped at the size of m_slice, so the memcpy in ResetPage can never run past the
// slice.
CPrefPage::CPrefPage(UINT templateId, const char* caption, size_t sliceSize, int16_t pageNumber, int16_t* lastPage,
                     uint32_t helpContext)
    : CPropertyPage(templateId),
      m_pageNumber(pageNumber),
      m_lastPage(lastPage),
      m_helpContext(helpContext),
      m_size(sliceSize > sizeof m_slice ? sizeof m_slice : sliceSize),
      m_help(helpContext) {
  // pszTitle points into m_title's buffer, so m_title must stay unchanged for as long as the sheet
  // uses the title.
  m_psp.hInstance = reinterpret_cast<HINSTANCE>(kelt::lib::ModuleHandle());
  m_title = caption ? caption : "";
  m_psp.pszTitle = m_title.c_str();
  m_psp.dwFlags |= PSP_USETITLE;
}

// Frees any sample fonts still held, even when the window no longer exists.
CPrefPage::~CPrefPage() { DeleteSamples(); }

// memcpy reads fields at any byte offset without alignment rules. The caller must keep the offset
// plus the field size inside the slice, which these accessors don't check.
int16_t CPrefPage::Word(int offset) const {
  int16_t v = 0;
  std::memcpy(&v, m_slice + offset, sizeof v);
  return v;
}
void CPrefPage::SetWord(int offset, int16_t v) { std::memcpy(m_slice + offset, &v, sizeof v); }
int32_t CPrefPage::Long(int offset) const {
  int32_t v = 0;
  std::memcpy(&v, m_slice + offset, sizeof v);
  return v;
}
void CPrefPage::SetLong(int offset, int32_t v) { std::memcpy(m_slice + offset, &v, sizeof v); }
double CPrefPage::Real(int offset) const {
  double v = 0;
  std::memcpy(&v, m_slice + offset, sizeof v);
  return v;
}
void CPrefPage::SetReal(int offset, double v) { std::memcpy(m_slice + offset, &v, sizeof v); }
LOGFONTA CPrefPage::Font(int offset) const {
  LOGFONTA f{};
  std::memcpy(&f, m_slice + offset, sizeof f);
  return f;
}
void CPrefPage::SetFont(int offset, const LOGFONTA& f) { std::memcpy(m_slice + offset, &f, sizeof f); }

// width chooses the storage: 8 is a double, 4 a 32-bit long, and anything else a 16-bit word.
// scale divides the stored value for display and multiplies the typed value back.
void CPrefPage::BindNumber(int id, int offset, int width, const char* name, double low, double high, int maxChars,
                           int scale, const char* format) {
  Binding b = Make(Binding::Number, id, offset);
  b.width = width;
  b.name = name;
  b.low = low;
  b.high = high;
  b.maxChars = maxChars;
  b.scale = scale;
  b.format = format;
  Bind(std::move(b));
}

void CPrefPage::BindCombo(int id, int offset, std::vector<prefsheets::Choice> choices) {
  Binding b = Make(Binding::Combo, id, offset);
  b.choices = std::move(choices);
  Bind(std::move(b));
}

void CPrefPage::BindTrack(int id, int offset, int low, int high) {
  Binding b = Make(Binding::Track, id, offset);
  b.trackLow = low;
  b.trackHigh = high;
  Bind(std::move(b));
}

// The binding is keyed by the spin id, and the edit id is kept in sampleId. OnInitDialog uses that
// id to attach the edit as the buddy.
void CPrefPage::BindSpin(int spinId, int editId, int offset, int low, int high) {
  Binding b = Make(Binding::Spin, spinId, offset);
  b.sampleId = editId;
  b.trackLow = low;
  b.trackHigh = high;
  Bind(std::move(b));
}

// sampleId may be 0. In that case only the button itself is shown in the chosen font.
void CPrefPage::BindFont(int buttonId, int sampleId, int offset) {
  Binding b = Make(Binding::FontButton, buttonId, offset);
  b.sampleId = sampleId;
  Bind(std::move(b));
}

// With duplicate ids only the first binding is ever found. The returned pointer points into
// m_bindings and is no longer valid if that vector grows.
const Binding* CPrefPage::Find(int id) const {
  for (const Binding& b : m_bindings)
    if (b.id == id) return &b;
  return nullptr;
}

Binding* CPrefPage::FindMutable(int id) {
  for (Binding& b : m_bindings)
    if (b.id == id) return &b;
  return nullptr;
}

// Sets the control's size to zero while keeping its place in the z-order and its position, so it
// stays in the dialog but covers nothing.
void CPrefPage::Shrink(int id) {
  if (HWND c = ::GetDlgItem(m_hWnd, id)) ::SetWindowPos(c, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER);
}

// The three captions are drawn into the same rectangle with left, centre and right alignment, so
// long captions overlap. The previously selected font is put back before returning.
void CPrefPage::DrawStripCaptions(const DRAWITEMSTRUCT* d, const char* left, const char* middle, const char* right) {
  if (!d || !d->hDC) return;
  RECT r = d->rcItem;
  FillRect(d->hDC, &r, GetSysColorBrush(COLOR_BTNFACE));
  // The captions in the page's own font.
  HWND page = d->hwndItem ? ::GetParent(d->hwndItem) : nullptr;
  auto font = reinterpret_cast<HFONT>(page ? ::SendMessageA(page, WM_GETFONT, 0, 0) : 0);
  HGDIOBJ old = font ? SelectObject(d->hDC, font) : nullptr;
  SetBkMode(d->hDC, TRANSPARENT);
  SetTextColor(d->hDC, RGB(0, 0, 0));
  if (left) DrawTextA(d->hDC, left, -1, &r, DT_LEFT | DT_SINGLELINE | DT_TOP);
  if (middle) DrawTextA(d->hDC, middle, -1, &r, DT_CENTER | DT_SINGLELINE | DT_TOP);
  if (right) DrawTextA(d->hDC, right, -1, &r, DT_RIGHT | DT_SINGLELINE | DT_TOP);
  if (old) SelectObject(d->hDC, old);
}

// Disabling the control that has focus would leave focus on a disabled window, which is why focus
// moves first.
void CPrefPage::Enable(int id, bool on) {
  if (HWND c = ::GetDlgItem(m_hWnd, id)) {
    // The focus leaves a control being disabled for the page itself.
    if (!on && ::GetFocus() == c) ::SetFocus(m_hWnd);
    ::EnableWindow(c, on ? TRUE : FALSE);
  }
}

void CPrefPage::ShowCheck(int id, bool on) { ::CheckDlgButton(m_hWnd, id, on ? BST_CHECKED : BST_UNCHECKED); }

// Edit limits and spin buddies are set once each time the page window is created. Returning TRUE
// lets the dialog set the default focus.
BOOL CPrefPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  for (const Binding& b : m_bindings) {
    if (b.kind == Binding::Number && b.maxChars)
      ::SendDlgItemMessageA(m_hWnd, b.id, EM_LIMITTEXT, static_cast<WPARAM>(b.maxChars), 0);
    if (b.kind == Binding::Spin)
      ::SendDlgItemMessageA(m_hWnd, b.id, UDM_SETBUDDY, reinterpret_cast<WPARAM>(::GetDlgItem(m_hWnd, b.sampleId)),
                            0);
  }
  return TRUE;
}

// Fonts are detached from their controls (WPARAM 0 returns them to the system font) before they
// are deleted, so no control keeps a deleted HFONT. Without a window the fonts are only deleted.
void CPrefPage::DeleteSamples() {
  for (auto& [id, font] : m_samples) {
    if (m_hWnd) {
      for (const Binding& b : m_bindings)
        if (b.id == id && b.sampleId) ::SendDlgItemMessageA(m_hWnd, b.sampleId, WM_SETFONT, 0, FALSE);
      ::SendDlgItemMessageA(m_hWnd, id, WM_SETFONT, 0, FALSE);
    }
    if (font) DeleteObject(font);
  }
  m_samples.clear();
}

// Builds one font for each font binding and gives it to both the sample control and the button.
// Each font is recorded in m_samples so DeleteSamples can free it later.
void CPrefPage::RebuildSamples() {
  DeleteSamples();
  for (const Binding& b : m_bindings) {
    if (b.kind != Binding::FontButton) continue;
    const LOGFONTA lf = Font(b.offset);
    HFONT f = prefsheets::MakeSampleFont(m_hWnd, lf);
    m_samples.push_back({b.id, f});
    // The buffer is one byte longer than the face name and zeroed, so a name of a full LF_FACESIZE
    // bytes still ends in a null.
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
    if (b.sampleId) {
      ::SetDlgItemTextA(m_hWnd, b.sampleId, face);
      ::SendDlgItemMessageA(m_hWnd, b.sampleId, WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE);
    }
    ::SendDlgItemMessageA(m_hWnd, b.id, WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE);
  }
}

// Shown as the kill helpers show it, so that a field tabbed through
// untouched stores nothing.
std::string CPrefPage::NumberText(const Binding& b) const {
  if (b.width == 8) return FormatFieldDouble(b.format ? b.format : "%g", Real(b.offset));
  // Any width other than 4 is read as a word, matching the write paths in OnCommand.
  const long stored = b.width == 4 ? Long(b.offset) : Word(b.offset);
  // A formatted field shows fractions: stored 125 with scale 100 and format "%.2f" shows 1.25.
  if (b.format) return FormatFieldDouble(b.format, double(stored) / b.scale);
  // Without a format the division truncates: stored 125 with scale 100 shows "1".
  return std::to_string(stored / b.scale);
}

// m_filling makes OnCommand pass the notifications raised while controls are being set straight to
// the base class, so filling never writes back into the slice. ApplyRules runs only after the flag
// is cleared.
void CPrefPage::UpdateControls() {
  if (!m_hWnd) return;
  m_filling = true;
  bool samples = false;
  for (const Binding& b : m_bindings) {
    switch (b.kind) {
      case Binding::Check: ShowCheck(b.id, Word(b.offset) != 0); break;
      case Binding::Radio: ShowCheck(b.id, Word(b.offset) == b.value); break;
      case Binding::Number: ::SetDlgItemTextA(m_hWnd, b.id, NumberText(b).c_str()); break;
      case Binding::Combo: {
        if (b.choices.empty()) break;
        // pick stays 0 when no choice matches the stored value, and the last matching choice wins.
        // With choices valued 0, 2 and 5 and a field holding 2, pick is 1 and the list is searched
        // for item data 2. If no entry has that data, the selection is left as it was.
        int pick = 0;
        for (size_t i = 0; i < b.choices.size(); ++i)
          if (b.choices[i].value == Word(b.offset)) pick = static_cast<int>(i);
        const int count = static_cast<int>(::SendDlgItemMessageA(m_hWnd, b.id, CB_GETCOUNT, 0, 0));
        // A list filled with fewer entries (a mode leaves some out) picks by value.
        for (int i = 0; i < count; ++i)
          if (static_cast<int16_t>(::SendDlgItemMessageA(m_hWnd, b.id, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) ==
              b.choices[static_cast<size_t>(pick)].value) {
            ::SendDlgItemMessageA(m_hWnd, b.id, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            break;
          }
        break;
      }
      case Binding::Swatch:
        if (HWND c = ::GetDlgItem(m_hWnd, b.id)) ::InvalidateRect(c, nullptr, TRUE);
        break;
      case Binding::Track:
        ::SendDlgItemMessageA(m_hWnd, b.id, TBM_SETRANGE, TRUE, MAKELONG(b.trackLow, b.trackHigh));
        ::SendDlgItemMessageA(m_hWnd, b.id, TBM_SETPOS, TRUE, Word(b.offset));
        break;
      case Binding::Spin:
        ::SendDlgItemMessageA(m_hWnd, b.id, UDM_SETRANGE, 0, MAKELONG(b.trackHigh, b.trackLow));
        ::SendDlgItemMessageA(m_hWnd, b.id, UDM_SETPOS, 0, MAKELONG(Word(b.offset), 0));
        break;
      case Binding::FontButton: samples = true; break;
    }
  }
  // Samples are rebuilt once after the loop, however many font buttons the page has.
  if (samples) RebuildSamples();
  m_filling = false;
  ApplyRules();
}

void CPrefPage::ResetPage() {
  // Only the page's m_size bytes are copied from the defaults.
  std::memcpy(m_slice, m_default, m_size);
  UpdateControls();
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
  NotifyChanged();
}

void CPrefPage::NotifyChanged() {
  // Does nothing before the page is attached to a sheet or while the sheet has no window.
  if (m_sheet && m_sheet->m_hWnd) ::SendMessageA(m_sheet->m_hWnd, PREFM_PAGECHANGED, 0, 0);
}

void CPrefPage::AfterChange(int) {
  // Rules are applied before the sheet hears of the change, so it sees the page in its final
  // state.
  ApplyRules();
  NotifyChanged();
}

// The combo lists are refilled on every activation, with CB_RESETCONTENT first so entries are not
// added twice. UpdateControls then picks the entries by value, and the page number is recorded as
// the last page shown.
BOOL CPrefPage::OnSetActive() {
  const BOOL r = CPropertyPage::OnSetActive();
  ::SetDlgItemTextA(m_hWnd, PREFS_ID_PAGE_RESET, "&Reset to Defaults");
  // Lists are filled at activation; later refreshes only pick entries.
  for (const Binding& b : m_bindings) {
    if (b.kind != Binding::Combo) continue;
    ::SendDlgItemMessageA(m_hWnd, b.id, CB_RESETCONTENT, 0, 0);
    for (const prefsheets::Choice& c : b.choices) {
      // CB_ADDSTRING returns the index where the string landed, which differs from the choice
      // order in a sorted combo. Setting the item data at that index keeps each entry tied to its
      // value.
      const LRESULT at = ::SendDlgItemMessageA(m_hWnd, b.id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.text));
      ::SendDlgItemMessageA(m_hWnd, b.id, CB_SETITEMDATA, static_cast<WPARAM>(at), c.value);
    }
  }
  UpdateControls();
  if (m_lastPage) *m_lastPage = m_pageNumber;
  return r;
}

BOOL CPrefPage::OnKillActive() {
  // Track bars and spin buttons are read back as the page is left; one
  // still where the page put it (the stored value, held in its range)
  // was not moved and stores nothing.
  for (const Binding& b : m_bindings) {
    int16_t pos;
    if (b.kind == Binding::Track)
      pos = static_cast<int16_t>(::SendDlgItemMessageA(m_hWnd, b.id, TBM_GETPOS, 0, 0));
    else if (b.kind == Binding::Spin)
      pos = static_cast<int16_t>(LOWORD(::SendDlgItemMessageA(m_hWnd, b.id, UDM_GETPOS, 0, 0)));
    else
      continue;
    // With a stored 150 and a range of 0 to 100 the control shows 100. Left at 100, nothing is
    // written and 150 is kept.
    const int16_t shown = static_cast<int16_t>(std::clamp<int>(Word(b.offset), b.trackLow, b.trackHigh));
    if (pos != shown) SetWord(b.offset, pos);
  }
  // Sample fonts are freed while the page is hidden. The next activation rebuilds them through
  // UpdateControls.
  OnDeactivate();
  DeleteSamples();
  return CPropertyPage::OnKillActive();
}

// Default chooser settings are screen fonts that must exist, with black as the colour. The first
// argument is the field offset.
void CPrefPage::FontChooserSetup(int, DWORD* flags, COLORREF* colour) {
  *flags = CF_SCREENFONTS | CF_FORCEFONTEXIST;
  *colour = 0;
}

void CPrefPage::ChooseColour(const Binding& b) {
  COLORREF c = static_cast<COLORREF>(Long(b.offset));
  if (!prefsheets::PickColour(&c)) return;
  SetLong(b.offset, static_cast<int32_t>(c));
  // The swatch is repainted so it shows the new colour before the rules and the sheet are told.
  if (HWND w = ::GetDlgItem(m_hWnd, b.id)) ::InvalidateRect(w, nullptr, TRUE);
  AfterChange(b.id);
}

void CPrefPage::ChooseFont(const Binding& b) {
  DWORD flags = 0;
  COLORREF colour = 0;
  FontChooserSetup(b.offset, &flags, &colour);
  LOGFONTA lf = Font(b.offset);
  if (!prefsheets::PickFont(&lf, flags, colour)) return;
  SetFont(b.offset, lf);
  // Samples are rebuilt so the button and its sample both show the new font.
  RebuildSamples();
  AfterChange(b.id);
}

void CPrefPage::DrawSwatch(const DRAWITEMSTRUCT* d) {
  // Owner-drawn items that are not swatch bindings are left undrawn here.
  const Binding* b = Find(static_cast<int>(d->CtlID));
  if (b && b->kind == Binding::Swatch)
    prefsheets::PaintSwatch(d, static_cast<COLORREF>(Long(b->offset)), m_focusFrames);
}

// The order of checks matters. Reset is handled even while controls are being filled, help comes
// next, and OnPageCommand sees the command before any binding does.
BOOL CPrefPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == PREFS_ID_PAGE_RESET && code == BN_CLICKED) {
    ResetPage();
    return TRUE;
  }
  if (m_help.Handle(this, WM_COMMAND, wParam, lParam)) return TRUE;
  if (m_filling) return CPropertyPage::OnCommand(wParam, lParam);
  if (OnPageCommand(id, code)) return TRUE;
  const Binding* b = Find(id);
  if (!b) return CPropertyPage::OnCommand(wParam, lParam);
  switch (b->kind) {
    case Binding::Check:
      if (code != BN_CLICKED) break;
      SetWord(b->offset, ::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED ? 1 : 0);
      AfterChange(id);
      return TRUE;
    case Binding::Radio:
      // Clicks that leave the button unchecked are ignored, so only the newly chosen button stores
      // its value.
      if (code != BN_CLICKED || ::IsDlgButtonChecked(m_hWnd, id) != BST_CHECKED) break;
      SetWord(b->offset, b->value);
      // The buttons of one field show one choice, however the template groups them.
      for (const Binding& other : m_bindings)
        if (other.kind == Binding::Radio && other.offset == b->offset) ShowCheck(other.id, other.value == b->value);
      AfterChange(id);
      return TRUE;
    case Binding::Swatch:
      if (code != BN_CLICKED) break;
      ChooseColour(*b);
      return TRUE;
    case Binding::FontButton:
      if (code != BN_CLICKED) break;
      ChooseFont(*b);
      return TRUE;
    case Binding::Combo: {
      if (code != CBN_SELCHANGE) break;
      const LRESULT sel = ::SendDlgItemMessageA(m_hWnd, id, CB_GETCURSEL, 0, 0);
      // A negative result means nothing is selected, and then nothing is stored.
      if (sel < 0) break;
      SetWord(b->offset, static_cast<int16_t>(::SendDlgItemMessageA(m_hWnd, id, CB_GETITEMDATA,
                                                                     static_cast<WPARAM>(sel), 0)));
      AfterChange(id);
      return TRUE;
    }
    case Binding::Number: {
      // Number fields are stored only when they lose focus, not on each keystroke.
      if (code != EN_KILLFOCUS) break;
      int32_t changed = 0;
      if (b->width == 8) {
        double v = Real(b->offset);
        changed = HandleKillEditDouble(this, static_cast<uint16_t>(id), b->name, b->format, b->low, b->high, &v);
        if (changed) SetReal(b->offset, v);
      } else if (b->format) {
        const long before = b->width == 4 ? Long(b->offset) : Word(b->offset);
        double v = double(before) / b->scale;
        HandleKillEditDouble(this, static_cast<uint16_t>(id), b->name, b->format, b->low, b->high, &v);
        const long stored = std::lround(v * b->scale);
        changed = stored != before;
        if (changed && b->width == 4) SetLong(b->offset, static_cast<int32_t>(stored));
        else if (changed) SetWord(b->offset, static_cast<int16_t>(stored));
        // A scaled field keeps whole units: it shows those, not the finer
        // number typed.
        ::SetDlgItemTextA(m_hWnd, id, NumberText(*b).c_str());
      } else {
        // Whole units only: stored 125 with scale 100 is edited as 1. Typing 2 stores 200, so the
        // 25 below one unit is dropped.
        int32_t v = (b->width == 4 ? Long(b->offset) : Word(b->offset)) / b->scale;
        changed = HandleKillEditLong(this, static_cast<uint16_t>(id), b->name, static_cast<int32_t>(b->low),
                                     static_cast<int32_t>(b->high), &v);
        if (changed && b->width == 4) SetLong(b->offset, v * b->scale);
        else if (changed) SetWord(b->offset, static_cast<int16_t>(v * b->scale));
      }
      if (changed) AfterChange(id);
      // TRUE is returned even when nothing changed, so the base class never sees this
      // EN_KILLFOCUS.
      return TRUE;
    }
    case Binding::Track:
    // Track bars and spins store nothing here. Their positions are read back in OnKillActive.
    case Binding::Spin: break;
  }
  return CPropertyPage::OnCommand(wParam, lParam);
}

LRESULT CPrefPage::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // DrawOwnItem gets the first chance at every owner-drawn item, and swatches are drawn only when
  // it declines. TRUE is returned either way.
  if (msg == WM_DRAWITEM && lParam) {
    const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    if (!DrawOwnItem(d)) DrawSwatch(d);
    return TRUE;
  }
  if (msg == WM_CONTEXTMENU) {
    m_help.ContextMenu(this, lParam);
    return 0;
  }
  return CPropertyPage::WindowProc(msg, wParam, lParam);
}

BOOL CPrefPage::PreTranslateMessage(MSG* msg) {
  // Enter in a number field would close the sheet: it is swallowed.
  if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && msg->hwnd && ::GetParent(msg->hwnd) == m_hWnd) {
    const Binding* b = Find(::GetDlgCtrlID(msg->hwnd));
    if (b && b->kind == Binding::Number) return TRUE;
  }
  return CPropertyPage::PreTranslateMessage(msg);
}

// Copies the size of m_params from the slice at offset into the dialog, and copies the edited
// values back only when DoModal returns 1.
void CPrefPage::EditAppearance(int offset, int16_t kind) {
  CMarkerAppearanceDlg dlg;
  dlg.m_kind = kind;
  std::memcpy(&dlg.m_params, Slice() + offset, sizeof dlg.m_params);
  if (dlg.DoModal() != 1) return;
  std::memcpy(Slice() + offset, &dlg.m_params, sizeof dlg.m_params);
  // Only the sheet is notified; the page's controls and rules are not refreshed here.
  NotifyChanged();
}
