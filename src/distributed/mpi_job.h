// The MPI job that a distributed solve runs in: PETSc (and with it MPI) started for the
// life of one object, the rank and the size of the job, and the one way its ranks agree
// on how a step ended.
#pragma once

#include <string>

namespace chainwell::distributed {

class MpiJob {
public:
    // Starts PETSc without command-line arguments: its options come from PETSC_OPTIONS
    // (and ~/.petscrc). false from ok() when it could not be started.
    MpiJob();
    ~MpiJob();
    MpiJob(const MpiJob&) = delete;
    MpiJob& operator=(const MpiJob&) = delete;

    bool ok() const { return started; }
    int rank() const { return rankNo; }
    int size() const { return ranks; }
    bool root() const { return rankNo == 0; }

private:
    bool started = false;
    int rankNo = 0;
    int ranks = 1;
};

// Every rank passes its own result (0 or a code) and detail; all return the result and
// detail of the lowest rank whose result is not 0, or 0 when none failed. The faults of
// one file are met in file order this way: the lowest failing rank read the earliest.
int agree(int result, std::string& detail);
int agree(int result);

// Rank 0's value of an int on every rank.
int from_root(int value);

}  // namespace chainwell::distributed
