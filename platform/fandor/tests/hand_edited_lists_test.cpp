// Spectrum lists and their replicate files as a user saves them from an
// editor: the checks, the append and the replicate reader read every form
// the list reader reads, and a corrected replicate entry reads whole.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fandor/cid_files.h"
#include "fandor/list_entries.h"
#include "fandor/list_file_checks.h"
#include "fandor/msp_library_files.h"
#include "fandor/search_groups.h"
#include "fandor/spectrum_list_files.h"
#include "testing/hand_edit_forms.h"
#include "testing/text_encodings.h"
#include "testing/workstation_root.h"
#include "win/win_host_text.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"

namespace {

class HandEditedLists : public WorkstationRootTest {
 protected:
  void SetUp() override {
    WorkstationRootTest::SetUp();
    std::filesystem::create_directories(win::paths::ToHost("C:\\Lists"));
  }
  static std::string ReadHost(const char* path) {
    std::ifstream in(win::paths::ToHost(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void WriteHost(const char* path, const std::string& text) {
    std::ofstream out(win::paths::ToHost(path), std::ios::binary);
    out << text;
  }
  static std::vector<std::string> Synonyms(const uint32_t offset, const uint32_t length) {
    const uint32_t ref[2] = {offset, length};
    CAccessCIDFile cid;
    std::vector<std::string> out;
    if (!cid.SetEntry("C:\\Lists\\hexanal.msp", ref)) return out;
    char text[CID_STRING_SIZE];
    for (int32_t i = 0; cid.ReturnCIDEntryRepString(i, text); ++i) out.emplace_back(text);
    return out;
  }
};

const char kHexanalList[] = "Name: Hexanal\r\nFormula: C6H12O\r\nMW: 100\r\nNum Peaks: 3\r\n44 999; 56 870; 72 310\r\n";

TEST_F(HandEditedLists, EveryFormOfAListPassesTheChecksAndTakesTheEntry) {
  for (const HandEditForm& form : HandEditForms()) {
    if (form.keyValuesOnly()) continue;
    SCOPED_TRACE(form.name);
    const std::string bytes = form.Bytes(kHexanalList);
    WriteHost("C:\\Lists\\hexanal.msp", bytes);
    STRUCT_LIST_SPT* entry = NewListEntry(1);
    ASSERT_NE(entry, nullptr);
    entry->pairs[0] = {57.0, 999, 0};
    entry->pairCount = 1;
    std::snprintf(entry->name, sizeof entry->name, "Heptanal");
    if (form.utf16()) {
      // The list reader reads 8-bit text only: such a list is said to be
      // none, and is left as it is.
      EXPECT_EQ(CheckSpectrumListFileEx("C:\\Lists\\hexanal.msp"), 0);
      EXPECT_FALSE(AppendSpectrumToListFile("C:\\Lists\\hexanal.msp", entry));
      EXPECT_EQ(ReadHost("C:\\Lists\\hexanal.msp"), bytes);
    } else {
      EXPECT_EQ(CheckSpectrumListFileEx("C:\\Lists\\hexanal.msp"), 1);
      EXPECT_EQ(CheckMSPFormatEx("C:\\Lists\\hexanal.msp"), 1);
      EXPECT_TRUE(CheckSpectrumListFile("C:\\Lists\\hexanal.msp"));
      EXPECT_TRUE(CheckMSPFile("C:\\Lists\\hexanal.msp"));
      ASSERT_TRUE(AppendSpectrumToListFile("C:\\Lists\\hexanal.msp", entry));
      CAccessMSPFile list(0);
      ASSERT_TRUE(list.Open("C:\\Lists\\hexanal.msp"));
      ASSERT_EQ(+list.CountSpectra(), 2);
      STRUCT_LIST_SPT* second = list.ReadSpectrum(1);
      ASSERT_NE(second, nullptr);
      EXPECT_STREQ(second->name, "Heptanal");
      FreeBlock(second->attached);
      FreeBlock(second);
    }
    FreeBlock(entry->attached);
    FreeBlock(entry);
  }
}

TEST_F(HandEditedLists, EveryFormOfAReplicateFileReadsItsEntries) {
  const std::string text = "Hexanal\r\nCaproaldehyde\r\n\r\nHeptanal\r\nEnanthal\r\n";
  for (const HandEditForm& form : HandEditForms()) {
    if (form.keyValuesOnly()) continue;
    SCOPED_TRACE(form.name);
    const std::string bytes = form.Bytes(text);
    WriteHost("C:\\Lists\\hexanal.cid", bytes);
    const uint32_t skip = form.kind == HandEditForm::kUtf8Mark ? 3 : 0;
    const uint32_t second = skip + uint32_t(form.Piece("Hexanal\r\nCaproaldehyde\r\n\r\n").size());
    if (form.utf16()) {
      EXPECT_TRUE(Synonyms(2, 14).empty());  // no byte offset names an entry of UTF-16 text
      continue;
    }
    EXPECT_EQ(Synonyms(skip, uint32_t(form.Piece("Hexanal\r\nCaproaldehyde\r\n").size())),
              (std::vector<std::string>{"Hexanal", "Caproaldehyde"}));
    EXPECT_EQ(Synonyms(second, uint32_t(bytes.size()) - second), (std::vector<std::string>{"Heptanal", "Enanthal"}));
  }
}

// Names beyond ASCII in every encoding the 8-bit readers take: the list's
// entries and the replicate strings read in the code page, and an entry
// appended to a list in UTF-8 is written in UTF-8.
TEST_F(HandEditedLists, EveryEncodingOfAListAndItsReplicatesReadsItsNames) {
  const std::string list = "Name: \u00d6ls\u00e4ure\r\nComment: \u2019cis\u2019\r\nNum Peaks: 2\r\n55 999; 264 120\r\n";
  const std::string cid = "\u00d6ls\u00e4ure\r\nOleic acid\r\n\r\nPalmitins\u00e4ure\r\n\u00c9thanal\r\n";
  for (const TextEncoding& enc : TextEncodings()) {
    if (enc.kind == TextEncoding::kUtf16Le || enc.kind == TextEncoding::kUtf16Be) continue;  // no 8-bit text
    SCOPED_TRACE(enc.name);
    WriteHost("C:\\Lists\\hexanal.msp", enc.Bytes(list));
    STRUCT_LIST_SPT* entry = NewListEntry(1);
    ASSERT_NE(entry, nullptr);
    entry->pairs[0] = {57.0, 999, 0};
    entry->pairCount = 1;
    std::snprintf(entry->name, sizeof entry->name, "\xC4thanal");
    ASSERT_TRUE(AppendSpectrumToListFile("C:\\Lists\\hexanal.msp", entry));
    FreeBlock(entry->attached);
    FreeBlock(entry);
    const std::string written = ReadHost("C:\\Lists\\hexanal.msp");
    // The list's lines as they were; its last line end is the append's.
    const std::string kept = enc.Bytes(list.substr(0, list.size() - 2));
    EXPECT_EQ(written.substr(0, kept.size()), kept);
    EXPECT_NE(written.find(enc.Piece("Name: \u00c4thanal")), std::string::npos);
    if (enc.utf8()) {
      EXPECT_TRUE(win::paths::IsUtf8(written));
    }
    CAccessMSPFile file(0);
    ASSERT_TRUE(file.Open("C:\\Lists\\hexanal.msp"));
    ASSERT_EQ(+file.CountSpectra(), 2);
    for (int i = 0; i < 2; ++i) {
      STRUCT_LIST_SPT* read = file.ReadSpectrum(i);
      ASSERT_NE(read, nullptr);
      EXPECT_STREQ(read->name, i == 0 ? "\xD6ls\xE4ure" : "\xC4thanal");
      if (i == 0) {
        EXPECT_STREQ(read->comment, "\x92" "cis\x92");
      }
      FreeBlock(read->attached);
      FreeBlock(read);
    }

    WriteHost("C:\\Lists\\hexanal.cid", enc.Bytes(cid));
    const uint32_t skip = enc.kind == TextEncoding::kUtf8Mark ? 3 : 0;
    const uint32_t first = uint32_t(enc.Piece("\u00d6ls\u00e4ure\r\nOleic acid\r\n").size());
    const uint32_t second = skip + uint32_t(enc.Piece("\u00d6ls\u00e4ure\r\nOleic acid\r\n\r\n").size());
    EXPECT_EQ(Synonyms(skip, first), (std::vector<std::string>{"\xD6ls\xE4ure", "Oleic acid"}));
    EXPECT_EQ(Synonyms(second, uint32_t(enc.Bytes(cid).size()) - second),
              (std::vector<std::string>{"Palmitins\xE4ure", "\xC9thanal"}));
  }
}

TEST_F(HandEditedLists, ACorrectedReplicateEntryReadsWholeOrNotAtAll) {
  // Written for "Hexanal\r\nCaproaldehyde\r\n" (offset 0, length 24), then
  // corrected by hand.
  WriteHost("C:\\Lists\\hexanal.cid", "Hexanal\r\nCaproic aldehyde\r\n\r\nHeptanal\r\nEnanthal\r\n");
  EXPECT_EQ(Synonyms(0, 24), (std::vector<std::string>{"Hexanal", "Caproic aldehyde"}));
  // A synonym added to the entry is read with it.
  WriteHost("C:\\Lists\\hexanal.cid", "Hexanal\r\nCaproaldehyde\r\nHexaldehyde\r\n\r\nHeptanal\r\n");
  EXPECT_EQ(Synonyms(0, 24), (std::vector<std::string>{"Hexanal", "Caproaldehyde", "Hexaldehyde"}));
  // Shortened: the stored length runs into the next entry, which is not
  // read as this one's.
  WriteHost("C:\\Lists\\hexanal.cid", "Hexanal\r\nC6\r\n\r\nHeptanal\r\nEnanthal\r\n");
  EXPECT_EQ(Synonyms(0, 24), (std::vector<std::string>{"Hexanal", "C6"}));
  // An entry that does not end within the most an entry holds gives none.
  WriteHost("C:\\Lists\\hexanal.cid", "Hexanal\r\nCaproaldehyde" + std::string(CID_MOST_ENTRY_BYTES, 'x') + "\r\n");
  EXPECT_TRUE(Synonyms(0, 24).empty());
}

}  // namespace
