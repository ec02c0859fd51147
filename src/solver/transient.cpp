// Uniformization: the Poisson window, the products with P = I + Q/q and the walk over
// the times.
#include "solver/transient.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "run/Run.h"
#include "solver/accuracy.h"
#include "solver/codes.h"
#include "solver/lapack.h"

namespace {

// q is the largest exit rate times this.
constexpr double kRateMargin = 1.02;
// The distance to the steady state is measured after every this many products.
constexpr long long kSteadyCheckEvery = 8;

// y = P^T x with P = I + Q/q: the columns of m hold Q^T (the rates out of each row at
// their targets, minus their sum on the diagonal).
void step(const MATRIX& m, double q, const std::vector<double>& x, std::vector<double>& y)
{
    const int32_t r = m.order;
    std::copy(x.begin(), x.end(), y.begin());
    with_entries(m, [&](auto entries) {
        for (int32_t c = 0; c < r; ++c) {
            const double share = x[c] / q;
            if (share == 0)
                continue;
            entries.column(m, c, [&](int32_t row, double v) { y[row] += v * share; });
        }
    });
}

double distance(const std::vector<double>& x, const double* y)
{
    double d = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        d += std::fabs(x[i] - y[i]);
    return d;
}

// Squaring: exp(Q^T dt) as the series of P^T over a step h = dt / 2^s short enough for q h
// <= kSquaringStep (a dozen nonnegative terms, no cancellation), squared s times. Chains
// with more rows than kSquaringMaxRows never take it (three dense R x R matrices).
constexpr double kSquaringStep = 0.5;
constexpr int32_t kSquaringMaxRows = 2000;

// Whether squaring is cheaper than the lambda products of uniformization. A dense product
// of order R takes 2 R^3 flops at the speed of BLAS; a sparse product about 2 flops per
// entry of the chain, but bound by memory, some ten times slower a flop.
// The squarings of a step of mean q dt: log2(q dt / kSquaringStep) rounded up, taken
// apart so that no product overflows however long the step.
double squaringCount(double q, double dt)
{
    return std::ceil(std::log2(q) + std::log2(dt) - std::log2(kSquaringStep));
}

bool squaringCheaper(const MATRIX& m, double q, double dt)
{
    const double lambda = q * dt;
    if (m.order > kSquaringMaxRows || lambda <= 1)
        return false;
    const double r = m.order;
    const double squarings = squaringCount(q, dt);
    const double dense = (squarings + 12) * 2 * r * r * r;
    const double sparse = lambda * 20 * double(m.colStart[std::size_t(m.order)] + m.order);
    return dense < sparse;
}

// now = exp(Q^T dt) now by squaring; false when cancelled. Each term left out of the short
// step's series is at most epsilon / 2^s, so the squarings leave at most epsilon out.
bool squaringStep(const MATRIX& m, double q, double dt, double epsilon, std::vector<double>& now,
                  TransientFigures& figures, Run& run)
{
    const std::size_t r = std::size_t(m.order);
    const int squarings = std::max(0, int(squaringCount(q, dt)));
    const double h = std::ldexp(dt, -squarings);
    const PoissonWindow window = poisson_window(q * h, std::max(std::ldexp(epsilon, -squarings), 1e-300));
    std::vector<double> p(r * r, 0.0), e(r * r, 0.0), work(r * r);
    for (std::size_t c = 0; c < r; ++c) {
        p[c * r + c] = 1;
        for (int64_t k = m.colStart[c]; k < m.colStart[c + 1]; ++k)
            p[c * r + std::size_t(m.rowIndex[k])] += m.entry(int64_t(c), k) / q;
    }
    // Horner: E = w_0 I + P (w_1 I + P (w_2 I + ...)); the window of a mean below 1
    // starts at 0.
    for (std::size_t i = window.weights.size(); i-- > 0;) {
        if (i + 1 < window.weights.size()) {
            if (run.cancelled())
                return false;
            blas_square_product(m.order, p.data(), e.data(), work.data());
            e.swap(work);
            ++figures.denseProducts;
        }
        for (std::size_t c = 0; c < r; ++c)
            e[c * r + c] += window.weights[i];
    }
    for (int i = 0; i < squarings; ++i) {
        if (run.cancelled())
            return false;
        blas_square_product(m.order, e.data(), e.data(), work.data());
        e.swap(work);
        ++figures.denseProducts;
        // Each column is a distribution. Its sum kept at 1: an error in it would double
        // with every squaring, an error within it does not grow.
        double spread = 0;  // the largest distance of a column from the first
        for (std::size_t c = 0; c < r; ++c) {
            double sum = 0;
            for (std::size_t k = 0; k < r; ++k)
                sum += e[c * r + k];
            double apart = 0;
            for (std::size_t k = 0; k < r; ++k) {
                e[c * r + k] /= sum;
                apart += std::fabs(e[c * r + k] - e[k]);
            }
            spread = std::max(spread, apart);
        }
        if (run.reporting())
            run.reportFraction(double(i + 1) / squarings,
                               std::to_string(i + 1) + " of " + std::to_string(squarings) + " squarings");
        // Every column this close to the others: the chain has mixed. Each later
        // exp(Q^T s) maps a distribution to a mix of these columns, so the rest of the
        // squarings would move the answer by at most twice the spread.
        if (spread <= epsilon / 2)
            break;
    }
    std::vector<double> next(r, 0.0);
    for (std::size_t c = 0; c < r; ++c)
        for (std::size_t k = 0; k < r; ++k)
            next[k] += e[c * r + k] * now[c];
    now.swap(next);
    return true;
}

// About how many products a window of mean lambda takes, for the progress fraction.
double expectedProducts(double lambda)
{
    return lambda + 8 * std::sqrt(lambda) + 10;
}

// A k below the left end of poisson_window(lambda, epsilon), found without the window:
// one where the bound exp(-d - k log(k / lambda)) >= w_k (d = lambda - k, from
// k! >= (k/e)^k) of the weight there, times k / d (the bound of the weights before it
// that the window's walk uses), is below half its tail epsilon / 2. The walk stops at the
// largest such k, so at this one or after it. 0 when none is found.
double windowLeftBelow(double lambda, double epsilon)
{
    const double target = std::log(epsilon / 4);
    for (double d = std::sqrt(lambda); d < lambda; d *= 2) {
        const double k = std::floor(lambda - d);
        const double x = (lambda - k) / lambda;
        // lambda (-x - (1 - x) log(1 - x)): the bound's exponent, by its series where x
        // is small (the terms cancel to -x^2/2 there).
        const double f = x < 1e-4 ? -x * x * (0.5 + x / 6 + x * x / 12) : -x - (1 - x) * std::log1p(-x);
        if (lambda * f + std::log(k / (lambda - k)) <= target)
            return std::max(k, 0.0);
    }
    return 0;
}

// now = p(dt) from p(0) = now by the uniformized series within `share` (half for the
// window's tails, half for the stop at the steady state); 0, SOLVER_CANCELLED or
// TRANSIENT_OUT_OF_REACH.
int uniformizationStep(const MATRIX& m, double q, double dt, double share, const TransientSettings& settings,
                       double expected, std::vector<double>& now, TransientFigures& figures, Run& run)
{
    const double lambda = q * dt;  // infinite for a step too long to tell
    std::vector<double> term = now, next(now.size());
    int64_t k = 0;
    // The products before the window's left end add no weight: a chain that comes within
    // its share of the steady state before it is answered without the window.
    const auto once = [&]() -> int {
        if (run.cancelled())
            return SOLVER_CANCELLED;
        step(m, q, term, next);
        term.swap(next);
        ++figures.products;
        if (run.reporting() && expected > 0)
            run.reportFraction(std::min(1.0, double(figures.products) / expected),
                               std::to_string(figures.products) + " products");
        return 0;
    };
    const auto mixed = [&] {
        return settings.steady && k % kSteadyCheckEvery == 0 && distance(term, settings.steady) <= share / 2;
    };
    if (settings.steady) {
        const int64_t before = int64_t(std::min(windowLeftBelow(lambda, share / 4), kLargestTransientMean));
        for (; k < before; ++k) {
            if (mixed()) {
                now.assign(settings.steady, settings.steady + m.order);
                return 0;
            }
            if (const int rc = once())
                return rc;
        }
    }
    if (!(lambda <= kLargestTransientMean))
        return TRANSIENT_OUT_OF_REACH;

    const PoissonWindow window = poisson_window(lambda, share / 4);
    const int64_t right = window.left + int64_t(window.weights.size()) - 1;
    std::vector<double> sum(now.size(), 0.0);
    double left = 1;  // weight not yet added
    for (;; ++k) {
        if (k >= window.left) {
            const double w = window.weights[std::size_t(k - window.left)];
            for (std::size_t s = 0; s < sum.size(); ++s)
                sum[s] += w * term[s];
            left -= w;
        }
        if (k == right)
            break;
        if (mixed()) {
            // Every later term lies as close: the rest is the steady state.
            for (std::size_t s = 0; s < sum.size(); ++s)
                sum[s] += std::max(left, 0.0) * settings.steady[s];
            break;
        }
        if (const int rc = once())
            return rc;
    }
    now.swap(sum);
    return 0;
}

}  // namespace

