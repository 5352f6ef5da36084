// The four preference records: factory bytes, storage in tolview3.ini,
// damaged and out-of-range values.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "common/preference_records.h"
#include "win/win_paths.h"
#include "win/win_profile.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace prefs = kelt::prefs;

// ---- One table entry per record kind ------------------------------------------

struct Kind {
  // Short label passed to SCOPED_TRACE and failure messages, so a failing loop iteration names its
  // record kind.
  const char* name;
  // Byte size of the record type, from sizeof(R); every test buffer for this kind is sized from
  // it.
  size_t size;
  // Ini section that holds the library's default copy of this record; read and write use it when
  // given a null section.
  const char* section;
  // Fills the whole record with factory values; Defaults relies on it writing every byte.
  void (*reset)(void*);
  // Returns FALSE when the record needed no change, and TRUE after it has put one or more
  // out-of-range fields back to factory values in place.
  BOOL (*validate)(void*);
  // Reads the record from the given section, or from the default section when the name is null.
  // Returns TRUE only when it had to reset or repair the record and wrote it back. A valid record,
  // or a failed write-back, gives FALSE.
  BOOL (*read)(void*, const char*);
  // Stores the record, returning FALSE when the file cannot be written; the tests show that every
  // successful write also replaces the library's default copy.
  BOOL (*write)(const void*, const char*);
  // Copies the library's current default record out to the caller's buffer.
  void (*current)(void*);
};

// The functions are template arguments, so each lambda below captures nothing and converts to a
// plain function pointer. Each lambda only casts the untyped pointer back to R before calling
// through, which is what lets one table drive all four record types.
template <class R, void (*Reset)(R*), BOOL (*Validate)(R*), BOOL (*Read)(R*, const char*),
          BOOL (*Write)(const R*, const char*), void (*Current)(R*)>
Kind MakeKind(const char* name, const char* section) {
  return Kind{name,
              sizeof(R),
              section,
              [](void* p) { Reset(static_cast<R*>(p)); },
              [](void* p) { return Validate(static_cast<R*>(p)); },
              [](void* p, const char* s) { return Read(static_cast<R*>(p), s); },
              [](const void* p, const char* s) { return Write(static_cast<const R*>(p), s); },
              [](void* p) { Current(static_cast<R*>(p)); }};
}

// Each kind pairs the record's functions with the section name the library stores it under; the
// tests compare against these names directly.
const Kind kChro = MakeKind<STRUCT_CHRO_PREFS, KELT_ResetDefChroPrefs, KELT_ValidateChroPrefs, KELT_ReadDefChroPrefs,
                            KELT_WriteDefChroPrefs, KELT_GetCurrDefChroPrefs>("chro", "KELTDefChroPrefs");
const Kind kSpts = MakeKind<STRUCT_SPTS_PREFS, KELT_ResetDefSptsPrefs, KELT_ValidateSptsPrefs, KELT_ReadDefSptsPrefs,
                            KELT_WriteDefSptsPrefs, KELT_GetCurrDefSptsPrefs>("spts", "KELTDefSptsPrefs");
const Kind kReport =
    MakeKind<STRUCT_REPORT_PREFS, KELT_ResetDefReportPrefs, KELT_ValidateReportPrefs, KELT_ReadDefReportPrefs,
             KELT_WriteDefReportPrefs, KELT_GetCurrDefReportPrefs>("report", "KELTDefRptPrefs");
const Kind kGlobal =
    MakeKind<STRUCT_GLOBAL_PREFS, KELT_ResetDefGlobalPrefs, KELT_ValidateGlobalPrefs, KELT_ReadDefGlobalPrefs,
             KELT_WriteDefGlobalPrefs, KELT_GetCurrDefGlobalPrefs>("global", "KELTDefGlobalPrefs");
// The order here is the order records are read, written and traced in every loop over all kinds.
const Kind* const kKinds[] = {&kChro, &kSpts, &kReport, &kGlobal};

// The buffer starts as 0xAB rather than zero, so a byte that reset leaves unwritten shows up as
// 0xAB instead of matching a zero in the expected image.
Bytes Defaults(const Kind& k) {
  Bytes b(k.size, 0xAB);
  k.reset(b.data());
  return b;
}

// Same 0xAB fill as Defaults, so a copy that skips bytes cannot pass as equal by accident.
Bytes Current(const Kind& k) {
  Bytes b(k.size, 0xAB);
  k.current(b.data());
  return b;
}

// ASSERT_LE in a void helper returns from Put alone. An offset past the end marks the test failed
// and skips the memcpy instead of writing outside the buffer.
void Put(Bytes& b, size_t off, const void* v, size_t n) {
  ASSERT_LE(off + n, b.size());
  std::memcpy(b.data() + off, v, n);
}
// The Put helpers copy the value's bytes in host order, the same way Image builds the expected
// records.
void Put16(Bytes& b, size_t off, int16_t v) { Put(b, off, &v, 2); }
void Put32(Bytes& b, size_t off, uint32_t v) { Put(b, off, &v, 4); }
void PutF64(Bytes& b, size_t off, double v) { Put(b, off, &v, 8); }

// Where two images differ first, for readable failures.
std::string FirstDifference(const Bytes& a, const Bytes& b) {
  // The size check comes first because comparing bytes only makes sense on equal lengths. For a
  // record differing first at byte 3 with 5 against 7, the result reads "byte 3: 5 vs 7".
  if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i])
      return "byte " + std::to_string(i) + ": " + std::to_string(a[i]) + " vs " + std::to_string(b[i]);
  // Only streamed after a failed EXPECT_EQ, so "none" would mean the vectors compared unequal but
  // no byte differed.
  return "none";
}

// ---- Expected factory images, built from the stored layout alone ---------------

