// The solver's record of a chain (MATRIX) and how it is built, whatever it comes from
// (an mtx file or a translation in memory).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "solver/options.h"

class Run;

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

// The solver's record of one solve. The chain is kept compressed by column as the
// transpose of the generator (A = Q^T): column r holds the rates out of the state with
// row r+1 at the rows of their targets, repeated targets added up, self-transitions
// dropped, and minus their sum on the diagonal, so that every column sums to zero.
// Row indices within a column are sorted. `matrix` (dense, column-major, R·R) exists
// only on the dense path.
//
// The entries are kept in one of two ways, read alike through entry(): in double
// precision (`value`), or, while every off-diagonal entry is a float (a chain of
// single-precision rates whose repeated targets add up to floats), in single precision
// (`narrow`, 0 at the diagonal) beside the exact diagonal entry of each column
// (`diagonal`): half the bytes, and the same numbers.
struct MATRIX {
    int32_t order = 0;              // R
    double* rhs = nullptr;          // right-hand side, then the solution (R values)
    double* matrix = nullptr;       // dense system, leading dimension R (dense path only)
    std::string name;               // module name from the header
    std::vector<int64_t> colStart;  // R+1 offsets into rowIndex and the entries
    std::vector<int32_t> rowIndex;
    std::vector<double> value;     // the entries, or empty when narrow holds them
    std::vector<float> narrow;     // the entries, 0 at the diagonal
    std::vector<double> diagonal;  // with narrow: column c's diagonal entry
    SolveOptions options;
    bool dense = false;    // chosen after the header is read
    ChainClasses classes;  // found by solve before any method runs

    // Entry p of the columns, which is in column c.
    double entry(int64_t c, int64_t p) const
    {
        if (!value.empty())
            return value[p];
        return rowIndex[p] == c ? diagonal[c] : narrow[p];
    }
    // Entry p of the columns where it is off the diagonal: the rate of a transition.
    double rate(int64_t p) const { return value.empty() ? narrow[p] : value[p]; }
    // Column c's diagonal entry, minus the state's outflow (0 for a column without one).
    double diagonalEntry(int64_t c) const
    {
        if (value.empty())
            return diagonal[c];
        for (int64_t p = colStart[c]; p < colStart[c + 1]; ++p)
            if (rowIndex[p] == c)
                return value[p];
        return 0;
    }
    // The number of entries.
    int64_t entries() const { return colStart.empty() ? 0 : colStart.back(); }
};

// Readers of a chain's entries in one layout, for loops over many of them:
// reader.column(m, c, g) calls g(row, entry) for each entry of column c. The narrow layout
// gives its diagonal entry last (its slot holds 0): the same sums as in place, since no
// other entry of column c is at row c. with_entries(m, f) calls f with the reader of m's
// layout, so that the layout is looked at once instead of at every entry.
struct WideEntries {
    const double* value;
    template <typename G>
    void column(const MATRIX& m, int64_t c, G&& g) const
    {
        for (int64_t p = m.colStart[c]; p < m.colStart[c + 1]; ++p)
            g(m.rowIndex[p], value[p]);
    }
};
struct NarrowEntries {
    const float* value;
    const double* diagonal;
    template <typename G>
    void column(const MATRIX& m, int64_t c, G&& g) const
    {
        for (int64_t p = m.colStart[c]; p < m.colStart[c + 1]; ++p)
            g(m.rowIndex[p], static_cast<double>(value[p]));
        g(static_cast<int32_t>(c), diagonal[c]);
    }
};
template <typename F>
decltype(auto) with_entries(const MATRIX& m, F&& f)
{
    if (!m.value.empty())
        return f(WideEntries{m.value.data()});
    return f(NarrowEntries{m.narrow.data(), m.diagonal.data()});
}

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
    // row itself leaves the chain unchanged. The rate is kept as given: a float's value
    // for a chain read in single precision, the exact double otherwise.
    void add(int32_t target, double rate)
    {
        if (target == column)
            return;
        pending.push_back({target, rate});
        total += rate;
    }
    // Closes the current row: its diagonal entry, repeated targets added up.
    void endRow();

private:
    struct Entry {
        int32_t target;
        double rate;
    };
    // Moves the entries from narrow (and diagonal) to value.
    void widen();
    MATRIX& m;
    bool wide;  // entries go to m.value
    int32_t column = 0;
    double total = 0;
    std::vector<Entry> pending;
};

// A rate of the chain m as a chain built from it keeps it: the float of its value, or the
// value itself when m keeps double rates (m.options.doublePrecision).
inline double chain_rate(const MATRIX& m, double value)
{
    return m.options.doublePrecision ? value : static_cast<double>(static_cast<float>(value));
}

// Releases both arrays and the chain; safe on an empty record.
void free_matrix(MATRIX* m);
