// The locale file as a user saves it from an editor: every form reads the
// same numbers; a quoted name is the name; a setting that cannot be used
// (a blank decimal separator) counts as not set.
#include <string>

#include "testing/hand_edit_forms.h"
#include "testing/text_encodings.h"
#include "win/profile/tests/profile_test_root.h"
#include "win/win_locale.h"

namespace {

// Fixture whose tests each write locale.ini under Settings() and read it back through number
// formatting.
class LocaleFileFormsTest : public ProfileRootTest {
 protected:
  // Formats the text with the user's default locale and no format given, so the result shows the
  // locale and overrides the file set; any failure comes back as "<fail>".
  static std::string Number(const char* value) {
    char buf[80];
    const int n = GetNumberFormatA(LOCALE_USER_DEFAULT, 0, value, nullptr, buf, sizeof buf);
    return n > 0 ? std::string(buf) : "<fail>";
  }
};

TEST_F(LocaleFileFormsTest, EveryFormOfTheFileReadsItsLocale) {
  for (const HandEditForm& form : HandEditForms()) {
    SCOPED_TRACE(form.name);
    WriteHostPath(Settings("locale.ini"), form.Bytes("[Locale]\r\nName=de-DE\r\nsThousand=.\r\n"));
    // Under de-DE, "1234.5" prints with '.' between groups, ',' before the decimals and two
    // decimals: "1.234,50".
    EXPECT_EQ(Number("1234.5"), "1.234,50");
  }
}

// The thousands separator lies outside ASCII, so each encoding must bring it to the same code-page
// byte.
TEST_F(LocaleFileFormsTest, ASeparatorBeyondAsciiReadsInEveryEncoding) {
  for (const TextEncoding& enc : TextEncodings()) {
    SCOPED_TRACE(enc.name);
    WriteHostPath(Settings("locale.ini"), enc.Bytes("[Locale]\r\nName=en-US\r\nsThousand=\u2019\r\n"));
    EXPECT_EQ(Number("1234.5"), "1\x92" "234.50");
  }
}

// A blank decimal separator or digit count falls back to the locale's value, quoted or not; a
// blank thousands separator prints groups with nothing between them, as the en-US row "1234.50"
// shows.
TEST_F(LocaleFileFormsTest, QuotedNamesAndUnusableSettings) {
  const struct {
    const char* why;
    const char* file;
    const char* printed;
  } cases[] = {
      {"a quoted name", "[Locale]\r\nName=\"de-DE\"\r\n", "1.234,50"},
      {"a name in single quotes", "[Locale]\r\nName='de-DE'\r\n", "1.234,50"},
      {"a blank decimal separator", "[Locale]\r\nName=de-DE\r\nsDecimal=\r\n", "1.234,50"},
      {"blank separators, en-US", "[Locale]\r\nName=en-US\r\nsDecimal=\r\nsThousand=\r\n", "1234.50"},
      {"a quoted blank decimal separator", "[Locale]\r\nName=en-US\r\nsDecimal=\"\"\r\n", "1,234.50"},
      {"a blank digit count", "[Locale]\r\nName=en-US\r\niDigits=\r\n", "1,234.50"},
      {"a quoted blank thousands separator is a choice", "[Locale]\r\nName=en-US\r\nsThousand=\" \"\r\n", "1 234.50"},
  };
  // Every row rewrites the same file, so each row also relies on the changed file being read again
  // at the next call.
  for (const auto& c : cases) {
    WriteHostPath(Settings("locale.ini"), c.file);
    EXPECT_EQ(Number("1234.5"), c.printed) << c.why;
  }
}

}  // namespace
