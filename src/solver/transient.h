// Transient distributions of a chain by uniformization: p(t) = sum over k of the Poisson
// weight of k (mean q*t) times p(0) P^k, with P = I + Q/q. The weights are those of a
// window [left, right] around the mode, computed from the mode outwards in log space and
// normalised; the window is cut where the Poisson mass outside it is below the bound, and
// only made once the products reach its left end. Times are taken in increasing order,
// each continuing from the distribution of the one before.
//
// Steady state: when the chain's steady-state distribution is given, the series stops as
// soon as p(0) P^k lies within its share of the bound of it (in the 1-norm). The distance
// of p P^k to the steady state never grows with k, so every later term lies as close and
// the rest of the series is the steady state times the weight left. Once a p(t) itself
// lies that close, every later time is given as the steady state. This is what keeps stiff chains and long horizons
// (q*t in the millions and beyond) short: the products stop once the chain has mixed.
//
// Squaring: a chain of at most a couple of thousand rows whose step q*dt would take more
// work in products than in dense matrix products takes exp(Q dt) by squaring instead: the
// uniformized series over dt / 2^s (a dozen nonnegative terms), squared s times. Its cost
// grows with log(q*dt), which is what a stiff chain (rates far apart) whose slow part has
// not mixed yet needs.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "solver/chain.h"

class Run;

// The Poisson weights of mean lambda from `left` on, normalised to sum 1, such that the
// mass of the Poisson distribution outside [left, left + weights.size()) is at most
// epsilon.
struct PoissonWindow {
    int64_t left = 0;
    std::vector<double> weights;
};
PoissonWindow poisson_window(double lambda, double epsilon);

// The largest mean q*dt a step is taken for by the window of uniformization, and the most
// products taken in search of the steady state before a longer step's window: beyond it
// the step is answered from the steady state once the chain has mixed within those
// products, and is otherwise out of reach (the window alone would take gigabytes and the
// products days).
constexpr double kLargestTransientMean = 1e9;
// transient_distributions' result for such a step.
constexpr int TRANSIENT_OUT_OF_REACH = -4;

struct TransientSettings {
    // The total, over all states, of |computed - exact| allowed for each p(t).
    double bound = 1e-10;
    // The steady-state distribution (R values), or null: the series then runs to the end
    // of every window.
    const double* steady = nullptr;
    // Whether a step may be taken by squaring; false: uniformization alone.
    bool squaring = true;
};

struct TransientFigures {
    double rate = 0;              // q, the uniformization rate
    long long products = 0;       // matrix-vector products
    long long denseProducts = 0;  // dense matrix-matrix products (squaring)
    double steadyFrom = -1;       // the first time given as the steady state itself; -1 if none
    double outOfReach = -1;       // the time TRANSIENT_OUT_OF_REACH was met at
};

// Walks the times (ascending, none negative) from the state with row `startRow`
// (0-based) of the chain in m (its columns as chain.h describes them) and hands each
// p(t) (R values) to `each` with the time's position; `each` returns false to stop.
// 0, SOLVER_CANCELLED (the run's flag, or `each`), SOLVER_OUT_OF_MEMORY, or
// TRANSIENT_OUT_OF_REACH with figures.outOfReach the time that is. Progress goes
// to the run as the fraction of the expected products done.
int transient_distributions(const MATRIX& m, int32_t startRow, const std::vector<double>& times,
                            const TransientSettings& settings,
                            const std::function<bool(std::size_t, const std::vector<double>&)>& each,
                            TransientFigures& figures, Run& run);

// About how many products uniformization takes over the times (ascending), the steps
// taken by squaring left out: what stopping at the steady state could save.
double uniformization_products(const MATRIX& m, const std::vector<double>& times, bool squaring);

// The uniformization rate of a chain: its largest exit rate times a small margin (so that
// P keeps some weight on every diagonal, which rules out periodic P); 0 when no state
// has an exit rate above 0.
double uniformization_rate(const MATRIX& m);
