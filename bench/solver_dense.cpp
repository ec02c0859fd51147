// Dense solver benchmark: the whole solve of a birth-death chain (read the mtx file,
// build the system, dgesv, check, write the pbt) against a bare dgesv call on the same
// matrix, for R = 1000, 2000 and 4000. Prints the times and the solver's own share.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Scratch.h"
#include "platform/LargeAllocations.h"
#include "run/Run.h"
#include "solver/lapack.h"
#include "solver/solver.h"

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void writeBirthDeath(const std::string& path, int r)
{
    FILE* f = std::fopen(path.c_str(), "w");
    std::fprintf(f, "module bd[%d];\n", r);
    for (int i = 1; i <= r; ++i) {
        if (i == 1)
            std::fprintf(f, "1 2,0.900000\n");
        else if (i == r)
            std::fprintf(f, "1 %d,1.000000\n", r - 1);
        else
            std::fprintf(f, "2 %d,0.900000 %d,1.000000\n", i + 1, i - 1);
    }
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv)
{
    // As the programs measured do.
    map_large_allocations();
    std::vector<int> sizes = {1000, 2000, 4000};
    const int repeats = argc > 1 ? std::atoi(argv[1]) : 3;
    const std::unique_ptr<testsupport::ScratchDir> scratch = benchScratch("chainwell-bench-dense");
    const std::string dir = scratch->path();
    std::printf("%8s %12s %12s %10s %10s\n", "R", "s_mg [s]", "dgesv [s]", "ratio", "own work");
    for (int r : sizes) {
        const std::string mtx = dir + "/bd" + std::to_string(r) + ".mtx";
        writeBirthDeath(mtx, r);
        SolveOptions dense;
        dense.method = SolveMethod::Dense;
        double best = 1e300, bestBare = 1e300;
        for (int k = 0; k < repeats; ++k) {
            double t0 = now();
            if (s_mg(mtx.c_str(), dense) != 0)
                return 1;
            best = std::min(best, now() - t0);

            MATRIX m;
            m.options = dense;
            Run run;
            if (read_mtx(mtx.c_str(), &m, run) != 0)
                return 1;
            std::vector<int> pivots(static_cast<size_t>(m.order));
            t0 = now();
            int info = lapack_dgesv(m.order, m.matrix, m.rhs, pivots.data());
            bestBare = std::min(bestBare, now() - t0);
            free_matrix(&m);
            if (info != 0)
                return 1;
        }
        std::printf("%8d %12.4f %12.4f %10.3f %9.1f%%\n", r, best, bestBare, best / bestBare,
                    100.0 * (best - bestBare) / bestBare);
    }
    return 0;
}
