/*
 * Declares the exported builders that read an opened work file's MS data into spectrum records,
 * and the operations on those records. A record is started with TOL_StartNewSpectrum and grown
 * pair by pair; the caller keeps its old pointer until TOL_AddToSpectrum returns a nonzero one.
 * Every builder but TOL_MakeSpectrumFromScan takes a STRUCT_WORK_FILE and a channel list, plus
 * either a scan range first..last or a time with a count, and returns a STRUCT_TOL_SPT or, in the
 * records group, a STRUCT_SPT_PLUS. The suffixes add inputs: Ex adds a STRUCT_SCAN_FUN_ARRAY and
 * ExEx adds a segment channel with its word. Where a base form already takes the array, Ex adds
 * the segment pair instead. A zero from a TOL_Make* or TOL_TRBC_* builder can only be read by
 * asking TOL_LastMakeReadFailed before the next builder runs on that thread.
 */
#pragma once
// Spectra made from the MS data of an opened data file: single scans,
// averages of scan ranges or around a time, background spectra, background
// subtraction, and the record operations of the kind-0 record.
#include <cstdint>

#include "common/kelt_export.h"
#include "common/scan_fun_info.h"
#include "common/work_file.h"
#include "spectra/spectrum_record.h"

// ---- The record ----------------------------------------------------------------
KELT_API STRUCT_TOL_SPT* TOL_StartNewSpectrum();
// Appends a pair; returns the record (it may have moved), or 0 with the
// old record left valid when it cannot grow.
KELT_API STRUCT_TOL_SPT* TOL_AddToSpectrum(STRUCT_TOL_SPT* tol, double mass, uint32_t intensity);
KELT_API STRUCT_TOL_SPT* TOL_CopySpectrum(const STRUCT_TOL_SPT* tol);
KELT_API void TOL_Free(STRUCT_TOL_SPT* tol);
// Takes the path of a data file as a C string alongside the record and returns nothing, so it has
// no way to report a path it could not use.
KELT_API void TOL_SetPrecisionInfo(STRUCT_TOL_SPT* tol, const char* dataFilePath);
// Both converters return an int32_t and hand the new array and its length back through out and
// outCount; count, the number of input pairs, is signed and so stops at INT32_MAX.
KELT_API int32_t TOL_ConvertXTolPairsToTolPairs(const XTOL_PAIR* pairs, int32_t count, TOL_PAIR** out,
                                                int32_t* outCount);
KELT_API int32_t TOL_ConvertDiffPairsToTolPairs(const DIFF_PAIR* pairs, int32_t count, TOL_PAIR** out,
                                                int32_t* outCount);
// Takes the TOL_PAIR array type that the converters fill through out; TOL_FreeXTolPairs takes the
// XTOL_PAIR type that TOL_ConvertXTolPairsToTolPairs reads from.
KELT_API void TOL_FreeTolPairs(TOL_PAIR* pairs);
KELT_API void TOL_FreeXTolPairs(XTOL_PAIR* pairs);

// 1 when the last spectrum maker called on this thread (TOL_Make*,
// TOL_TRBC_*) gave nothing, or less than asked, because a read failed:
// its 0 is then an error, never "no spectrum there". 0 otherwise.
KELT_API int32_t TOL_LastMakeReadFailed();

// ---- Averages --------------------------------------------------------------------
KELT_API STRUCT_TOL_SPT* TOL_MakeAvgSptFromScanRange(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                     uint32_t first, uint32_t last);
// Ex adds the scan function array to the channel list and the 32-bit scan numbers first and last
// of the base form.
KELT_API STRUCT_TOL_SPT* TOL_MakeAvgSptFromScanRangeEx(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                       const STRUCT_SCAN_FUN_ARRAY* funs, uint32_t first,
                                                       uint32_t last);
// ExEx adds a segment channel, given as a STRUCT_SCAN_FUN_INFO, and the 16-bit word that goes with
// it.
KELT_API STRUCT_TOL_SPT* TOL_MakeAvgSptFromScanRangeExEx(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                         const STRUCT_SCAN_FUN_ARRAY* funs, uint32_t first,
                                                         uint32_t last, const STRUCT_SCAN_FUN_INFO* segmentChan,
                                                         uint16_t segmentChanWord);
// The time forms take the time as a double and the count as a uint16_t, so no count above 65535
// can be passed.
KELT_API STRUCT_TOL_SPT* TOL_MakeAvgSptFromTime(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan, double time,
                                                uint16_t count);
KELT_API STRUCT_TOL_SPT* TOL_MakeAvgSptFromTimeEx(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                  const STRUCT_SCAN_FUN_ARRAY* funs, double time, uint16_t count);
// Follows the same ladder as the scan range forms: the base form, then the function array, then
// the segment channel and word.
KELT_API STRUCT_TOL_SPT* TOL_MakeAvgSptFromTimeExEx(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                    const STRUCT_SCAN_FUN_ARRAY* funs, double time, uint16_t count,
                                                    const STRUCT_SCAN_FUN_INFO* segmentChan,
                                                    uint16_t segmentChanWord);
