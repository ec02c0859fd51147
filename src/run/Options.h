// What a caller may ask of one translation and solve: the values given to the model's
// #define constants, and the solve's method, iteration limit, fallback, the digits of
// the pbt file, double precision and the memory of the sparse LU.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Values given to #define constants from outside a model, for one translation: each name
// with the number text that takes the place of its expression.
using DefineValues = std::vector<std::pair<std::string, std::string>>;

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
