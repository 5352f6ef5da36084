// Synonyms of spectrum-list entries from the list's replicate file.
#include "spectra/list_entry_synonyms.h"

#include <cstring>

#include "fandor/cid_files.h"
#include "fandor/list_entries.h"

KELT_CLASS std::vector<std::string> ListEntrySynonyms(const STRUCT_SPT_PLUS* spt) {
  std::vector<std::string> out;
  if (!spt || spt->kind != SPT_KIND_LIST || !spt->listSpt) return out;
  const STRUCT_LIST_SPT* list = spt->listSpt;
  if (list->details.cidReference[1] == 0) return out;
  // One byte longer than the field and zeroed, so the path is terminated even when listPath fills
  // its field.
  char path[LIST_PATH_SIZE + 1] = {};
  std::memcpy(path, list->listPath, LIST_PATH_SIZE);
  const uint32_t reference[2] = {list->details.cidReference[0], list->details.cidReference[1]};
  CAccessCIDFile cid(path, reference);
  char text[CID_STRING_SIZE];
  // Index 0 is skipped; an index whose string cannot be returned adds nothing.
  for (int32_t i = 1; i < cid.ReturnCIDEntryRepCount(); ++i)
    if (cid.ReturnCIDEntryRepString(i, text)) out.emplace_back(text);
  return out;
}