// Takes neither a channel list nor a scan function array, only the work file and one scan number.
KELT_API STRUCT_TOL_SPT* TOL_MakeSpectrumFromScan(STRUCT_WORK_FILE* wf, uint32_t scan);

// ---- Background spectra ------------------------------------------------------------
KELT_API STRUCT_TOL_SPT* TOL_MakeBCSptForScan(STRUCT_WORK_FILE* wf, uint32_t scan, const STRUCT_CHAN_LIST* chan);
// The per-scan background builders climb the usual ladder: the scan and channel list first, Ex
// adds the function array, and ExEx adds the segment channel and word.
KELT_API STRUCT_TOL_SPT* TOL_MakeBCSptForScanEx(STRUCT_WORK_FILE* wf, uint32_t scan, const STRUCT_CHAN_LIST* chan,
                                                const STRUCT_SCAN_FUN_ARRAY* funs);
KELT_API STRUCT_TOL_SPT* TOL_MakeBCSptForScanExEx(STRUCT_WORK_FILE* wf, uint32_t scan, const STRUCT_CHAN_LIST* chan,
                                                  const STRUCT_SCAN_FUN_ARRAY* funs,
                                                  const STRUCT_SCAN_FUN_INFO* segmentChan, uint16_t segmentChanWord);
// The FromFileBC forms also take a STRUCT_FILE_BC, read through a const pointer, so the call
// cannot change that background description through it.
KELT_API STRUCT_TOL_SPT* TOL_MakeBCSptForScanFromFileBC(STRUCT_WORK_FILE* wf, uint32_t scan,
                                                        const STRUCT_CHAN_LIST* chan, const STRUCT_FILE_BC* bc);
KELT_API STRUCT_TOL_SPT* TOL_MakeBCSptForScanFromFileBCEx(STRUCT_WORK_FILE* wf, uint32_t scan,
                                                          const STRUCT_CHAN_LIST* chan,
                                                          const STRUCT_SCAN_FUN_ARRAY* funs, const STRUCT_FILE_BC* bc);
KELT_API STRUCT_TOL_SPT* TOL_MakeBCSptForScanFromFileBCExEx(STRUCT_WORK_FILE* wf, uint32_t scan,
                                                            const STRUCT_CHAN_LIST* chan,
                                                            const STRUCT_SCAN_FUN_ARRAY* funs,
                                                            const STRUCT_FILE_BC* bc,
                                                            const STRUCT_SCAN_FUN_INFO* segmentChan,
                                                            uint16_t segmentChanWord);

// ---- Background-corrected averages ------------------------------------------------
KELT_API STRUCT_TOL_SPT* TOL_MakeBCAvgSptFromTime(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                  const STRUCT_SCAN_FUN_ARRAY* funs, double time, uint16_t count);
// In this group the base time form already takes the function array, so Ex adds only the segment
// channel and word; no time form without the array exists here.
KELT_API STRUCT_TOL_SPT* TOL_MakeBCAvgSptFromTimeEx(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                    const STRUCT_SCAN_FUN_ARRAY* funs, double time, uint16_t count,
                                                    const STRUCT_SCAN_FUN_INFO* segmentChan,
                                                    uint16_t segmentChanWord);
// The scan range forms return to the usual ladder: no array in the base form, the array in Ex, and
// the segment pair in ExEx.
KELT_API STRUCT_TOL_SPT* TOL_MakeBCAvgSptFromScanRange(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                       uint32_t first, uint32_t last);
KELT_API STRUCT_TOL_SPT* TOL_MakeBCAvgSptFromScanRangeEx(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                         const STRUCT_SCAN_FUN_ARRAY* funs, uint32_t first,
                                                         uint32_t last);
KELT_API STRUCT_TOL_SPT* TOL_MakeBCAvgSptFromScanRangeExEx(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                           const STRUCT_SCAN_FUN_ARRAY* funs, uint32_t first,
                                                           uint32_t last, const STRUCT_SCAN_FUN_INFO* segmentChan,
                                                           uint16_t segmentChanWord);
// TRBC builders take two background times, bgTime1 and bgTime2, as doubles instead of a
// STRUCT_FILE_BC or segment inputs; only the time form has an Ex, which adds the function array.
KELT_API STRUCT_TOL_SPT* TOL_TRBC_MakeAvgSptFromScanRange(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                          uint32_t first, uint32_t last, double bgTime1,
                                                          double bgTime2);
KELT_API STRUCT_TOL_SPT* TOL_TRBC_MakeAvgSptFromTime(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan, double time,
                                                     uint16_t count, double bgTime1, double bgTime2);
KELT_API STRUCT_TOL_SPT* TOL_TRBC_MakeAvgSptFromTimeEx(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                       const STRUCT_SCAN_FUN_ARRAY* funs, double time,
                                                       uint16_t count, double bgTime1, double bgTime2);

// ---- Spectrum records ----------------------------------------------------------------
KELT_API STRUCT_SPT_PLUS* TOL_MakeBCAvgPlusSptFromTime(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                       const STRUCT_SCAN_FUN_ARRAY* funs, double time,
                                                       uint16_t count);
