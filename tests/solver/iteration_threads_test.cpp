// The iteration's answer is the same to the bit whether its vector loops run on one
// thread or on two: a solve on a busy machine gives what it gives on an idle one.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "run/Run.h"
#include "solver/solver.h"

namespace {

// Two queues in tandem, 460 × 440 states (long enough for the vector loops to be shared
// among threads), with rates drawn around an arrival rate of 0.9 and service rates of 1.
std::vector<double> solveTandem(int threads)
{
#ifdef _OPENMP
    omp_set_num_threads(threads);
#endif
    const int width = 460, height = 440, n = width * height;
    std::mt19937 random(2026);
    std::uniform_real_distribution<float> spread(0.8f, 1.2f);
    MATRIX m;
    m.options.method = SolveMethod::Iterative;
    m.options.noFallback = true;
    Run run;
    EXPECT_EQ(0, begin_chain(&m, n, 3LL * n, run));
    {
        ChainBuilder builder(m);
        for (int s = 0; s < n; ++s) {
            const int x = s % width, y = s / width;
            if (x + 1 < width)
                builder.add(s + 1, 0.9f * spread(random));
            if (x > 0 && y + 1 < height)
                builder.add(s - 1 + width, spread(random));
            if (y > 0)
                builder.add(s - width, spread(random));
            builder.endRow();
        }
    }
    EXPECT_EQ(0, finish_chain(&m));
    EXPECT_EQ(0, solve(&m, run));
    std::vector<double> x(m.rhs, m.rhs + n);
    free_matrix(&m);
    return x;
}

TEST(IterationThreads, OneOrTwoGiveTheSameAnswer)
{
#ifndef _OPENMP
    GTEST_SKIP() << "built without OpenMP: one thread only";
#else
    if (omp_get_num_procs() < 2)
        GTEST_SKIP() << "one processor";
    const int before = omp_get_max_threads();
    const std::vector<double> one = solveTandem(1);
    const std::vector<double> two = solveTandem(2);
    omp_set_num_threads(before);
    ASSERT_EQ(one.size(), two.size());
    int64_t differing = 0;
    for (size_t i = 0; i < one.size(); ++i)
        differing += one[i] != two[i];
    EXPECT_EQ(0, differing);
#endif
}

}  // namespace
