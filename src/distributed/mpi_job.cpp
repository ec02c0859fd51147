/*
 * Keeps PETSc started for the life of an MpiJob and holds the rank and job size. agree and
 * from_root are collectives on PETSC_COMM_WORLD, so every rank must call them in the same order.
 * agree hands every rank the lowest failing rank's code and text.
 */
#include "distributed/mpi_job.h"

#include <mpi.h>
#include <petscsys.h>

#include <vector>

namespace chainwell::distributed {

MpiJob::MpiJob()
{
    if (PetscInitializeNoArguments() != 0)
        return;
    // Failures come back as codes to the caller, which turns them into the solver's.
    PetscPushErrorHandler(PetscReturnErrorHandler, nullptr);
    MPI_Comm_rank(PETSC_COMM_WORLD, &rankNo);
    MPI_Comm_size(PETSC_COMM_WORLD, &ranks);
    started = true;
}

MpiJob::~MpiJob()
{
    if (started)
        PetscFinalize();
}

int agree(int result, std::string& detail)
{
    int rank = 0, size = 1;
    MPI_Comm_rank(PETSC_COMM_WORLD, &rank);
    MPI_Comm_size(PETSC_COMM_WORLD, &size);
    // A rank that succeeded offers size, which is above every rank number, so the minimum is size
    // only when none failed; with ranks 1 and 3 of 4 failing, first is 1.
    int mine = result != 0 ? rank : size;
    int first = size;
    MPI_Allreduce(&mine, &first, 1, MPI_INT, MPI_MIN, PETSC_COMM_WORLD);
    if (first == size) {
        detail.clear();
        return 0;
    }
    int shared[2] = {result, static_cast<int>(detail.size())};
    MPI_Bcast(shared, 2, MPI_INT, first, PETSC_COMM_WORLD);
    std::vector<char> text(detail.begin(), detail.end());
    // Each receiving rank sizes its buffer to the broadcast length before the text arrives.
    text.resize(static_cast<size_t>(shared[1]));
    if (shared[1] > 0)
        MPI_Bcast(text.data(), shared[1], MPI_CHAR, first, PETSC_COMM_WORLD);
    detail.assign(text.begin(), text.end());
    return shared[0];
}

int agree(int result)
{
    std::string detail;
    return agree(result, detail);
}

int from_root(int value)
{
    MPI_Bcast(&value, 1, MPI_INT, 0, PETSC_COMM_WORLD);
    return value;
}

}  // namespace chainwell::distributed