PoissonWindow poisson_window(double lambda, double epsilon)
{
    PoissonWindow window;
    if (!(lambda > 0)) {
        window.weights.assign(1, 1.0);
        return window;
    }
    const double tail = epsilon / 2;  // on each side
    const double mode = std::floor(lambda);
    // The weight of the mode, from its logarithm: never below 1/sqrt(2 pi lambda) / 2.
    const double peak = std::exp(-lambda + mode * std::log(lambda) - std::lgamma(mode + 1));

    // Right of the mode: the weights after k fall at least by lambda/(k+2) each, so
    // their sum is at most w_k r/(1-r).
    std::vector<double> right{peak};
    for (double k = mode, w = peak;; ++k) {
        const double ratio = lambda / (k + 2);
        if (ratio < 1 && w * ratio / (1 - ratio) <= tail)
            break;
        w *= lambda / (k + 1);
        right.push_back(w);
    }
    // Left of the mode: the weights before k fall at least by k/lambda each.
    std::vector<double> left;
    double k = mode;
    for (double w = peak; k > 0; --k) {
        const double ratio = k / lambda;
        if (ratio < 1 && w * ratio / (1 - ratio) <= tail)
            break;
        w *= k / lambda;
        left.push_back(w);
    }
    window.left = int64_t(k);
    window.weights.assign(left.rbegin(), left.rend());
    window.weights.insert(window.weights.end(), right.begin(), right.end());
    // The sum, smallest first: the weights rise to the mode and fall after it.
    const std::size_t top = left.size();
    double sum = 0, after = 0;
    for (std::size_t i = 0; i < top; ++i)
        sum += window.weights[i];
    for (std::size_t i = window.weights.size(); i-- > top;)
        after += window.weights[i];
    sum += after;
    for (double& w : window.weights)
        w /= sum;
    return window;
}