struct Image {
  // Every byte starts at zero, so any offset the builder does not set is expected to be zero in
  // the factory record.
  explicit Image(size_t n) : b(n, 0) {}
  Image& I16(size_t off, int16_t v) { return Raw(off, &v, 2); }
  Image& U32(size_t off, uint32_t v) { return Raw(off, &v, 4); }
  // Writes 4-byte entries back to back from the given offset. The 22 plot colours placed at 4 fill
  // bytes 4 to 91, which is why the next value in the chromatogram image goes at 92.
  Image& Colors(size_t off, std::initializer_list<uint32_t> colors) {
    for (uint32_t c : colors) U32(off, c), off += 4;
    return *this;
  }
  // Lays out a 60-byte LOGFONTA: height at 0, weight at 16 (400, normal), the pitch-and-family
  // byte at 27 and the face name at 28. All other font fields stay zero. The face is copied
  // without its terminator; the zeroed buffer supplies it.
  Image& Font(size_t off, int32_t height, uint8_t pitch, const char* face) {
    Raw(off, &height, 4);
    U32(off + 16, 400);
    b[off + 27] = pitch;
    return Raw(off + 28, face, std::strlen(face));
  }
  // Label or marker head: transparent, colours, font source, font, angle.
  Image& Marker(size_t off, uint32_t back, uint32_t screen, uint32_t print, bool font, uint32_t angle) {
    I16(off, 1).U32(off + 2, back).U32(off + 6, screen).U32(off + 10, print).I16(off + 14, 1);
    if (font) Font(off + 16, 16, 4, "Arial");
    return U32(off + 76, angle);
  }
  // No bounds check here, unlike Put; every offset plus length must stay inside the size given to
  // the constructor.
  Image& Raw(size_t off, const void* v, size_t n) {
    std::memcpy(b.data() + off, v, n);
    return *this;
  }
  Bytes b;
};

// Exactly 22 entries (88 bytes), shared by the chromatogram record at offset 4 and the report
// record at offset 46.
constexpr std::initializer_list<uint32_t> kPlotColors = {
    0xFFFFFF, 0x000000, 0x0000FF, 0x008000, 0x0080FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x800080, 0x0000FF, 0x008000,
    0x0080FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x800080, 0x0000FF, 0x008000, 0x0080FF, 0xFF0000, 0xFF00FF, 0x00FF00};

// A 960-byte image; bytes 0 to 3, the time stamp, stay zero in the factory record.
Bytes ExpectedChro() {
  Image m(960);
  m.Colors(4, kPlotColors).U32(92, 0xC0C0C0).I16(96, 0).I16(98, 1);
  m.Marker(100, 0xFFFFFF, 0, 0, true, 0).I16(180, 1).I16(182, 1);            // label
  m.I16(192, 1).I16(198, 20).I16(200, 10).I16(202, 4);                       // axis, flag 0
  m.I16(226, 1).I16(232, 20).I16(234, 10).I16(236, 5);                       // axis, flag 1
  m.Font(260, 16, 4, "Arial");                                               // control font
  // Six consecutive 16-bit values, at 320, 322, ... 330.
  for (size_t off = 320; off <= 330; off += 2) m.I16(off, 1);                // result annotations
  m.I16(334, 1).I16(336, 1).I16(356, 300);
  // The value at 358+84 lies just past this marker's 80-byte head, which ends at 437.
  m.Marker(358, 0xFFFFFF, 0, 0, true, 900).I16(358 + 84, 1);
  m.I16(454, 1).I16(456, 1).I16(478, 1).I16(480, 2).I16(504, 300);           // AMDIS annotations
  m.Marker(506, 0xFFFFFF, 0xFF0000, 0xFF0000, true, 900);
  m.I16(598, 1).I16(600, 1).I16(602, 4).I16(618, 300);                       // target annotations
  m.Marker(620, 0xFFFFFF, 0x0000FF, 0x0000FF, true, 900);
  m.I16(712, 1).I16(714, 2).Marker(716, 0xFFFFFF, 0, 0, true, 0);            // drawing
  m.I16(812, 1).I16(814, 40);
  m.I16(816, 1).I16(818, 1).I16(820, 1).I16(822, 1);                         // features
  m.I16(832, 1).I16(838, 4);                                                 // plot data
  m.I16(840, 1).I16(842, 1).I16(848, 3).I16(850, 2).I16(852, 0).I16(854, 6);  // titles
  m.Marker(868, 0xFFFFFF, 0, 0, true, 0);                                    // noise
  return m.b;
}

// A 478-byte image for the spectra record.
Bytes ExpectedSpts() {
  Image m(478);
  m.Colors(4, {0xFFFFFF, 0x000000, 0x0000FF, 0x808080, 0x000080, 0x008000, 0x0000FF, 0x00FF00, 0xFF0000, 0x400040});
  m.Marker(50, 0xFFFFFF, 0, 0, true, 0).I16(130, 1).I16(132, 1);  // label
  m.I16(142, 1).I16(148, 20).I16(150, 10).I16(152, 4);
  m.I16(176, 1).I16(182, 20).I16(184, 10).I16(186, 5);
  m.I16(210, 1).I16(212, 1).I16(218, 1).I16(220, 1).I16(222, 25).I16(224, 1).I16(226, 2);  // drawing
  m.Font(252, 16, 4, "Arial");
  m.I16(316, 1).I16(320, 4).I16(324, 1);                                                   // features
  m.I16(326, 1).I16(328, 1).I16(330, 1).I16(332, 1);                                       // titles
  m.I16(342, 1).I16(344, 0);
  m.I16(364, 4).I16(366, 5).I16(368, 6).I16(370, 8).I16(372, 7);
  m.I16(386, 2).I16(388, 1).I16(390, 17);
  m.I16(408, 10);
  // Ten items at 410 to 429, after the count of 10 at 408; the range table treats these 22 bytes
  // as one group.
  const int16_t list4[] = {9, 10, 11, 12, 13, 3, 2, 4, 14, 15};
  for (int i = 0; i < 10; ++i) m.I16(410 + 2 * i, list4[i]);
  m.I16(430, 1).I16(434, 7).I16(436, 1);  // profile
  return m.b;
}