// This Ex takes the segment channel and word, and the ExEx below takes exactly the same parameter
// list, so only the names tell the two apart at a call site.
KELT_API STRUCT_SPT_PLUS* TOL_MakeBCAvgPlusSptFromTimeEx(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                         const STRUCT_SCAN_FUN_ARRAY* funs, double time,
                                                         uint16_t count, const STRUCT_SCAN_FUN_INFO* segmentChan,
                                                         uint16_t segmentChanWord);
KELT_API STRUCT_SPT_PLUS* TOL_MakeBCAvgPlusSptFromTimeExEx(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                           const STRUCT_SCAN_FUN_ARRAY* funs, double time,
                                                           uint16_t count, const STRUCT_SCAN_FUN_INFO* segmentChan,
                                                           uint16_t segmentChanWord);
// The scan range forms of this group have no ExEx; their Ex adds only the function array.
KELT_API STRUCT_SPT_PLUS* TOL_MakeBCAvgPlusSptFromScanRange(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                            uint32_t first, uint32_t last);
KELT_API STRUCT_SPT_PLUS* TOL_MakeBCAvgPlusSptFromScanRangeEx(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                              const STRUCT_SCAN_FUN_ARRAY* funs, uint32_t first,
                                                              uint32_t last);
KELT_API STRUCT_SPT_PLUS* TOL_MakeBCAndAvgPlusSptFromTime(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                          const STRUCT_SCAN_FUN_ARRAY* funs, double time,
                                                          uint16_t count);
// As with the BCAvg time forms above, this Ex and the ExEx that follows share one parameter list.
KELT_API STRUCT_SPT_PLUS* TOL_MakeBCAndAvgPlusSptFromTimeEx(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                            const STRUCT_SCAN_FUN_ARRAY* funs, double time,
                                                            uint16_t count, const STRUCT_SCAN_FUN_INFO* segmentChan,
                                                            uint16_t segmentChanWord);
KELT_API STRUCT_SPT_PLUS* TOL_MakeBCAndAvgPlusSptFromTimeExEx(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                              const STRUCT_SCAN_FUN_ARRAY* funs, double time,
                                                              uint16_t count,
                                                              const STRUCT_SCAN_FUN_INFO* segmentChan,
                                                              uint16_t segmentChanWord);
KELT_API STRUCT_SPT_PLUS* TOL_MakeBCAndAvgPlusSptFromScanRange(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                               uint32_t first, uint32_t last);
KELT_API STRUCT_SPT_PLUS* TOL_MakeBCAndAvgPlusSptFromScanRangeEx(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                                 const STRUCT_SCAN_FUN_ARRAY* funs, uint32_t first,
                                                                 uint32_t last);
// The TwoBCs forms take the two background times of the TRBC builders and return a
// STRUCT_SPT_PLUS; each has an Ex that adds the function array, and none takes a segment channel.
KELT_API STRUCT_SPT_PLUS* TOL_MakeBCAndAvgPlusSptFromTimeAndTwoBCs(STRUCT_WORK_FILE* wf,
                                                                   const STRUCT_CHAN_LIST* chan, double time,
                                                                   uint16_t count, double bgTime1, double bgTime2);
KELT_API STRUCT_SPT_PLUS* TOL_MakeBCAndAvgPlusSptFromTimeAndTwoBCsEx(STRUCT_WORK_FILE* wf,
                                                                     const STRUCT_CHAN_LIST* chan,
                                                                     const STRUCT_SCAN_FUN_ARRAY* funs, double time,
                                                                     uint16_t count, double bgTime1,
                                                                     double bgTime2);
KELT_API STRUCT_SPT_PLUS* TOL_MakeBCAndAvgPlusSptFromScanRangeAndTwoBCs(STRUCT_WORK_FILE* wf,
                                                                        const STRUCT_CHAN_LIST* chan, uint32_t first,
                                                                        uint32_t last, double bgTime1,
                                                                        double bgTime2);
KELT_API STRUCT_SPT_PLUS* TOL_MakeBCAndAvgPlusSptFromScanRangeAndTwoBCsEx(STRUCT_WORK_FILE* wf,
                                                                          const STRUCT_CHAN_LIST* chan,
                                                                          const STRUCT_SCAN_FUN_ARRAY* funs,
                                                                          uint32_t first, uint32_t last,
                                                                          double bgTime1, double bgTime2);
// A list-kind record (kind 3) holding the pairs of an exchange buffer.
KELT_API STRUCT_SPT_PLUS* PlusSpt_MakeFromMSSpectrumEx(const void* buffer);

// ---- Subtraction ---------------------------------------------------------------------
KELT_API void TOL_BaselineCorrectSpectrumEx(STRUCT_TOL_SPT* spectrum, const STRUCT_TOL_SPT* background);
// The two-background form takes one background before and one after, while the Ex above takes a
// single background. In both, spectrum is the only pointer that can be written through, the
// backgrounds are const, and no status comes back.
KELT_API void TOL_BaselineCorrectSpectrum(STRUCT_TOL_SPT* spectrum, const STRUCT_TOL_SPT* before,
                                          const STRUCT_TOL_SPT* after);
