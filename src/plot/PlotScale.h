// The scale of a plot: which points are drawn and in which order, the bounds of the data,
// and axes (linear or logarithmic) with round ticks and their labels; arithmetic only, no
// drawing.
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
// ranges too wide for round ticks (near the largest or the smallest doubles): the ticks
// are then the ends of the data. A logarithmic axis has no step; its minor ticks carry no
// label.
struct Axis {
    double lo = 0, hi = 1, step = 1;
    bool nice = true;
    bool log = false;
    std::vector<double> ticks;
    std::vector<double> minor;
};

bool finite(double v);
// The x values of a series: its own, or else the data's.
const std::vector<double>& xOf(const PlotData& data, const PlotSeries& series);
// The number of points of a series: pairs of x and y that both exist.
std::size_t pointCount(const PlotData& data, const PlotSeries& series);
// Calls visit(x, y) for each point of each series, whatever its values.
template <class Visit>
void forEachPoint(const PlotData& data, Visit visit)
{
    for (const PlotSeries& s : data.series) {
        const std::vector<double>& x = xOf(data, s);
        for (std::size_t i = 0; i < pointCount(data, s); ++i)
            visit(x[i], s.y[i]);
    }
}
// Whether a value has a place on an axis: finite, and above 0 on a logarithmic one.
bool placed(double v, bool log);
// The indices of the points of a series whose x has its place, in order of x (equal x in
// the order of the data).
std::vector<std::size_t> xOrder(const PlotData& data, const PlotSeries& series);
Bounds dataBounds(const PlotData& data);
// Round ticks (1, 2 or 5 times a power of ten) for the data range [lo, hi], about
// `target` of them; the axis range ends on ticks. A flat range is first widened around
// its value: by 1 around zero, else by a tenth of the value.
Axis niceAxis(double lo, double hi, int target);
// Logarithmic ticks for the positive data range [lo, hi], at most about `target` + 1
// labelled ones, the range ending on them: the whole multiples of the powers of ten (1 to
// 9), else 1, 2 and 5 times them, else 1 and 3 times them, else the powers of ten, else
// every second, third, ... power of ten, whichever is the densest that fits. The whole
// multiples without a label are the minor ticks. A flat range is first widened to half
// and twice its value.
Axis logAxis(double lo, double hi, int target);
// Tick labels with as many decimals as the step needs, in exponent form for values of a
// million and more or below a ten-thousandth.
std::vector<std::string> tickLabels(const Axis& axis);

}  // namespace plotscale
}  // namespace chainwell