// An 880-byte image. The two fonts cover 312 to 431, which is why the spool file path used later
// starts at 434.
Bytes ExpectedReport() {
  Image m(880);
  m.Colors(4, {0xFFFFFF, 0x000000, 0x0000FF, 0x808040, 0x000080, 0x008000, 0x0000FF, 0x00FF00, 0xFF0000, 0x400040});
  m.Colors(46, kPlotColors).U32(134, 0x000000);
  m.I16(138, 1).I16(144, 300).I16(146, 100).I16(148, 120);  // spectra axes
  m.I16(172, 1).I16(178, 300).I16(180, 100).I16(182, 100);
  m.I16(206, 1).I16(212, 300).I16(214, 100).I16(216, 120);  // chromatogram axes
  m.I16(240, 1).I16(246, 300).I16(248, 100).I16(250, 100);
  for (size_t off = 274; off <= 282; off += 2) m.I16(off, 1);
  m.I16(284, 25);
  m.I16(290, 1).I16(292, 1).I16(294, 1).I16(296, 5);
  m.I16(306, 364).I16(308, 464).I16(310, 664);
  // Height 0 is expected for both report fonts, unlike the 16 and 13 heights in the other records.
  m.Font(312, 0, 0x35, "Courier New").Font(372, 0, 4, "Arial");
  m.I16(694, 1).I16(700, 1).I16(702, 1).I16(704, 1);  // spooler
  m.I16(708, 1).I16(710, 2).Marker(712, 0x000000, 0xFFFFFF, 0, false, 0).I16(808, 1).I16(810, 40);
  m.I16(812, 1).I16(816, 25);
  m.I16(836, 20);
  return m.b;
}

// A 204-byte image: time stamp zero, then fonts at 4 to 63 and 64 to 123.
Bytes ExpectedGlobal() {
  Image m(204);
  m.Font(4, 13, 0x35, "Courier New").Font(64, 13, 4, "Arial");
  m.I16(184, 1).I16(186, 1).I16(190, 20);
  m.I16(200, 1).I16(202, 2);
  return m.b;
}

// ---- Fixture: a fresh workstation root -------------------------------------------

