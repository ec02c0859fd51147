// The scale of a plot: which points are drawn, the bounds of the data, and axes with
// round ticks and their labels; arithmetic only, no drawing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "plot/Plot.h"

namespace chainwell {
namespace plotscale {

struct Bounds {
    bool any = false;
    double xLo = 0, xHi = 0, yLo = 0, yHi = 0;
};

// An axis: its range, its ticks and their step. `nice` is false for the fallback of
// ranges too wide for round ticks (near the largest doubles): the ticks are then the
// ends of the data.
struct Axis {
    double lo = 0, hi = 1, step = 1;
    bool nice = true;
    std::vector<double> ticks;
};

bool finite(double v);
// The number of points of a series: pairs of x and y that both exist.
std::size_t pointCount(const PlotData& data, const PlotSeries& series);
// Whether point i of the series has both coordinates, finite.
bool pointAt(const PlotData& data, const PlotSeries& series, std::size_t i);
Bounds dataBounds(const PlotData& data);
// Round ticks (1, 2 or 5 times a power of ten) for the data range [lo, hi], about
// `target` of them; the axis range ends on ticks. A flat range is first widened around
// its value: by 1 around zero, else by a tenth of the value.
Axis niceAxis(double lo, double hi, int target);
// Tick labels with as many decimals as the step needs, in exponent form for values of a
// million and more or below a ten-thousandth.
std::vector<std::string> tickLabels(const Axis& axis);

}  // namespace plotscale
}  // namespace chainwell
