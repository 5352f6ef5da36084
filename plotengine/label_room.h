#pragma once
// Room above the traces for what is written over them (apex labels, the
// plot titles). The autoscale rules leave a twentieth of the data range
// above the highest point; a caller that writes labels there raises the
// top of the range so that its labels fit above the trace. Only the top
// of a range moves: its floor and the rules themselves stay as they are.
#include "plotengine/overlay.h"
#include "plotengine/plot_layout.h"
#include "plotengine/result_annotations.h"

namespace kelt::plot {

// The top of the range low..high raised so that dataMax stands at least
// room units below the top of a plot area `pixels` high; the room is held
// to a share of the area (half by default), so that a trace keeps the
// rest. high itself when it already leaves that room (or the area has no
// height).
KELT_CLASS double HighWithRoom(double low, double high, double dataMax, double pixels, double room,
                               double mostShare = 0.5);

// The same for the ranges the layout draws the shown slots in: each
// slot's own (stacked), the common one (overlaid) and the left and right
// ones (two scales), over the data in view. The percent range of the
// normalised mode is left alone. sizes is the layout of the drawing to
// come; room in its units. onlySlot >= 0: for that slot's labels alone.
KELT_CLASS void MakeRoomAtTop(SVW_OVERLAY* overlay, const STRUCT_OVER_SIZES* sizes, int room, int onlySlot = -1);

// The highest value a slot's trace reaches where it is drawn between the
// times from and to (its time offset taken off, its vertical offset
// added), counting the points just outside, whose lines run into the
// span; raw values, as the automatic ranges measure them. false when the
// slot has no point there.
KELT_CLASS bool HighestBetween(const SVW_OVERLAY* overlay, int slot, double from, double to, double* high);

// The top of the range low..high of a slot's area raised so that the
// traces drawn in it (the slot's own when stacked, every listed one when
// overlaid) pass below the title boxes written over them, which
// OPLOT_GetTitleBoxes gives for that slot; high when they already do.
// The trace keeps at least half of the area.
KELT_CLASS double HighClearOfTitles(const SVW_OVERLAY* overlay, const STRUCT_OVER_SIZES* sizes, int slot,
                                    const RECT* boxes, int count, double low, double high);

// The widest line of the texts of the given annotation records (null ones
// skipped) in the font selected into dc: the height such a text takes
// written upright. 0 when there is no text.
KELT_CLASS int WidestAnnotationLine(HDC dc, const STRUCT_ANNOTATIONS* const* records, int count);

}  // namespace kelt::plot