class PreferenceRecordsTest : public ::testing::Test {
 protected:
  // Each test gets its own temporary root through KELT_ROOT, under which drive paths land.
  // C:\TEMP\other.ini, for example, becomes root_/c/TEMP/other.ini. No test sees another's ini
  // file.
  void SetUp() override {
    char tmpl[] = "/tmp/kelt-prefs-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    setenv("KELT_ROOT", root_.c_str(), 1);
    win::paths::ResetRoot();
    // An empty environment and empty ini path select the defaults: the program-folder tolview3.ini
    // and factory font and tick sizes.
    prefs::SetPrefEnvironment(prefs::PrefEnvironment{});
    prefs::SetPreferencesIniPath("");
    // Library copies hold values from earlier tests in the same process, so each test starts them
    // at zero.
    ClearDefaults();
  }
  void TearDown() override {
    // Restores environment and path, so a test that overrode them cannot leak into the next. The
    // error_code form of remove_all keeps a cleanup failure from throwing out of TearDown.
    prefs::SetPrefEnvironment(prefs::PrefEnvironment{});
    prefs::SetPreferencesIniPath("");
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  // A new run: the library's default copies start empty again.
  static void ClearDefaults() {
    // The tests compare Current() against expected records, so these copies must start in a known
    // state.
    std::memset(&prefs::DefaultChroPrefs(), 0, sizeof(STRUCT_CHRO_PREFS));
    std::memset(&prefs::DefaultSptsPrefs(), 0, sizeof(STRUCT_SPTS_PREFS));
    std::memset(&prefs::DefaultReportPrefs(), 0, sizeof(STRUCT_REPORT_PREFS));
    std::memset(&prefs::DefaultGlobalPrefs(), 0, sizeof(STRUCT_GLOBAL_PREFS));
  }
  static std::string Ini() { return prefs::PreferencesIniPath(); }
  // Returns the raw Params text. The 4096-byte buffer holds the largest record's text: 960 bytes
  // give 2*960+2 = 1922 characters.
  static std::string StoredText(const char* section) {
    std::vector<char> buf(4096);
    GetPrivateProfileStringA(section, "Params", "", buf.data(), static_cast<DWORD>(buf.size()), Ini().c_str());
    return buf.data();
  }
  // Writes arbitrary text, which lets tests plant damaged or hand-edited values that StoreBytes
  // could not produce.
  static void StoreText(const char* section, const std::string& text) {
    ASSERT_TRUE(WritePrivateProfileStringA(section, "Params", text.c_str(), Ini().c_str()));
  }
  // Uses the struct writer, so the stored text has the hexadecimal-plus-checksum form the library
  // reads.
  static void StoreBytes(const char* section, const Bytes& b) {
    ASSERT_TRUE(WritePrivateProfileStructA(section, "Params", b.data(), static_cast<UINT>(b.size()), Ini().c_str()));
  }
  // The record stored under a section, or empty when it cannot be read.
  static Bytes Stored(const Kind& k, const char* section) {
    Bytes b(k.size);
    if (!GetPrivateProfileStructA(section, "Params", b.data(), static_cast<UINT>(k.size), Ini().c_str())) return {};
    return b;
  }
  std::string root_;
};

// ---- Factory values ----------------------------------------------------------------

TEST_F(PreferenceRecordsTest, FactoryRecordsHaveTheStoredLayout) {
  // Each kind is paired with its image built independently from offsets, not from the library's
  // own structure definitions.
  const struct {
    const Kind* kind;
    Bytes expected;
  } cases[] = {{&kChro, ExpectedChro()}, {&kSpts, ExpectedSpts()}, {&kReport, ExpectedReport()},
               {&kGlobal, ExpectedGlobal()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind->name);
    // Because Defaults starts from 0xAB, equality with an image also proves that reset writes
    // every byte.
    Bytes b = Defaults(*c.kind);
    EXPECT_EQ(b, c.expected) << FirstDifference(b, c.expected);
    EXPECT_FALSE(c.kind->validate(b.data())) << "a factory record must pass its own checks";
  }
}

// Sets no-TrueType mode with distinct heights, to check they reach the fonts rather than the fixed
// 16 and 13.
TEST_F(PreferenceRecordsTest, FontsFollowTheEnvironment) {
  prefs::PrefEnvironment env;
  env.trueTypeAvailable = false;
  env.markerFontHeight = 18;
  env.generalFontHeight = 15;
  prefs::SetPrefEnvironment(env);

  // Only the 60 control-font bytes at 260 are compared; the rest of the record is not checked
  // here.
  Image chro(960);
  chro.Font(260, 18, 18, "Arial");
  Bytes c = Defaults(kChro);
  EXPECT_TRUE(std::equal(c.begin() + 260, c.begin() + 320, chro.b.begin() + 260));

  Image global(204);
  // Both general-record fonts change: the fixed font's face and pitch byte differ from the
  // TrueType case, and both take height 15.
  global.Font(4, 15, 0x31, "Courier").Font(64, 15, 18, "Arial");
  Bytes g = Defaults(kGlobal);
  EXPECT_TRUE(std::equal(g.begin() + 4, g.begin() + 124, global.b.begin() + 4));
}

// Screen tick lengths follow the display text height: 16 gives 8 and 4, 19 gives 9 and 4. Height 0
// gives the factory 20 and 10. A very tall 1000 is held at 100, the largest screen tick length the
// checks accept.
TEST_F(PreferenceRecordsTest, ScreenTickLengthsFollowTheDisplayTextHeight) {
  const struct {
    int32_t textHeight;
    int16_t major, minor;
  } cases[] = {{0, 20, 10}, {16, 8, 4}, {19, 9, 4}, {1000, 100, 100}};
  for (const auto& c : cases) {
    prefs::PrefEnvironment env;
    env.displayTextHeight = c.textHeight;
    prefs::SetPrefEnvironment(env);
    STRUCT_AXIS_PARAMS axis;
    // The third argument picks screen (1) or report (0) sizes, as the report case below shows.
    KELT_ResetAxisParams(0, 0, 1, &axis);
    // Unary plus turns the field into a plain int value, so EXPECT_EQ, which takes references, can
    // accept it and print it as a number.
    EXPECT_EQ(+axis.majorTickLength, c.major) << c.textHeight;
    EXPECT_EQ(+axis.minorTickLength, c.minor) << c.textHeight;
    // Report sizes do not depend on the display.
    KELT_ResetAxisParams(0, 0, 0, &axis);
    EXPECT_EQ(+axis.majorTickLength, 300);
    // However tall the display's text, a factory record passes its checks.
    Bytes b = Defaults(kChro);
    // Shows the cap matters: with any display height, the factory chromatogram record still passes
    // validation unchanged.
    EXPECT_FALSE(kChro.validate(b.data())) << c.textHeight;
  }
}

TEST_F(PreferenceRecordsTest, MarkersWithoutAnOwnerTakeTheirOwnColours) {
  STRUCT_MARKER_PARAMS m;
  // 0x5A fill makes any field the reset skips visible, including the font, which must come out all
  // zero.
  std::memset(&m, 0x5A, sizeof m);
  KELT_ResetAnnMarkerParams(&m, nullptr, nullptr);
  EXPECT_EQ(+m.backColor, 0xFFFFFFu);
  EXPECT_EQ(+m.screenColor, 0x000000u);
  EXPECT_EQ(+m.angle, 900);
  EXPECT_EQ(+m.peakBoxStyle, 1);
  LOGFONTA zero{};
  EXPECT_EQ(std::memcmp(&m.font, &zero, sizeof zero), 0);

  // With no owner, the signal-to-noise marker takes the opposite colours from the annotation
  // marker, angle 0 and box style 0.
  KELT_ResetSignalNoiseMarkerParams(&m, nullptr, nullptr);
  EXPECT_EQ(+m.backColor, 0x000000u);
  EXPECT_EQ(+m.screenColor, 0xFFFFFFu);
  EXPECT_EQ(+m.angle, 0);
  EXPECT_EQ(+m.peakBoxStyle, 0);

  // With an owner: its first two colours, and its font at the marker height.
  const COLORREF owner[2] = {0x123456, 0x654321};
  LOGFONTA font{};
  font.lfHeight = 40;
  std::memcpy(font.lfFaceName, "Owner", 5);
  // The AMDIS marker copies the owner's face name but replaces its height 40 with the marker
  // height 16.
  KELT_ResetAMDISMarkerParams(&m, owner, &font);
  EXPECT_EQ(+m.backColor, 0x123456u);
  EXPECT_EQ(+m.screenColor, 0x654321u);
  EXPECT_EQ(+m.font.lfHeight, 16);
  EXPECT_STREQ(m.font.lfFaceName, "Owner");
  // A label keeps the owner's font as it is.
  KELT_ResetChroLabelParams(&m, owner, &font);
  EXPECT_EQ(+m.font.lfHeight, 40);
}

// ---- Storage -------------------------------------------------------------------------

TEST_F(PreferenceRecordsTest, IniFileLiesInTheProgramFolder) {
  // With no override the ini file sits in the program folder on drive C.
  EXPECT_EQ(Ini(), "C:\\Workstation\\tolview3.ini");
  prefs::SetPreferencesIniPath("C:\\TEMP\\other.ini");
  EXPECT_EQ(Ini(), "C:\\TEMP\\other.ini");
  STRUCT_GLOBAL_PREFS g;
  // Reading with no file present writes the factory record, which creates the file at the override
  // path only.
  EXPECT_TRUE(KELT_ReadDefGlobalPrefs(&g, nullptr));
  EXPECT_TRUE(std::filesystem::exists(root_ + "/c/TEMP/other.ini"));
  EXPECT_FALSE(std::filesystem::exists(root_ + "/c/Workstation/tolview3.ini"));
}

TEST_F(PreferenceRecordsTest, MissingIniFileGivesFactoryRecordsAndWritesThem) {
  // Checks the precondition: no ini file in this fresh root, so ReadAllDefaultPrefs must create
  // one.
  ASSERT_FALSE(std::filesystem::exists(win::paths::ToHost(Ini())));
  prefs::ReadAllDefaultPrefs();
  for (const Kind* k : kKinds) {
    SCOPED_TRACE(k->name);
    EXPECT_EQ(Current(*k), Defaults(*k));
    EXPECT_EQ(Stored(*k, k->section), Defaults(*k));
    // Stored as hexadecimal of the bytes plus a checksum byte.
    EXPECT_EQ(StoredText(k->section).size(), 2 * k->size + 2);
  }
  // The general record: time stamp 0, then the fixed font's height 13.
  EXPECT_EQ(StoredText("KELTDefGlobalPrefs").substr(0, 16), "000000000D000000");
}

// What one run writes, the next run reads back byte for byte.
TEST_F(PreferenceRecordsTest, RecordsWrittenInOneRunAreReadBackByTheNext) {
  // Each record gets values that differ from the factory ones yet stay in range, so reading back
  // factory values would fail.
  Bytes chro = Defaults(kChro), spts = Defaults(kSpts), report = Defaults(kReport), global = Defaults(kGlobal);
  Put32(chro, 0, 0x5F000001);     // time stamp
  Put32(chro, 4, 0x00102030);     // background colour
  Put16(chro, 822, 5);            // points to average
  Put16(spts, 222, 60);
  Put16(report, 706, 2);          // landscape
  // 28 bytes covers the 27-character path and its terminator. The spool file must exist to survive
  // validation; here it is the ini file that the earlier chromatogram write creates, so the record
  // order matters.
  Put(report, 434, "C:\\Workstation\\tolview3.ini", 28);  // a spool file that exists
  Put16(global, 202, 5);
  PutF64(global, 192, 0.25);
  const std::pair<const Kind*, Bytes*> records[] = {{&kChro, &chro}, {&kSpts, &spts}, {&kReport, &report},
                                                    {&kGlobal, &global}};
  // Validation must first return FALSE, or the record would have been altered and the round trip
  // would not test the planted values.
  for (auto [k, b] : records) {
    ASSERT_FALSE(k->validate(b->data())) << k->name;
    EXPECT_TRUE(k->write(b->data(), nullptr)) << k->name;
    EXPECT_EQ(Current(*k), *b) << k->name;
  }

  // Zeroing the library copies stands in for a new run, so only the file can supply the values
  // that ReadAllDefaultPrefs loads.
  ClearDefaults();
  prefs::ReadAllDefaultPrefs();
  for (auto [k, b] : records) {
    SCOPED_TRACE(k->name);
    EXPECT_EQ(Current(*k), *b) << FirstDifference(Current(*k), *b);
    Bytes again(k->size);
    // Naming the default section explicitly behaves like the null section: a valid record is read
    // with result FALSE.
    EXPECT_FALSE(k->read(again.data(), k->section));  // valid: nothing written
    EXPECT_EQ(again, *b);
  }
}

TEST_F(PreferenceRecordsTest, ValidStoredRecordIsReadWithoutWriting) {
  // Stored in lower case, which a write would turn to upper case.
  StoreBytes("KELTDefSptsPrefs", Defaults(kSpts));
  std::string text = StoredText("KELTDefSptsPrefs");
  for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  StoreText("KELTDefSptsPrefs", text);

  STRUCT_SPTS_PREFS p;
  EXPECT_FALSE(KELT_ReadDefSptsPrefs(&p, nullptr));
  EXPECT_EQ(StoredText("KELTDefSptsPrefs"), text);
  Bytes b(sizeof p);
  std::memcpy(b.data(), &p, sizeof p);
  EXPECT_EQ(b, Defaults(kSpts));
}

TEST_F(PreferenceRecordsTest, DamagedStoredValuesAreResetAndWrittenBack) {
  for (const Kind* k : kKinds) {
    StoreBytes(k->section, Defaults(*k));
    const std::string good = StoredText(k->section);
    std::string badSum = good;
    // Changes the last character, the low digit of the checksum byte, always to a different digit.
    badSum.back() = badSum.back() == '0' ? '1' : '0';
    std::string badHex = good;
    // Index 10 lies in the record data, before the checksum, and 'G' is not a hex digit.
    badHex[10] = 'G';
    const struct {
      const char* what;
      std::string text;
    } cases[] = {{"one byte short", good.substr(2)},
                 {"one byte long", "00" + good},
                 {"wrong checksum", badSum},
                 {"not hexadecimal", badHex},
                 {"empty", ""},
                 {"another record's value", std::string(2 * 100 + 2, '0')}};
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(k->name) + ": " + c.what);
      // Something else in the library's copy, to see it replaced.
      Bytes marker(k->size, 0x77);
      ASSERT_TRUE(k->write(marker.data(), nullptr));
      StoreText(k->section, c.text);
      Bytes b(k->size, 0xEE);
      // Any damaged form gives TRUE, factory values in the caller's buffer, in the file and in the
      // library copy.
      EXPECT_TRUE(k->read(b.data(), nullptr));
      EXPECT_EQ(b, Defaults(*k));
      EXPECT_EQ(Stored(*k, k->section), Defaults(*k));
      EXPECT_EQ(Current(*k), Defaults(*k));
    }
  }
}

