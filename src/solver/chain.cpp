#include "solver/chain.h"

#include <algorithm>
#include <cstdlib>

#include "platform/AvailableMemory.h"
#include "solver/codes.h"

namespace {

uint64_t denseBytes(int64_t r, bool& overflow)
{
    uint64_t n = static_cast<uint64_t>(r), cells = 0, bytes = 0;
    overflow = __builtin_mul_overflow(n, n, &cells) || __builtin_mul_overflow(cells, 8u, &bytes) ||
               __builtin_add_overflow(bytes, n * 12u, &bytes);
    return bytes;
}

// Fills the dense system from the chain: A in every column, then the normalisation
// (all ones) in place of the first balance equation.
void buildDense(MATRIX* m)
{
    const int64_t r = m->order;
    for (int64_t c = 0; c < r; ++c) {
        double* col = m->matrix + c * r;
        for (int64_t p = m->colStart[c]; p < m->colStart[c + 1]; ++p)
            col[m->rowIndex[p]] = m->value[p];
        col[0] = 1.0;
    }
    m->rhs[0] = 1.0;
}

}  // namespace

int choose_layout(MATRIX* m, Run& run)
{
    const int64_t rows = m->order;
    const SolveMethod method = m->options.method;
    m->dense = method == SolveMethod::Dense || (method == SolveMethod::Automatic && rows <= kDenseMaxRows);
    if (m->dense && rows > 0) {
        bool overflow;
        uint64_t bytes = denseBytes(rows, overflow);
        if (overflow || bytes > available_memory_bytes())
            return solver_error(SOLVER_OUT_OF_MEMORY, "", run);
        m->rhs = static_cast<double*>(std::calloc(rows, sizeof(double)));
        m->matrix = static_cast<double*>(std::calloc(static_cast<size_t>(rows) * rows, sizeof(double)));
        if (!m->rhs || !m->matrix)
            return solver_error(SOLVER_OUT_OF_MEMORY, "", run);
    }
    return 0;
}

void start_columns(MATRIX* m, int64_t rows, int64_t transitions)
{
    m->order = static_cast<int32_t>(rows);
    m->colStart.assign(1, 0);
    m->colStart.reserve(rows + 1);
    // Each column holds its transitions and the diagonal entry.
    const int64_t entries = transitions >= 0 ? transitions + rows : rows * 3;
    m->rowIndex.reserve(entries);
    m->value.reserve(entries);
}

int begin_chain(MATRIX* m, int64_t rows, int64_t transitions, Run& run)
{
    m->order = static_cast<int32_t>(rows);
    if (const int rc = choose_layout(m, run); rc != 0)
        return rc;
    start_columns(m, rows, transitions);
    return 0;
}

int finish_chain(MATRIX* m)
{
    if (m->dense && m->order > 0)
        buildDense(m);
    return 0;
}

ChainBuilder::ChainBuilder(MATRIX& m) : m(m), column(static_cast<int32_t>(m.colStart.size()) - 1)
{
}

void ChainBuilder::endRow()
{
    pending.push_back({column, -total});
    auto byTarget = [](const Entry& a, const Entry& b) { return a.target < b.target; };
    if (pending.size() <= 16) {
        // Rows are short: sorted by insertion, which is what std::sort does with so few
        // entries (equal targets keep their order, so repeated rates add up the same).
        for (size_t i = 1; i < pending.size(); ++i) {
            const Entry entry = pending[i];
            size_t j = i;
            for (; j > 0 && entry.target < pending[j - 1].target; --j)
                pending[j] = pending[j - 1];
            pending[j] = entry;
        }
    } else {
        std::sort(pending.begin(), pending.end(), byTarget);
    }
    const size_t columnStart = m.rowIndex.size();
    for (const Entry& entry : pending) {
        if (m.rowIndex.size() > columnStart && m.rowIndex.back() == entry.target) {
            m.value.back() += entry.rate;
            continue;
        }
        m.rowIndex.push_back(entry.target);
        m.value.push_back(entry.rate);
    }
    m.colStart.push_back(static_cast<int64_t>(m.rowIndex.size()));
    pending.clear();
    total = 0;
    ++column;
}

void free_matrix(MATRIX* m)
{
    std::free(m->rhs);
    std::free(m->matrix);
    m->rhs = nullptr;
    m->matrix = nullptr;
    std::vector<int64_t>().swap(m->colStart);
    std::vector<int32_t>().swap(m->rowIndex);
    std::vector<double>().swap(m->value);
}
