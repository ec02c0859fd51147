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

const std::vector<double>& xOf(const PlotData& data, const PlotSeries& series)
{
    return series.x.empty() ? data.x : series.x;
}

std::size_t pointCount(const PlotData& data, const PlotSeries& series)
{
    return std::min(xOf(data, series).size(), series.y.size());
}

bool placed(double v, bool log)
{
    return finite(v) && (!log || v > 0);
}

std::vector<std::size_t> xOrder(const PlotData& data, const PlotSeries& series)
{
    const std::vector<double>& x = xOf(data, series);
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < pointCount(data, series); ++i) {
        if (placed(x[i], data.logX))
            order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&x](std::size_t a, std::size_t b) { return x[a] < x[b]; });
    return order;
}

Bounds dataBounds(const PlotData& data)
{
    Bounds b;
    forEachPoint(data, [&](double x, double y) {
        if (!placed(x, data.logX) || !placed(y, data.logY))
            return;
        if (!b.any) {
            b = Bounds{true, x, x, y, y};
            return;
        }
        b.xLo = std::min(b.xLo, x);
        b.xHi = std::max(b.xHi, x);
        b.yLo = std::min(b.yLo, y);
        b.yHi = std::max(b.yHi, y);
    });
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

namespace {

// A whole multiple of a power of ten, m * 10^k with m from 1 to 9: the grid of a
// logarithmic axis.
struct Decimal {
    int m, k;
    // As exact as a double allows: 3 * 10^-1 is 0.3, not 0.30000000000000004 (the powers
    // of ten up to 10^22 are exact).
    double value() const { return k >= 0 || k < -22 ? m * std::pow(10.0, k) : m / std::pow(10.0, -k); }
};

// The multiples that carry labels, from the densest choice to the sparsest.
const std::vector<int> kLabelledMultiples[] = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 5}, {1, 3}, {1}};

Decimal nextIn(const std::vector<int>& multiples, Decimal d)
{
    const auto after = std::upper_bound(multiples.begin(), multiples.end(), d.m);
    return after == multiples.end() ? Decimal{multiples.front(), d.k + 1} : Decimal{*after, d.k};
}

Decimal previousIn(const std::vector<int>& multiples, Decimal d)
{
    const auto at = std::lower_bound(multiples.begin(), multiples.end(), d.m);
    return at == multiples.begin() ? Decimal{multiples.back(), d.k - 1} : Decimal{*std::prev(at), d.k};
}

// The ends of the data as the axis of `multiples` takes them, when at most `labels`
// ticks of it fit in between (both ends included).
bool fitMultiples(const std::vector<int>& multiples, double lo, double hi, int labels, Axis& axis)
{
    Decimal d{1, static_cast<int>(std::floor(std::log10(lo))) + 1};
    while (d.value() > lo * (1 + 1e-12))
        d = previousIn(multiples, d);
    const Decimal first = d;
    int count = 1;
    for (; d.value() < hi * (1 - 1e-12); ++count) {
        if (count >= labels)
            return false;
        d = nextIn(multiples, d);
    }
    axis.lo = first.value();
    axis.hi = d.value();
    if (!(axis.lo > 0) || !finite(axis.hi))
        return false;
    const std::vector<int>& every = kLabelledMultiples[0];
    for (Decimal t = first; t.value() <= axis.hi; t = nextIn(every, t)) {
        const bool labelled = std::binary_search(multiples.begin(), multiples.end(), t.m);
        (labelled ? axis.ticks : axis.minor).push_back(t.value());
    }
    return true;
}

// Powers of ten only, every `step`th, the ends of the axis on them.
bool fitPowers(double lo, double hi, int target, Axis& axis)
{
    const double eLo = std::floor(std::log10(lo)), eHi = std::ceil(std::log10(hi));
    const int step = std::max(1, static_cast<int>(std::ceil((eHi - eLo) / target)));
    int first = static_cast<int>(std::floor(eLo / step)) * step;
    int last = static_cast<int>(std::ceil(eHi / step)) * step;
    auto power = [](int e) { return Decimal{1, e}.value(); };
    while (power(first) > lo * (1 + 1e-12))
        first -= step;
    while (power(last) < hi * (1 - 1e-12))
        last += step;
    if (!(power(first) > 0) || !finite(power(last)))
        return false;
    axis.lo = power(first);
    axis.hi = power(last);
    const bool minors = step == 1 ? last - first <= 12 : last - first <= 60;
    for (int e = first; e <= last; ++e) {
        if ((e - first) % step == 0)
            axis.ticks.push_back(power(e));
        else if (minors)
            axis.minor.push_back(power(e));
        if (step == 1 && minors && e < last) {
            for (int m = 2; m <= 9; ++m)
                axis.minor.push_back(Decimal{m, e}.value());
        }
    }
    return true;
}

}  // namespace

Axis logAxis(double lo, double hi, int target)
{
    if (!(hi > lo * (1 + 1e-12))) {
        lo = std::max(lo / 2, std::numeric_limits<double>::denorm_min());
        hi = std::min(hi * 2, std::numeric_limits<double>::max());
    }
    Axis axis;
    axis.log = true;
    axis.step = 0;
    const double decades = std::log10(hi) - std::log10(lo);
    for (const std::vector<int>& multiples : kLabelledMultiples) {
        Axis fitted = axis;
        if (decades <= target + 1 && fitMultiples(multiples, lo, hi, target + 1, fitted))
            return fitted;
    }
    if (fitPowers(lo, hi, target, axis))
        return axis;
    axis.lo = lo;
    axis.hi = hi;
    axis.nice = false;
    axis.ticks = {lo, hi};
    axis.minor.clear();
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
        if (axis.log && axis.nice) {
            // m * 10^k: as a decimal from 0.0001 to 900000, else as 2e-05, 1e+06.
            const int k = static_cast<int>(std::floor(std::log10(t) + 1e-9));
            labels.push_back(k >= -4 && k <= 5 ? printed("%.*f", std::max(0, -k), t) : printed("%.*e", 0, t));
        } else if (t == 0) {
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