// ---- Ranges --------------------------------------------------------------------------

struct BadField {
  const Kind* kind;
  const char* what;
  size_t offset;
  // Apply handles only these four widths; another width would leave the record unchanged.
  int width;  // 2: i16, 4: i32, 8: f64, 1: byte
  double value;
  // The bytes that go back to their factory values with it: the field
  // itself, or (size > 0) a whole list with its count.
  size_t groupAt = 0, groupSize = 0;
};

// Each entry is one out-of-range value. Offsets must not fall in the bytes Customised changes
// unless the repair restores them, as with the general record's value at 186.
const BadField kBadFields[] = {
    {&kChro, "fade kind", 98, 2, 2},
    {&kChro, "label transparent flag", 100, 2, 2},
    {&kChro, "label angle", 176, 4, 3601},
    {&kChro, "label pointer mode", 182, 2, 3},
    {&kChro, "axis major tick style", 194, 2, 4},
    {&kChro, "screen axis tick length 101", 232, 2, 101},
    {&kChro, "screen axis minor spacing", 236, 2, 21},
    {&kChro, "axis label mode", 206, 2, -1},
    {&kChro, "result annotation flag", 332, 2, 2},
    {&kChro, "result item count", 334, 2, 11, 334, 22},
    {&kChro, "result item", 336, 2, 10, 334, 22},
    {&kChro, "result text size", 356, 2, 199},
    {&kChro, "result marker angle", 434, 4, 3601},
    {&kChro, "result marker flag", 448, 2, 2},
    {&kChro, "AMDIS ELU flag", 452, 2, 2},
    {&kChro, "AMDIS second count", 478, 2, 13, 478, 26},
    {&kChro, "AMDIS second item", 480, 2, 12, 478, 26},
    {&kChro, "target count", 600, 2, 9, 600, 18},
    {&kChro, "target item", 602, 2, 8, 600, 18},
    {&kChro, "target marker font source", 634, 2, 2},
    {&kChro, "drawing line width", 714, 2, 0},
    {&kChro, "drawing marker angle", 792, 4, -1},
    {&kChro, "characters per line 121", 814, 2, 121},
    {&kChro, "characters per line 9", 814, 2, 9},
    {&kChro, "points to average", 822, 2, 2},
    {&kChro, "click-and-drag mode 7", 824, 2, 7},
    {&kChro, "single-click mode", 826, 2, 5},
    {&kChro, "plot data value at 4 too low", 832, 2, 0},
    {&kChro, "plot data value at 10", 838, 2, 21},
    {&kChro, "title flag", 846, 2, 2},
    {&kChro, "title count", 848, 2, 9, 848, 18},
    {&kChro, "title item", 850, 2, 8, 848, 18},
    {&kChro, "noise flag", 866, 2, 2},
    {&kSpts, "mark-masses flag", 44, 2, 2},
    {&kSpts, "label position mode", 130, 2, 3},
    {&kSpts, "axis minor division", 188, 2, 2},
    {&kSpts, "drawing value at 12", 222, 2, 96},
    {&kSpts, "horizontal mode", 226, 2, 3},
    {&kSpts, "transform", 314, 2, 1000},
    {&kSpts, "page mode", 322, 2, 3},
    {&kSpts, "title reserved byte", 334, 1, 1},
    {&kSpts, "title list count", 342, 2, 11, 342, 22},
    {&kSpts, "title item", 410, 2, 20, 408, 22},
    {&kSpts, "search points even", 434, 2, 8},
    {&kSpts, "search points 53", 434, 2, 53},
    {&kSpts, "profile reserved byte", 440, 1, 1},
    {&kSpts, "profile spare value", 454, 8, 1.0},
    {&kSpts, "profile spare NaN", 446, 8, std::numeric_limits<double>::quiet_NaN()},
    {&kReport, "report mark-masses flag", 44, 2, 2},
    {&kReport, "report axis tick length 501", 144, 2, 501},
    {&kReport, "chromatogram axis label mode", 254, 2, 4},
    {&kReport, "spectra report flag", 282, 2, 2},
    {&kReport, "spectra report pen width", 284, 2, 121},
    {&kReport, "spectra report reserved", 286, 1, 1},
    {&kReport, "label threshold", 296, 2, 96},
    {&kReport, "spectra plots reserved", 304, 1, 1},
    {&kReport, "font size", 310, 2, 1201},
    {&kReport, "preview flag", 694, 2, 2},
    {&kReport, "top margin", 700, 2, 46},
    {&kReport, "orientation", 706, 2, 3},
    {&kReport, "drawing line width", 710, 2, 11},
    {&kReport, "chromatogram report flag", 822, 2, 2},
    {&kReport, "chromatogram pen width", 816, 2, -1},
    {&kReport, "calibration value", 836, 2, 121},
    {&kReport, "calibration reserved", 840, 1, 1},
    {&kReport, "calibration spare value", 870, 8, -0.5},
    {&kReport, "miscellaneous flag", 878, 2, 2},
    {&kGlobal, "feature flag", 184, 2, 2},
    {&kGlobal, "feature value at 2", 186, 2, 11},
    {&kGlobal, "format word", 190, 2, 21},
    {&kGlobal, "mass offset 0.41", 192, 8, 0.41},
    {&kGlobal, "mass offset negative", 192, 8, -0.01},
    {&kGlobal, "mass offset NaN", 192, 8, std::numeric_limits<double>::quiet_NaN()},
    {&kGlobal, "notation flag", 200, 2, 2},
    {&kGlobal, "exponent threshold", 202, 2, 6},
};

