#pragma once
// What a plot shows of its stored points: values times its file's data
// scale factor, times moved by its time offset. Every measurement, label and
// extreme a plot computes converts through this, one way each.
namespace kelt::plot {

struct PlotUnits {
  double factor = 1.0;  // shown value = stored value x factor
  double offset = 0.0;  // plot time = file time + offset
  double ShownValue(double stored) const { return stored * factor; }
  // A spread (noise, a width of values) as shown: never negative.
  double ShownSpread(double stored) const { return stored * (factor < 0 ? -factor : factor); }
  double FileTime(double plotTime) const { return plotTime - offset; }
  double PlotTime(double fileTime) const { return fileTime + offset; }
};

}  // namespace kelt::plot
