// Copies and releases of the non-MS spectrum kinds, and TIC spectra read
// from the library hits that the quantitation engine keeps for unknown
// peaks.
#include <algorithm>
#include <cstring>

#include "common/results_access.h"
#include "holbrin/dh_results_records.h"
#include "orvik32/orvik32.h"
#include "pomsel/pomsel.h"
#include "spectra/other_spectra.h"

namespace {

// Returns null without setting *failed when there is nothing to copy (null source or zero bytes),
// so an absent part is not a failure. Only a failed allocation sets the flag, and nothing clears
// it, so one flag can collect the outcome of several calls.
void* Dup(const void* src, uint32_t bytes, bool* failed) {
  if (!src || bytes == 0) return nullptr;
  void* out = AllocBlock(bytes);
  if (!out) {
    *failed = true;
    return nullptr;
  }
  std::memcpy(out, src, bytes);
  return out;
}

// The head is copied into this struct with memcpy, and ions are read from DF_TIC_HIT_HEAD onward,
// so the struct must be exactly the head's byte length.
static_assert(DF_TIC_HIT_HEAD == sizeof(STRUCT_TIC_HIT));

// Reads a value from bytes that may be unaligned by copying them, in the machine's byte order.
template <typename T>
T Get(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Stops at the first NUL, at srcSize bytes, or at dstSize - 1, and always terminates dst. For
// example, an 8-byte source with no NUL going into a 5-byte field gives 4 characters.
void Text(char* dst, size_t dstSize, const char* src, size_t srcSize) {
  size_t n = 0;
  while (n < srcSize && n + 1 < dstSize && src[n]) ++n;
  std::memcpy(dst, src, n);
  dst[n] = 0;
}

// The kind record from a hit: texts bounded to their fields, ions as
// integer pairs (masses beyond 16 bits and negative abundances refused
// as 0 rather than wrapped).
STRUCT_TIC_SPT* TicFromHit(const uint8_t* hit, uint32_t hitBytes) {
  if (hitBytes < sizeof(STRUCT_TIC_HIT)) return nullptr;
  STRUCT_TIC_HIT head;
  std::memcpy(&head, hit, sizeof head);
  const int16_t ions = head.ionCount;
  // The record's own length is its head and its ions, as every reader of it
  // holds.
  if (ions < 0 || DF_TIC_HIT_HEAD + 6u * uint32_t(ions) > hitBytes ||
      head.length != DF_TIC_HIT_HEAD + 6u * uint32_t(ions))
    return nullptr;
  // The struct holds one pair inline, so ions - 1 pairs are added; 3 ions add 2 pairs. Zero ions
  // still allocate the one inline slot.
  const uint32_t bytes = uint32_t(sizeof(STRUCT_TIC_SPT) + size_t(std::max<int>(ions, 1) - 1) * sizeof(TOL_PAIR));
  auto* tic = static_cast<STRUCT_TIC_SPT*>(AllocBlock(bytes));
  if (!tic) return nullptr;
  Text(tic->name, sizeof tic->name, head.compoundName, sizeof head.compoundName);
  Text(tic->formula, sizeof tic->formula, head.text2, sizeof head.text2);
  Text(tic->comment, sizeof tic->comment, head.text3, sizeof head.text3);
  tic->entryNumber = int32_t(head.entryNumber);
  Text(tic->dataFile, sizeof tic->dataFile, head.libraryName, sizeof head.libraryName);
  int16_t n = 0;
  for (int16_t i = 0; i < ions; ++i) {
    // Each ion is 6 bytes: a 4-byte mass followed by a 2-byte signed abundance.
    const uint8_t* ion = hit + DF_TIC_HIT_HEAD + 6 * size_t(i);
    const uint32_t mass = Get<uint32_t>(ion);
    const int16_t abundance = Get<int16_t>(ion + 4);
    // An ion above 65535 is dropped here, so pairCount can end up smaller than ionCount; a
    // negative abundance becomes 0 below.
    if (mass > 0xFFFF) continue;
    tic->pairs[n++] = TOL_PAIR{uint16_t(mass), uint32_t(std::max<int16_t>(abundance, 0))};
  }
  tic->pairCount = n;
  return tic;
}

}  // namespace

KELT_API STRUCT_DIFF_SPT* DIFF_CopySpectrum(const STRUCT_DIFF_SPT* diff) { return kelt::spectra::CopyDiff(diff); }
KELT_API STRUCT_LIST_SPT* LIST_CopySpectrum(const STRUCT_LIST_SPT* list) { return kelt::spectra::CopyList(list); }
KELT_API STRUCT_SLBR_SPT* SLBR_CopySpectrum(const STRUCT_SLBR_SPT* slbr) { return kelt::spectra::CopySlbr(slbr); }
KELT_API STRUCT_REF_SPT* REF_CopySpectrum(const STRUCT_REF_SPT* ref) { return kelt::spectra::CopyRef(ref); }
KELT_API STRUCT_REF_EX_SPT* REF_EX_CopySpectrum(const STRUCT_REF_EX_SPT* refEx) {
  return kelt::spectra::CopyRefEx(refEx);
}
KELT_API STRUCT_TIC_SPT* TIC_CopySpectrum(const STRUCT_TIC_SPT* tic) { return kelt::spectra::CopyTic(tic); }

// Returns null both for a null source and for a failed allocation, because the failure flag is
// discarded.
KELT_API uint8_t* NIST_DupChemStruct(const uint8_t* chemStruct) {
  bool failed = false;
  return static_cast<uint8_t*>(Dup(chemStruct, NIST_CHEM_STRUCT_SIZE, &failed));
}

KELT_API NIST_AUX_DATA* NIST_DupAuxData(const NIST_AUX_DATA* aux) {
  if (!aux) return nullptr;
  auto* out = static_cast<NIST_AUX_DATA*>(AllocBlock(sizeof(NIST_AUX_DATA)));
  if (!out) return nullptr;
  std::memcpy(out, aux, sizeof *out);
  // The memcpy copied the source's pointers; they are cleared before each part is duplicated, so
  // on failure NIST_FreeAuxData frees only blocks this copy made.
  out->text = nullptr;
  out->block = nullptr;
  out->values = nullptr;
  bool failed = false;
  out->text = static_cast<char*>(Dup(aux->text, aux->textSize, &failed));
  out->block = static_cast<uint8_t*>(Dup(aux->block, aux->blockSize, &failed));
  if (aux->values && aux->valueCount) {
    // Above this count, valueCount * 4 would not fit in 32 bits; 0x3FFFFFFF * 4 is 0xFFFFFFFC.
    if (aux->valueCount > 0x3FFFFFFFu) failed = true;
    else out->values = static_cast<uint32_t*>(Dup(aux->values, aux->valueCount * 4u, &failed));
  }
  if (failed) {
    NIST_FreeAuxData(out);
    return nullptr;
  }
  return out;
}

KELT_API STRUCT_NIST_SPT* NIST_CopySpectrum(const STRUCT_NIST_SPT* nist) {
  if (!nist) return nullptr;
  const uint32_t size = GetBlockSize(nist);
  // The whole block is copied, trailing pairs included, so its size must at least cover the head
  // without the inline pair.
  if (size < sizeof(STRUCT_NIST_SPT) - sizeof(NIST_PAIR)) return nullptr;
  auto* out = static_cast<STRUCT_NIST_SPT*>(AllocBlock(size));
  if (!out) return nullptr;
  std::memcpy(static_cast<void*>(out), nist, size);
  // Cleared so the copy refers only to aux and chemistry blocks it duplicated itself, including
  // when NIST_Free runs after a failed duplicate.
  out->aux = nullptr;
  out->chemStruct = nullptr;
  bool failed = false;
  if (nist->aux && !(out->aux = NIST_DupAuxData(nist->aux))) failed = true;
  if (nist->chemStruct && !(out->chemStruct = NIST_DupChemStruct(nist->chemStruct))) failed = true;
  if (failed) {
    NIST_Free(out);
    return nullptr;
  }
  return out;
}

KELT_API void DIFF_Free(STRUCT_DIFF_SPT* diff) { FreeBlock(diff); }
KELT_API void REF_Free(STRUCT_REF_SPT* ref) { FreeBlock(ref); }
KELT_API void REF_EX_Free(STRUCT_REF_EX_SPT* refEx) { FreeBlock(refEx); }
KELT_API void TIC_Free(STRUCT_TIC_SPT* tic) { FreeBlock(tic); }
KELT_API void LIST_Free(STRUCT_LIST_SPT* list) { kelt::spectra::FreeList(list); }
KELT_API void SLBR_Free(STRUCT_SLBR_SPT* slbr) { kelt::spectra::FreeSlbr(slbr); }
KELT_API void NIST_Free(STRUCT_NIST_SPT* nist) { kelt::spectra::FreeNist(nist); }

KELT_API void NIST_FreeAuxData(NIST_AUX_DATA* aux) {
  if (!aux) return;
  FreeBlock(aux->text);
  FreeBlock(aux->block);
  FreeBlock(aux->values);
  FreeBlock(aux);
}

KELT_API STRUCT_SPT_PLUS* TIC_ReadSpectrum(const char* dataFile, uint16_t step, int16_t peak) {
  return TIC_ReadSpectrumEx(dataFile, step, peak, nullptr);
}

// Null with *unread left 0 means the step holds no spectrum; null with *unread set to 1 means a
// read failed.
KELT_API STRUCT_SPT_PLUS* TIC_ReadSpectrumEx(const char* dataFile, uint16_t step, int16_t peak, int32_t* unread) {
  if (unread) *unread = 0;
  if (!dataFile) return nullptr;
  const auto failed = [&]() -> STRUCT_SPT_PLUS* {
    if (unread) *unread = 1;
    return nullptr;
  };
  STRUCT_RESULT_STEP record{};
  // A step the file does not hold has no hits; one not read is a failure.
  const int32_t read = RPTS_ReadResultStepEx(dataFile, step, &record);
  if (read < 0) return failed();
  if (read == 0) return nullptr;
  // The hit records are numbered by the step's TIC number; the library
  // index beside it names where the first hit came from.
  const int16_t ticNumber = record.ticNumber;
  // A TIC number of -1 gives no hit record to read, so there is nothing to return.
  if (ticNumber == -1) return nullptr;
  HSECTION section = OpenTicSection(dataFile);
  // A missing section counts as a failure only when SectionThere reports it present.
  if (!section) return SectionThere(dataFile, "MSTICs:h4") != 0 ? failed() : nullptr;
  int32_t hitUnread = 0;
  void* hit = ReadTicRecordEx(section, ticNumber, peak, &hitUnread);
  CloseReadSection(section);
  // A failed read is checked before a null hit, so a failure is never reported as no hit.
  if (hitUnread) return failed();
  if (!hit) return nullptr;
  // The hit's length comes from its block size; TicFromHit refuses records whose stored length
  // disagrees with it.
  STRUCT_TIC_SPT* tic = TicFromHit(static_cast<const uint8_t*>(hit), GetBlockSize(hit));
  FreeBlock(hit);
  if (!tic) return nullptr;
  auto* spt = static_cast<STRUCT_SPT_PLUS*>(AllocBlock(sizeof(STRUCT_SPT_PLUS)));
  if (!spt) {
    FreeBlock(tic);
    return nullptr;
  }
  PlusSpt_InitTicSpt(spt, tic);
  return spt;
}