void Apply(Bytes& b, const BadField& f) {
  // Width 4 goes through int32 first, so a negative value such as -1 keeps its two's-complement
  // bytes instead of an out-of-range unsigned conversion.
  if (f.width == 1) b.at(f.offset) = static_cast<uint8_t>(f.value);
  if (f.width == 2) Put16(b, f.offset, static_cast<int16_t>(f.value));
  if (f.width == 4) Put32(b, f.offset, static_cast<uint32_t>(static_cast<int32_t>(f.value)));
  if (f.width == 8) PutF64(b, f.offset, f.value);
}

// A record whose every sub-record differs from the factory values where it
// can, so that a whole-record reset shows everywhere.
Bytes Customised(const Kind& k) {
  // Starts from factory values and changes a colour or font face, and one setting, per kind. A
  // time stamp of 12345 at offset 0 lets a whole-record reset show as a difference everywhere.
  Bytes b = Defaults(k);
  // "Custom" with its terminator is 7 bytes and covers "Arial" in the font face at 288 (260+28).
  if (&k == &kChro) Put32(b, 8, 0x112233), Put(b, 288, "Custom", 7);
  if (&k == &kSpts) Put32(b, 8, 0x112233), Put16(b, 226, 0);
  if (&k == &kReport) Put32(b, 8, 0x112233), Put16(b, 696, 10);
  // In the general record, 32 is the first font's face (4+28) and 186 a feature value.
  if (&k == &kGlobal) Put16(b, 186, 7), Put(b, 32, "Custom", 7);
  Put32(b, 0, 12345);
  return b;
}

