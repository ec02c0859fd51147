// How every solution is checked before the pbt file is written, and the arithmetic
// settings the methods share.
#pragma once

#include <cstdint>

#include "solver/chain.h"

// Accuracy that every solution must reach before the pbt file is written.
//
// The balance of every state is measured against that state's own flow: the backward
// error of x is max_i |(A x)_i| / sum_j |a_ij| max(x_j, floor), with x scaled to sum 1.
// It is the largest relative change of the rates into and out of a state that makes x
// balance it exactly, so states whose rates are a millionth of the largest ones, and
// states of small probability, are held to the same relative accuracy as the others:
// any state can be the bottleneck through which a whole part of the chain gets its
// probability. Probabilities below the floor are counted as the floor. Below it lie
// the far tails of long chains (a queue of a thousand places runs down to 1e-46 and
// beyond), where an iteration's rounding noise is larger than the values themselves;
// such states hold no measurable probability. What the floor gives up: a part of the
// chain reached only through states below 1e-25 (two modes of a distribution separated
// by a valley that deep) is not held to the check as a whole.
constexpr double kMaxBackwardError = 1e-10;
constexpr double kProbabilityFloor = 1e-25;
constexpr double kMaxSumError = 1e-12;
constexpr double kMaxNegative = 1e-12;

// Figures of a candidate solution x of A x = 0 (A as in MATRIX).
struct SolutionCheck {
    double backwardError = 0;     // componentwise, as above
    double relativeResidual = 0;  // ||A x||_inf / (||A||_inf · ||x||_inf), for the figures
    double sumError = 0;          // |sum(x) - 1|
    double mostNegative = 0;      // min(0, min x_i)
    bool finite = true;
    bool ok() const;
};
SolutionCheck check_solution(const MATRIX& m, const double* x);

// Sum with a long double accumulator: accurate to well below 1e-12 for any R here.
long double accurate_sum(const double* x, int64_t n);

// Whether x (x_fixed = 1) has an entry a million times larger than the fixed one: the
// fixed state's probability is tiny next to others' (the first state of a chain that
// drifts away from it), and an iteration against it works on numbers far apart.
bool far_from_fixed(const double* x, int64_t n);
// Sets the probabilities of the chain's transient states (m.classes) to 0 exactly; a
// method leaves rounding noise there, which no rate of the chain could balance.
void zero_transient(const MATRIX& m, double* x);
// Componentwise backward error of x (any positive scale) for the full balance system,
// with the floor of kProbabilityFloor (see kMaxBackwardError); with `relativeResidual`,
// also the relative residual of x.
double backward_error(const MATRIX& m, const double* x, double* relativeResidual = nullptr);
// The same, in the caller's two work arrays of m.order values each (their contents are
// overwritten), for a caller that checks often and has the room already; with normA >= 0,
// that is ||A||_inf of m (generator_norm), which the relative residual then takes as it is.
double backward_error(const MATRIX& m, const double* x, double* relativeResidual, double* work1, double* work2,
                      double normA = -1);
// ||A||_inf of the chain's balance system (the largest row sum of |A|), in a work array of
// m.order values.
double generator_norm(const MATRIX& m, double* work);

// Within its scope, results and operands below the smallest normal double count as zero
// (on x86). The probabilities of long chains fall far below it, and arithmetic on
// subnormal numbers is many times slower; a probability under 1e-308 is 0 to any reader.
class FlushSubnormals {
public:
    FlushSubnormals();
    ~FlushSubnormals();
    FlushSubnormals(const FlushSubnormals&) = delete;
    FlushSubnormals& operator=(const FlushSubnormals&) = delete;

private:
    unsigned saved = 0;
};
