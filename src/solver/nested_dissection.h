// The sparse LU of the reduced balance system in a nested-dissection ordering (METIS), by
// MUMPS' sequential build: the last method for chains of two or more dimensions that the
// iteration does not solve and whose LU in the default ordering fills too much. Without
// MUMPS every analysis reports itself unavailable.
#pragma once

#include <memory>
#include <vector>

#include "solver/reduced_system.h"

class Run;

// One factorisation: the analysis is made on construction and tells what the
// factorisation will need; solve() factors, solves and refines.
class NestedDissectionLu {
public:
    explicit NestedDissectionLu(const ReducedSystem& sys);
    ~NestedDissectionLu();
    NestedDissectionLu(const NestedDissectionLu&) = delete;
    NestedDissectionLu& operator=(const NestedDissectionLu&) = delete;

    // Ok when the analysis succeeded.
    SparseStatus analysis() const { return analysed; }
    // Bytes of the factorisation's data with the copy of the matrix it works on.
    double needBytes() const { return need; }
    // Factors and solves (refined as every direct solution is); y receives the solution.
    SparseStatus solve(std::vector<double>& y, Run& run);

private:
    struct Solver;
    const ReducedSystem& sys;
    std::unique_ptr<Solver> solver;
    SparseStatus analysed = SparseStatus::Unavailable;
    double need = 0;
};