// The record as it was, but for the bad field (or its list), which holds
// its factory value again.
Bytes Repaired(const BadField& f) {
  Bytes want = Customised(*f.kind);
  const Bytes factory = Defaults(*f.kind);
  // List fields restore the whole group from the factory record; single fields restore only their
  // own width.
  const size_t at = f.groupSize ? f.groupAt : f.offset;
  const size_t size = f.groupSize ? f.groupSize : static_cast<size_t>(f.width);
  std::copy(factory.begin() + static_cast<long>(at), factory.begin() + static_cast<long>(at + size),
            want.begin() + static_cast<long>(at));
  return want;
}

// A field out of its range goes back to its factory value; every other
// setting of the record stays as the user made it.
TEST_F(PreferenceRecordsTest, OneFieldOutOfRangeGoesBackAloneToItsFactoryValue) {
  for (const BadField& f : kBadFields) {
    SCOPED_TRACE(std::string(f.kind->name) + ": " + f.what);
    Bytes b = Customised(*f.kind);
    // The customised record must pass unchanged, or a difference would come from the customisation
    // rather than from the bad field.
    ASSERT_FALSE(f.kind->validate(b.data())) << "the customised record itself must be valid";
    Apply(b, f);
    // TRUE here means validation repaired the record in place, which the next comparison checks
    // byte by byte.
    EXPECT_TRUE(f.kind->validate(b.data()));
    const Bytes want = Repaired(f);
    EXPECT_EQ(b, want) << FirstDifference(b, want);
    EXPECT_FALSE(f.kind->validate(b.data())) << "repaired once is valid";
  }
}

TEST_F(PreferenceRecordsTest, StoredRecordOutOfRangeIsRepairedAndWrittenBack) {
  for (const BadField& f : kBadFields) {
    // A stored general record of another format is taken as the current
    // one (below), not repaired.
    if (f.kind == &kGlobal && f.offset == 190) continue;
    SCOPED_TRACE(std::string(f.kind->name) + ": " + f.what);
    const Kind* k = f.kind;
    Bytes b = Customised(*k);
    Apply(b, f);
    // StoreBytes writes a correct checksum, so only the range check can reject the stored record.
    StoreBytes(k->section, b);
    Bytes read(k->size);
    // A repaired stored record gives TRUE, and the same repaired bytes appear in the file and in
    // the library copy.
    EXPECT_TRUE(k->read(read.data(), nullptr));
    const Bytes want = Repaired(f);
    EXPECT_EQ(read, want) << FirstDifference(read, want);
    EXPECT_EQ(Stored(*k, k->section), want);
    EXPECT_EQ(Current(*k), want);
  }
}

TEST_F(PreferenceRecordsTest, EdgeValuesThatAreAccepted) {
  // Values at or just inside range limits. The report tick length 101 passes here, though 101 is
  // out of range for the screen axis.
  const BadField accepted[] = {
      {&kReport, "report axis tick length 101", 144, 2, 101},
      {&kReport, "report axis minor spacing 500", 182, 2, 500},
      {&kChro, "plot data value at 4 of 5", 832, 2, 5},
      {&kChro, "result items beyond the count", 338, 2, 50},
      {&kChro, "label font source 0 with any font", 114, 2, 0},
      {&kChro, "axis integer steps", 208, 2, -7},
      {&kSpts, "search points 51", 434, 2, 51},
      {&kSpts, "charge state", 436, 2, -3},
      {&kReport, "bottom margin", 702, 2, 99},
      {&kChro, "characters per line 10", 814, 2, 10},
      {&kChro, "characters per line 120", 814, 2, 120},
      {&kReport, "report characters per line 120", 810, 2, 120},
      {&kGlobal, "mass offset exactly 0.4", 192, 8, 0.4},
      {&kGlobal, "third font bytes", 150, 1, 7},
  };
  for (const BadField& f : accepted) {
    SCOPED_TRACE(std::string(f.kind->name) + ": " + f.what);
    Bytes b = Customised(*f.kind);
    Apply(b, f);
    const Bytes before = b;
    // FALSE and unchanged bytes together show that validation neither reported nor quietly changed
    // these values.
    EXPECT_FALSE(f.kind->validate(b.data()));
    EXPECT_EQ(b, before);
  }
}

TEST_F(PreferenceRecordsTest, DependentRanges) {
  // The value at plot-data byte 4 must be at least 2 when byte 6 is 1.
  Bytes b = Defaults(kChro);
  // With the value at 834 set to 1, 1 at 832 is out of range and 2 is accepted.
  Put16(b, 834, 1);
  Put16(b, 832, 1);
  EXPECT_TRUE(kChro.validate(b.data()));
  b = Defaults(kChro);
  Put16(b, 834, 1);
  Put16(b, 832, 2);
  EXPECT_FALSE(kChro.validate(b.data()));

  // Research mode allows click-and-drag mode 7.
  prefs::PrefEnvironment env;
  // In this environment, click-and-drag mode 7 passes and 8 is still out of range.
  env.canShowHalfHeights = 1;
  prefs::SetPrefEnvironment(env);
  b = Defaults(kChro);
  Put16(b, 824, 7);
  EXPECT_FALSE(kChro.validate(b.data()));
  Put16(b, 824, 8);
  EXPECT_TRUE(kChro.validate(b.data()));
}

