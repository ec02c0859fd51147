// The reduced matrix of the iterative solver compressed by row, and its incomplete LU
// without fill (ILU(0)) in the natural order of the states. The factorisation is the
// preconditioner; how it is applied is the business of iterative_operators.h.
#pragma once

#include <cstdint>
#include <vector>

#include "solver/chain.h"

namespace iterative {

// Entries of the matrix between blocks of unknowns whose incomplete LU is made block by
// block (splitBlocks): row, column and value, in row order.
struct Coupling {
    std::vector<int32_t> row, col;
    std::vector<double> value;
};

// The reduced matrix compressed by row, with its ILU(0) factors: the pivots, and when
// the factorisation updated off-diagonal entries, the factors in a second value array on
// the same pattern (unit lower part below the diagonal, upper part from it). Otherwise
// the factors are the matrix's own entries and the pivots, and that array stays empty.
//
// The entries are in `a`, or, made from a chain that keeps its entries in single
// precision, in `narrow` beside the exact diagonal entry of each row (`diagonal`); at()
// reads either.
struct RowMatrix {
    int64_t n = 0;
    std::vector<int64_t> rowStart;
    std::vector<int32_t> col;
    std::vector<double> a;
    std::vector<float> narrow;
    std::vector<double> diagonal;
    std::vector<double> pivot;
    std::vector<double> lu;
    std::vector<int64_t> diag;
    // Whether some elimination step updated an off-diagonal entry.
    bool offDiagonalUpdates = false;
    // The blocks of unknowns, bounds[b] to bounds[b+1] (one block: {0, n}), and the
    // entries between them, which splitBlocks took out of the rows.
    std::vector<int64_t> bounds;
    Coupling coupling;

    // Entry p, which is in row i.
    double at(int64_t i, int64_t p) const
    {
        if (!a.empty())
            return a[p];
        return col[p] == i ? diagonal[i] : static_cast<double>(narrow[p]);
    }
    bool isNarrow() const { return a.empty() && !narrow.empty(); }
    // Every entry in double precision, in the order of `col`.
    std::vector<double> wideEntries() const;
};

// The rows of the reduced system of the chain with state `fixed` taken out (see
// ReducedSystem), made straight from the chain's columns; no factors yet.
void toRows(const MATRIX& chain, int32_t fixed, RowMatrix& m);

// Cuts the unknowns into `blocks` consecutive blocks of nearly equal size and moves the
// entries between blocks from the rows into m.coupling, so that the incomplete LU made
// next is block-diagonal: each block's sweeps need nothing from another block, and the
// operator applies the coupling as a product. Without a call the matrix is one block.
void splitBlocks(RowMatrix& m, int blocks);

// ILU(0); false when a pivot vanishes (a state without any way out in the reduced chain).
bool factorise(RowMatrix& m);

// ||A||_inf of the matrix (not of its factors), its coupling included.
double rowNorm(const RowMatrix& m);

}  // namespace iterative
