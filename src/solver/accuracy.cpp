/*
 * Checks a candidate solution x of A x = 0. check_solution gathers its finiteness, most negative
 * entry and sum error, and through backward_error its componentwise backward error and relative
 * residual, which ok() compares with the limits in accuracy.h. backward_error builds A x and |A|
 * max(x, floor) together in one column-by-column pass over A, and generator_norm finds ||A||_inf
 * in the same way. FlushSubnormals changes the SSE control word within a scope and restores it
 * afterwards.
 */
#include "solver/accuracy.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

long double accurate_sum(const double* x, int64_t n)
{
    // The long double accumulator keeps the rounding of long sums small; where long double is the
    // same as double, this is a plain sum.
    long double s = 0;
    for (int64_t i = 0; i < n; ++i)
        s += x[i];
    return s;
}

bool SolutionCheck::ok() const
{
    // A NaN backward error fails the <= comparison, so ok() is false.
    return finite && backwardError <= kMaxBackwardError && sumError <= kMaxSumError && mostNegative >= -kMaxNegative;
}

bool far_from_fixed(const double* x, int64_t n)
{
    for (int64_t i = 0; i < n; ++i)
        if (!std::isfinite(x[i]) || std::fabs(x[i]) > 1e6)
            return true;
    return false;
}

void zero_transient(const MATRIX& m, double* x)
{
    for (int32_t row : m.classes.transient)
        x[row] = 0;
}

double backward_error(const MATRIX& m, const double* x, double* relativeResidual)
{
    // This overload allocates both work arrays on every call; a caller that checks often passes
    // its own arrays to the overload below.
    std::vector<double> y(m.order), flow(m.order);
    return backward_error(m, x, relativeResidual, y.data(), flow.data());
}

double generator_norm(const MATRIX& m, double* rowSum)
{
    const int64_t r = m.order;
    std::fill(rowSum, rowSum + r, 0.0);
    with_entries(m, [&](auto entries) {
        for (int64_t c = 0; c < r; ++c)
            entries.column(m, c, [&](int32_t row, double v) { rowSum[row] += std::fabs(v); });
    });
    return r > 0 ? *std::max_element(rowSum, rowSum + r) : 0;
}

double backward_error(const MATRIX& m, const double* x, double* relativeResidual, double* y, double* flow, double normA)
{
    const int64_t r = m.order;
    if (r == 0)
        return 0;
    long double total = 0;
    for (int64_t c = 0; c < r; ++c)
        total += std::max(x[c], 0.0);
    // A vector with no positive mass, or whose positive sum overflows, cannot be scaled to sum 1.
    // Infinity then fails every limit.
    if (!(total > 0) || !std::isfinite(static_cast<double>(total)))
        return std::numeric_limits<double>::infinity();
    // The floor scales with x's total, so x need not sum to 1: a total of 2 gives a floor of
    // 2e-25.
    const double floor = static_cast<double>(total) * kProbabilityFloor;
    // Row i of A x and of |A| max(x, floor), gathered column by column.
    std::fill(y, y + r, 0.0);
    std::fill(flow, flow + r, 0.0);
    double xMax = 0;
    with_entries(m, [&](auto entries) {
        for (int64_t c = 0; c < r; ++c) {
            const double xc = x[c], xFloor = std::max(xc, floor);
            xMax = std::max(xMax, std::fabs(xc));
            entries.column(m, c, [&](int32_t row, double v) {
                y[row] += v * xc;
                flow[row] += std::fabs(v) * xFloor;
            });
        }
    });
    double worst = 0, yMax = 0;
    for (int64_t i = 0; i < r; ++i) {
        yMax = std::max(yMax, std::fabs(y[i]));
        // A state with a way out has at least its outflow at the floor; one without any
        // transition (the one state of a one-state chain) is balanced by anything.
        const double e = flow[i] > 0 ? std::fabs(y[i]) / flow[i] : 0;
        // Testing !(e <= worst) lets a NaN replace worst too. The NaN is stored as HUGE_VAL so
        // that it stays the maximum.
        if (!(e <= worst))
            worst = std::isnan(e) ? HUGE_VAL : e;
    }
    if (relativeResidual) {
        // ||A||_inf: the largest row sum of |A|, the flow above with x = 1.
        const double aMax = normA >= 0 ? normA : generator_norm(m, flow);
        if (aMax > 0 && xMax > 0)
            *relativeResidual = yMax / (aMax * xMax);
        else
            *relativeResidual = yMax == 0 && xMax != 0 ? 0 : std::numeric_limits<double>::infinity();
    }
    return worst;
}

SolutionCheck check_solution(const MATRIX& m, const double* x)
{
    SolutionCheck c;
    const int64_t r = m.order;
    for (int64_t i = 0; i < r; ++i) {
        if (!std::isfinite(x[i]))
            c.finite = false;
        c.mostNegative = std::min(c.mostNegative, x[i]);
    }
    // The sum is taken without scaling, so this figure is small only for an x that already sums to
    // 1.
    c.sumError = std::fabs(static_cast<double>(accurate_sum(x, r) - 1.0L));
    c.relativeResidual = std::numeric_limits<double>::infinity();
    // backward_error runs only on a finite x; otherwise both of its figures stay infinite.
    c.backwardError = c.finite ? backward_error(m, x, &c.relativeResidual) : std::numeric_limits<double>::infinity();
    // An overflow inside the check also marks x as not finite, so ok() fails.
    if (!std::isfinite(c.relativeResidual) || !std::isfinite(c.backwardError) || std::isnan(c.sumError))
        c.finite = false;
    return c;
}

#if defined(__SSE2__)
FlushSubnormals::FlushSubnormals() : saved(_mm_getcsr())
{
    // Adds the control bits that make subnormal results and operands count as zero and keeps the
    // other settings. The destructor writes the saved word back.
    _mm_setcsr(saved | 0x8040u);
}
FlushSubnormals::~FlushSubnormals()
{
    _mm_setcsr(saved);
}
#else
// Without SSE2 nothing changes and subnormal arithmetic runs as usual.
FlushSubnormals::FlushSubnormals()
{
}
FlushSubnormals::~FlushSubnormals()
{
}
#endif