TEST_F(PreferenceRecordsTest, SpoolFileThatNoLongerExistsIsForgotten) {
  STRUCT_REPORT_PREFS p;
  KELT_ResetDefReportPrefs(&p);
  // A missing file clears the path, but validation still returns FALSE, and other spooler fields
  // such as the left margin stay.
  std::strcpy(p.spooler.spoolFile, "C:\\TEMP\\gone.spl");
  p.spooler.marginLeft = 12;
  EXPECT_FALSE(KELT_ValidateReportPrefs(&p));
  EXPECT_EQ(+p.spooler.spoolFile[0], 0);
  EXPECT_EQ(+p.spooler.marginLeft, 12);

  // One that exists stays.
  STRUCT_GLOBAL_PREFS g;
  // Reading with no file writes the factory record, so this call makes the ini file exist for the
  // next check.
  ASSERT_TRUE(KELT_ReadDefGlobalPrefs(&g, nullptr));  // creates the ini file
  // The path differs from the file's only in letter case and is kept.
  std::strcpy(p.spooler.spoolFile, "c:\\workstation\\TOLVIEW3.INI");
  EXPECT_FALSE(KELT_ValidateReportPrefs(&p));
  EXPECT_STREQ(p.spooler.spoolFile, "c:\\workstation\\TOLVIEW3.INI");

  // A path with no terminator inside its field is damage: the path goes,
  // the margins stay.
  std::memset(p.spooler.spoolFile, 'a', sizeof p.spooler.spoolFile);
  EXPECT_TRUE(KELT_ValidateReportPrefs(&p));
  EXPECT_EQ(+p.spooler.spoolFile[0], 0);
  EXPECT_EQ(+p.spooler.marginLeft, 12);
}

TEST_F(PreferenceRecordsTest, GeneralRecordOfAnotherFormatWordIsTakenAsCurrent) {
  Bytes b = Customised(kGlobal);
  // 19 lies inside the accepted range of format words but differs from the current 20.
  Put16(b, 190, 19);
  StoreBytes("KELTDefGlobalPrefs", b);
  STRUCT_GLOBAL_PREFS g;
  // FALSE: nothing is repaired or written. The format word is raised to 20 while the customised
  // value 7 is kept.
  EXPECT_FALSE(KELT_ReadDefGlobalPrefs(&g, nullptr));
  EXPECT_EQ(+g.features.formatWord, 20);
  EXPECT_EQ(+g.features.value2, 7);
}

// ---- Default copies and callers' sections ---------------------------------------------

TEST_F(PreferenceRecordsTest, CallersMissingSectionAlsoResetsTheLibraryDefaults) {
  Bytes mine = Customised(kChro);
  // The default section and library copy first hold the customised record, so resets and repairs
  // show against it.
  ASSERT_TRUE(kChro.write(mine.data(), nullptr));

  // A missing caller's section gets the factory record, written there and,
  // like every write, into the library's default copy too.
  Bytes b(kChro.size);
  // PreviewPlot has no entry yet, so the read produces the factory record and returns TRUE.
  EXPECT_TRUE(kChro.read(b.data(), "PreviewPlot"));
  EXPECT_EQ(b, Defaults(kChro));
  EXPECT_EQ(Stored(kChro, "PreviewPlot"), Defaults(kChro));
  EXPECT_EQ(Current(kChro), Defaults(kChro));
  // The default section in the file is not touched.
  EXPECT_EQ(Stored(kChro, "KELTDefChroPrefs"), mine);

  // A caller's section with a field out of range is repaired, written
  // back there and, like every write, into the library's default copy.
  ASSERT_TRUE(kChro.write(mine.data(), nullptr));
  Bytes bad = Customised(kChro);
  Put16(bad, 826, 5);  // single-click mode out of range
  StoreBytes("PreviewPlot", bad);
  // Validates a temporary copy, so bad stays as stored for the read that follows.
  ASSERT_TRUE(kChro.validate(Bytes(bad).data()));
  EXPECT_TRUE(kChro.read(b.data(), "PreviewPlot"));
  Bytes repaired = Customised(kChro);
  Put16(repaired, 826, 0);  // the factory single-click mode
  EXPECT_EQ(b, repaired);
  EXPECT_EQ(Stored(kChro, "PreviewPlot"), repaired);
  EXPECT_EQ(Current(kChro), repaired);

  // A valid caller's section is read as it is: result 0, nothing written,
  // the library's copy kept.
  ASSERT_TRUE(kChro.write(mine.data(), nullptr));
  Bytes other = Customised(kChro);
  Put16(other, 826, 3);
  StoreBytes("PreviewPlot", other);
  const std::string text = StoredText("PreviewPlot");
  // A valid caller's section gives FALSE and leaves the library copy as mine, unlike a reset or
  // repair.
  EXPECT_FALSE(kChro.read(b.data(), "PreviewPlot"));
  EXPECT_EQ(b, other);
  EXPECT_EQ(Current(kChro), mine);
  EXPECT_EQ(StoredText("PreviewPlot"), text);

  // Writing a caller's section replaces the library's copy as well.
  EXPECT_TRUE(kChro.write(other.data(), "PreviewPlot"));
  EXPECT_EQ(Current(kChro), other);
  EXPECT_EQ(Stored(kChro, "KELTDefChroPrefs"), mine);
}

TEST_F(PreferenceRecordsTest, FailedWriteIsReported) {
  // The folders on this path do not exist, so every write fails.
  prefs::SetPreferencesIniPath("C:\\NoSuchFolder\\Deeper\\tolview3.ini");
  for (const Kind* k : kKinds) {
    SCOPED_TRACE(k->name);
    Bytes b(k->size, 0xEE);
    // Read returns FALSE because its write-back fails, yet it still fills the buffer with factory
    // values.
    EXPECT_FALSE(k->read(b.data(), nullptr));
    EXPECT_EQ(b, Defaults(*k)) << "the record is usable even when it cannot be stored";
    EXPECT_FALSE(k->write(b.data(), nullptr));
  }
}

TEST_F(PreferenceRecordsTest, NullRecordsAreRefused) {
  for (const Kind* k : kKinds) {
    // Reset and current must return without touching memory when given null; they return nothing
    // to check.
    k->reset(nullptr);
    k->current(nullptr);
    EXPECT_FALSE(k->validate(nullptr));
    EXPECT_FALSE(k->read(nullptr, nullptr));
    EXPECT_FALSE(k->write(nullptr, nullptr));
  }
  KELT_ResetAxisParams(0, 0, 1, nullptr);
  KELT_ResetChroLabelParams(nullptr, nullptr, nullptr);
  KELT_ResetSpoolerParams(nullptr);
  KELT_ResetCtrlFontParams(nullptr);
  // Neither the null read nor the null write created the ini file.
  EXPECT_FALSE(std::filesystem::exists(win::paths::ToHost(Ini())));
}

}  // namespace
