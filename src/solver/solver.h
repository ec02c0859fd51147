// Public entry points of the steady-state solver: read an mtx file, solve the balance
// equations and write the pbt file beside it. Returns 0 or a code from 11 on
// (texts in g_errorStorage, one line per failure on standard error).
//
// Small chains (R up to kDenseMaxRows) are solved as one dense system with LAPACK's
// dgesv; larger chains take a sparse LU of the reduced balance system or, when its fill
// is too large, a preconditioned Krylov iteration. Every solution is checked (residual,
// sum, sign) before the pbt file is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Run;

// Result codes of the solver (0 is success).
enum SolverCode {
    SOLVER_OK = 0,
    SOLVER_OUT_OF_MEMORY = 11,
    SOLVER_ABSORBING = 12,
    SOLVER_CANNOT_OPEN = 13,
    SOLVER_CANNOT_CLOSE = 14,
    SOLVER_MISSING_MODULE = 15,
    SOLVER_EXPECTED_BRACKET = 16,
    SOLVER_EXPECTED_NUMBER = 17,
    SOLVER_NOT_SOLVED = 18,
    SOLVER_MALFORMED = 19,
    // Not a result of the solver's own: the caller's cancel flag stopped the work.
    SOLVER_CANCELLED = -1,
};

// Chains with at most this many rows are solved densely unless a method is forced.
constexpr int32_t kDenseMaxRows = 2000;

enum class SolveMethod { Automatic, Dense, SparseDirect, Iterative };

struct SolveOptions {
    SolveMethod method = SolveMethod::Automatic;
    // Iteration limit of the Krylov path; 0 chooses one from the size of the chain.
    long maxIterations = 0;
    // When set, a failed method is not followed by another one.
    bool noFallback = false;
    // Significant digits of the probabilities in the pbt file, 1 to 17 (17 reads back to
    // the same double); 0 writes them as "%g" does (six).
    int precision = 0;
};

// The closed classes of a chain: sets of rows that no transition of a positive rate
// leaves and within which every row reaches every other. Each holds probability in
// some steady state, so the balance equations have one solution exactly when there is
// one closed class.
struct ChainClasses {
    int64_t count = -1;              // -1: not looked for
    std::vector<int32_t> firstRows;  // the lowest row (0-based) of each class, ascending
    // With one closed class: the rows outside it (transient states, of probability 0).
    std::vector<int32_t> transient;
};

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

// The solver's record of one solve. The chain is kept compressed by column as the
// transpose of the generator (A = Q^T): column r holds the rates out of the state with
// row r+1 at the rows of their targets, repeated targets added up, self-transitions
// dropped, and minus their sum on the diagonal, so that every column sums to zero.
// Row indices within a column are sorted. `matrix` (dense, column-major, R·R) exists
// only on the dense path.
struct MATRIX {
    int32_t order = 0;              // R
    double* rhs = nullptr;          // right-hand side, then the solution (R values)
    double* matrix = nullptr;       // dense system, leading dimension R (dense path only)
    std::string name;               // module name from the header
    std::vector<int64_t> colStart;  // R+1 offsets into rowIndex/value
    std::vector<int32_t> rowIndex;
    std::vector<double> value;
    SolveOptions options;
    bool dense = false;    // chosen after the header is read
    ChainClasses classes;  // found by solve before any method runs
};

// Read the mtx file, solve and write the pbt file beside it; the texts of the failures go
// to g_errorStorage when the call ends.
int s_mg(const char* mtxPath);
int s_mg(const char* mtxPath, const SolveOptions& options);
// The same within a run of the caller's: its progress, cancel flag, texts and figures.
int solve_mtx(const char* mtxPath, const SolveOptions& options, Run& run);

// The chain of a MATRIX is built the same way whatever it comes from (an mtx file or a
// translation in memory): begin_chain, then one ChainBuilder column per row of the
// chain in row order, then finish_chain. Each returns 0 or a solver code (reported).
//
// Sets R, chooses the dense or the sparse path (by m->options) and allocates the dense
// system; code 11 when it does not fit in memory. `transitions`, when known, is the
// number of transitions to come (repeated ones counted each time), for which the chain
// makes room at once instead of growing as they come.
int begin_chain(MATRIX* m, int64_t rows, int64_t transitions, Run& run);
// The two halves of begin_chain, for a chain built before it is known whether it will be
// solved: start_columns makes room for the columns of `rows` rows (throws std::bad_alloc),
// choose_layout (R set) chooses the path and allocates the dense system (code 11 reported).
void start_columns(MATRIX* m, int64_t rows, int64_t transitions);
int choose_layout(MATRIX* m, Run& run);
// Builds the dense system (dense path) once every column is in.
int finish_chain(MATRIX* m);

class ChainBuilder {
public:
    explicit ChainBuilder(MATRIX& m);
    // A transition of the current row to row `target` (0-based); a transition to the
    // row itself leaves the chain unchanged.
    void add(int32_t target, float rate)
    {
        if (target == column)
            return;
        pending.push_back({target, static_cast<double>(rate)});
        total += rate;
    }
    // Closes the current row: its diagonal entry, repeated targets added up.
    void endRow();

private:
    struct Entry {
        int32_t target;
        double rate;
    };
    MATRIX& m;
    int32_t column = 0;
    double total = 0;
    std::vector<Entry> pending;
};

// Solves a built chain (solve) and writes the pbt file at pbtPath (gen_pbt); 0 or a
// solver code. A chain with more than one closed class is code 18 before any method
// runs. The figures of the solve go to the run's.
int solve_chain(MATRIX* m, const std::string& pbtPath, Run& run);

// Reports one solver failure: the code's message followed by `detail` on standard
// error (one line) and in the error collector. Returns the code.
int solver_error(int code, const std::string& detail, Run& run);

// Reads the mtx file into the record (and, on the dense path, builds the dense system
// with the normalisation in its first row). 0 or a solver code; a cancelled read is
// SOLVER_CANCELLED (nothing reported).
int read_mtx(const char* path, MATRIX* m, Run& run);
// Solves in place: afterwards rhs holds the probabilities, checked for accuracy.
int solve(MATRIX* m, Run& run);
// Writes the pbt file: header with name and R, then one line per row, "%g" or with the
// precision of m->options (format_probability).
int gen_pbt(MATRIX* m, const char* pbtPath, Run& run);
// Releases both arrays and the chain; safe on an empty record.
void free_matrix(MATRIX* m);

// The closed classes of the chain (transitions of rate 0 connect nothing).
ChainClasses closed_classes(const MATRIX& m);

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
