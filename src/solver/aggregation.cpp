// Aggregation–disaggregation for nearly decomposable chains. When the chain falls into
// blocks that its transitions leave only rarely, a Krylov iteration settles the
// distribution within each block long before the masses of the blocks: the slow mode
// of the chain has a residual as small as its coupling, so the backward error of the
// answer can be tiny while whole blocks hold the wrong probability. One step of
// aggregation fixes the masses: the blocks become the states of a small chain whose
// rates are the flows between them under the within-block distributions of x, that
// chain is solved entrywise (GTH), and every block of x is scaled to its mass.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "solver/aggregation.h"
#include "solver/gth.h"

namespace {

// More blocks than this are not aggregated (the small chain is solved densely).
constexpr int64_t kMaxBlocks = 2000;

int32_t findRoot(std::vector<int32_t>& parent, int32_t v)
{
    while (parent[v] != v) {
        parent[v] = parent[parent[v]];
        v = parent[v];
    }
    return v;
}

}  // namespace

WeakBlocks weak_blocks(const MATRIX& m)
{
    WeakBlocks blocks;
    const int64_t r = m.order;
    std::vector<int32_t> parent(r);
    std::iota(parent.begin(), parent.end(), 0);
    for (int64_t c = 0; c < r; ++c) {
        const double outflow = std::fabs(m.diagonalEntry(c));
        for (int64_t p = m.colStart[c]; p < m.colStart[c + 1]; ++p) {
            const int32_t target = m.rowIndex[p];
            if (target != c && m.rate(p) >= kWeakCoupling * outflow) {
                const int32_t a = findRoot(parent, static_cast<int32_t>(c)), b = findRoot(parent, target);
                if (a != b)
                    parent[std::max(a, b)] = std::min(a, b);
            }
        }
    }
    blocks.blockOf.assign(r, -1);
    for (int64_t i = 0; i < r; ++i) {
        const int32_t root = findRoot(parent, static_cast<int32_t>(i));
        if (blocks.blockOf[root] < 0)
            blocks.blockOf[root] = static_cast<int32_t>(blocks.count++);
        blocks.blockOf[i] = blocks.blockOf[root];
    }
    if (blocks.count < 2 || blocks.count > kMaxBlocks) {
        blocks.count = blocks.count < 2 ? blocks.count : 0;
        blocks.blockOf.clear();
    }
    return blocks;
}

bool aggregate_correct(const MATRIX& m, const WeakBlocks& blocks, double* x)
{
    const int64_t nb = blocks.count, r = m.order;
    if (nb < 2)
        return false;
    std::vector<double> mass(nb, 0.0);
    for (int64_t i = 0; i < r; ++i)
        mass[blocks.blockOf[i]] += std::max(x[i], 0.0);
    for (double s : mass)
        if (!(s > 0))
            return false;
    // The rates between blocks under the within-block distributions of x.
    std::vector<double> q(nb * nb, 0.0);
    for (int64_t c = 0; c < r; ++c) {
        const int32_t from = blocks.blockOf[c];
        const double weight = std::max(x[c], 0.0) / mass[from];
        for (int64_t p = m.colStart[c]; p < m.colStart[c + 1]; ++p) {
            const int32_t to = blocks.blockOf[m.rowIndex[p]];
            if (to != from)
                q[from * nb + to] += weight * m.rate(p);
        }
    }
    std::vector<double> xi;
    if (!gth_dense(q.data(), nb, xi, nullptr))
        return false;
    const double total = std::accumulate(xi.begin(), xi.end(), 0.0);
    for (int64_t i = 0; i < r; ++i) {
        const int32_t b = blocks.blockOf[i];
        x[i] = std::max(x[i], 0.0) * (xi[b] / total) / mass[b];
    }
    return true;
}