double uniformization_products(const MATRIX& m, const std::vector<double>& times, bool squaring)
{
    const double q = uniformization_rate(m);
    double products = 0;
    for (std::size_t i = 0; i < times.size(); ++i) {
        const double dt = times[i] - (i ? times[i - 1] : 0);
        if (dt > 0 && (!squaring || !squaringCheaper(m, q, dt)))
            products += expectedProducts(q * dt);
    }
    return products;
}

double uniformization_rate(const MATRIX& m)
{
    double largest = 0;
    for (int32_t c = 0; c < m.order; ++c)
        largest = std::max(largest, -m.diagonalEntry(c));
    return largest * kRateMargin;
}

int transient_distributions(const MATRIX& m, int32_t startRow, const std::vector<double>& times,
                            const TransientSettings& settings,
                            const std::function<bool(std::size_t, const std::vector<double>&)>& each,
                            TransientFigures& figures, Run& run)
{
    FlushSubnormals flush;
    figures = TransientFigures();
    const double q = uniformization_rate(m);
    figures.rate = q;
    try {
        std::vector<double> now(std::size_t(m.order), 0.0);
        now[std::size_t(startRow)] = 1;

        // The bound is shared out over the steps between different times (the errors of
        // the steps add up, P never magnifies them); half of each share for the window's
        // tails (normalising the window at most doubles their error), half for the stop at
        // the steady state.
        std::size_t steps = 0;
        for (std::size_t i = 0; i < times.size(); ++i)
            if (times[i] > (i ? times[i - 1] : 0))
                ++steps;
        const double expected = uniformization_products(m, times, settings.squaring);
        const double share = settings.bound / double(std::max<std::size_t>(steps, 1));
        bool steady = false;
        run.phase("transient");

        for (std::size_t i = 0; i < times.size(); ++i) {
            const double dt = times[i] - (i ? times[i - 1] : 0);
            if (steady) {
                if (figures.steadyFrom < 0)
                    figures.steadyFrom = times[i];
                now.assign(settings.steady, settings.steady + m.order);
            } else if (dt > 0 && q > 0 && settings.squaring && squaringCheaper(m, q, dt)) {
                if (!squaringStep(m, q, dt, share / 2, now, figures, run))
                    return SOLVER_CANCELLED;
                steady = settings.steady && distance(now, settings.steady) <= share / 2;
            } else if (dt > 0 && q > 0) {
                const int rc = uniformizationStep(m, q, dt, share, settings, expected, now, figures, run);
                if (rc == TRANSIENT_OUT_OF_REACH)
                    figures.outOfReach = times[i];
                if (rc != 0)
                    return rc;
                // p(t) itself this close to the steady state: every later p(t) is as
                // close, and is given as the steady state.
                steady = settings.steady && distance(now, settings.steady) <= share / 2;
            }
            if (!each(i, now))
                return SOLVER_CANCELLED;
        }
    } catch (const std::bad_alloc&) {
        return SOLVER_OUT_OF_MEMORY;
    }
    return 0;
}
