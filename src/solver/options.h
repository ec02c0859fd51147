// What a caller may ask of a solve: the method, the iteration limit, whether a failed
// method is followed by another, the digits of the pbt file, whether the model's
// numbers are read and its rates kept in double precision, and the memory of the sparse LU.
#pragma once

#include <cstdint>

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
    // The model language reads every number as a 32-bit float, and the chain keeps the
    // float of every rate (what the mtx file's text reads back to). When set, the numbers
    // are read as doubles and the chain keeps the exact double rates; the generated
    // files keep their formats.
    bool doublePrecision = false;
    // The digits the pbt file is written with: `precision`, or 17 for a chain in double
    // precision when none is asked for (six digits would lose what the exact rates gained).
    int pbtDigits() const { return precision == 0 && doublePrecision ? 17 : precision; }
    // Bytes the sparse LU may take; 0 takes what the machine has available.
    double directMemoryLimit = 0;
};
