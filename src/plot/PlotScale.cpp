#include "plot/PlotScale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace chainwell {
namespace plotscale {

namespace {

std::string printed(const char* format, int precision, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, precision, value);
    return text;
}

}  // namespace

bool finite(double v)
{
    return std::isfinite(v);
}

// The number of points of a series: pairs of x and y that both exist.
std::size_t pointCount(const PlotData& data, const PlotSeries& series)
{
    return std::min(data.x.size(), series.y.size());
}

bool pointAt(const PlotData& data, const PlotSeries& series, std::size_t i)
{
    return finite(data.x[i]) && finite(series.y[i]);
}

Bounds dataBounds(const PlotData& data)
{
    Bounds b;
    for (const PlotSeries& s : data.series) {
        for (std::size_t i = 0; i < pointCount(data, s); ++i) {
            if (!pointAt(data, s, i))
                continue;
            const double x = data.x[i];
            const double y = s.y[i];
            if (!b.any) {
                b = Bounds{true, x, x, y, y};
                continue;
            }
            b.xLo = std::min(b.xLo, x);
            b.xHi = std::max(b.xHi, x);
            b.yLo = std::min(b.yLo, y);
            b.yHi = std::max(b.yHi, y);
        }
    }
    return b;
}

// Round ticks (1, 2 or 5 times a power of ten) for the data range [lo, hi], about
// `target` of them; the axis range ends on ticks. A flat range is first widened around
// its value: by 1 around zero, else by a tenth of the value.
Axis niceAxis(double lo, double hi, int target)
{
    const double largest = std::numeric_limits<double>::max();
    if (!(hi - lo > 1e-12 * std::max(std::fabs(lo), std::fabs(hi)))) {
        const double mid = lo * 0.5 + hi * 0.5;
        const double d = mid == 0 ? 1 : std::fabs(mid) * 0.1;
        lo = std::max(mid - d, -largest);
        hi = std::min(mid + d, largest);
    }
    Axis axis;
    // Halves: the span of two finite doubles may overflow, half of it never does.
    const double raw = (hi * 0.5 - lo * 0.5) / target * 2;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / magnitude;
    const double step = (f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10) * magnitude;
    const double first = std::floor(lo / step + 1e-9) * step;
    const double last = std::ceil(hi / step - 1e-9) * step;
    if (!finite(step) || step <= 0 || !finite(first) || !finite(last) || !finite(last - first) ||
        (last - first) / step > 100) {
        axis.lo = lo;
        axis.hi = hi;
        axis.step = 0;
        axis.nice = false;
        axis.ticks = {lo, hi};
        return axis;
    }
    axis.lo = first;
    axis.hi = last;
    axis.step = step;
    const long n = std::lround((last - first) / step);
    for (long k = 0; k <= n; ++k) {
        double v = first + static_cast<double>(k) * step;
        if (std::fabs(v) < step * 1e-9)
            v = 0;
        axis.ticks.push_back(v);
    }
    axis.ticks.back() = last;
    return axis;
}

// Tick labels with as many decimals as the step needs, in exponent form for values of a
// million and more or below a ten-thousandth.
std::vector<std::string> tickLabels(const Axis& axis)
{
    double largest = 0;
    for (double t : axis.ticks)
        largest = std::max(largest, std::fabs(t));
    std::vector<std::string> labels;
    for (double t : axis.ticks) {
        if (t == 0) {
            labels.push_back("0");
        } else if (!axis.nice) {
            labels.push_back(printed("%.*g", 6, t));
        } else {
            const int maxExp = static_cast<int>(std::floor(std::log10(largest)));
            const int stepExp = static_cast<int>(std::floor(std::log10(axis.step) + 1e-9));
            if (maxExp >= 6 || maxExp <= -5)
                labels.push_back(printed("%.*e", std::clamp(maxExp - stepExp, 0, 15), t));
            else
                labels.push_back(printed("%.*f", std::clamp(-stepExp, 0, 15), t));
        }
    }
    return labels;
}

}  // namespace plotscale
}  // namespace chainwell
