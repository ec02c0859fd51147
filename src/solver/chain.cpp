/*
 * Builds the column-compressed chain of a MATRIX and, on the dense path, the dense system beside
 * it. begin_chain, or start_columns with choose_layout, comes first: it sets R, chooses the path,
 * allocates the zeroed dense arrays and reserves room for the columns. A ChainBuilder then appends
 * one column per endRow, keeping entries as floats until a rate needs a double, and then moving
 * every column to doubles. finish_chain copies the columns into the dense system, so it must
 * follow the last endRow; free_matrix releases everything.
 */
#include "solver/chain.h"

#include <algorithm>
#include <cstdlib>

#include "platform/AvailableMemory.h"
#include "solver/codes.h"

namespace {

// Bytes of the dense system are R·R doubles plus 12 bytes a row, with overflow flagged at each
// step: R = 1000 gives 1,000,000 cells, so 8,000,000 bytes plus 12,000.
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
    // The arrays come zeroed from calloc, so only stored entries are written. col[0] = 1
    // afterwards overwrites row 0 of every column, turning the first balance equation into the sum
    // of all probabilities, and rhs[0] = 1 is its value.
    const int64_t r = m->order;
    for (int64_t c = 0; c < r; ++c) {
        double* col = m->matrix + c * r;
        for (int64_t p = m->colStart[c]; p < m->colStart[c + 1]; ++p)
            col[m->rowIndex[p]] = m->entry(c, p);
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
        // The size is checked against available memory before anything is allocated, so an
        // oversized system is reported as code 11 instead of attempted.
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
    // order is set again here for callers that use start_columns alone; colStart restarts at the
    // single offset 0.
    m->order = static_cast<int32_t>(rows);
    m->colStart.assign(1, 0);
    m->colStart.reserve(rows + 1);
    // Each column holds its transitions and the diagonal entry.
    const int64_t entries = transitions >= 0 ? transitions + rows : rows * 3;
    // With the transition count unknown (negative), three entries a row are reserved as a guess,
    // and only the vectors of the layout in use get room.
    m->rowIndex.reserve(entries);
    if (m->options.doublePrecision) {
        m->value.reserve(entries);
    } else {
        m->narrow.reserve(entries);
        m->diagonal.reserve(rows);
    }
}

int begin_chain(MATRIX* m, int64_t rows, int64_t transitions, Run& run)
{
    // R must be set before choose_layout, which reads it.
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

// wide starts true when value already holds entries, and column starts at the number of columns
// already closed, so a builder can continue a chain.
ChainBuilder::ChainBuilder(MATRIX& m)
    : m(m), wide(m.options.doublePrecision || !m.value.empty()), column(static_cast<int32_t>(m.colStart.size()) - 1)
{
}

void ChainBuilder::endRow()
{
    // This is the row's only entry at its own column, since add drops self-transitions; it is
    // minus the sum of the rates added.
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
    // Repeated targets added up in place.
    size_t kept = 0;
    for (size_t i = 0; i < pending.size(); ++i) {
        if (kept > 0 && pending[kept - 1].target == pending[i].target)
            pending[kept - 1].rate += pending[i].rate;
        else
            pending[kept++] = pending[i];
    }
    pending.resize(kept);
    // The row is checked before any of its entries is stored. One off-diagonal sum that is not a
    // float, such as 1 + 2^-30 from the float rates 1 and 2^-30, widens every earlier column
    // first, so this row goes straight to value.
    if (!wide) {
        for (const Entry& entry : pending)
            if (entry.target != column && static_cast<double>(static_cast<float>(entry.rate)) != entry.rate) {
                widen();
                break;
            }
    }
    for (const Entry& entry : pending) {
        m.rowIndex.push_back(entry.target);
        if (wide)
            m.value.push_back(entry.rate);
        else
            m.narrow.push_back(entry.target == column ? 0.0f : static_cast<float>(entry.rate));
    }
    // In the narrow layout the diagonal slot holds 0 and the exact -total is kept here.
    if (!wide)
        m.diagonal.push_back(-total);
    m.colStart.push_back(static_cast<int64_t>(m.rowIndex.size()));
    pending.clear();
    total = 0;
    ++column;
}

void ChainBuilder::widen()
{
    std::vector<double> entries;
    entries.reserve(std::max(m.narrow.capacity(), m.narrow.size() + pending.size()));
    // Each closed column is read through m.entry while value is still empty, so narrow and
    // diagonal supply the numbers.
    for (int64_t c = 0; c + 1 < static_cast<int64_t>(m.colStart.size()); ++c)
        for (int64_t p = m.colStart[c]; p < m.colStart[c + 1]; ++p)
            entries.push_back(m.entry(c, p));
    m.value = std::move(entries);
    // Swapping with empty vectors releases their storage, not just their size.
    std::vector<float>().swap(m.narrow);
    std::vector<double>().swap(m.diagonal);
    wide = true;
}

void free_matrix(MATRIX* m)
{
    // The pointers are nulled after being freed, so a second call frees nothing.
    std::free(m->rhs);
    std::free(m->matrix);
    m->rhs = nullptr;
    m->matrix = nullptr;
    std::vector<int64_t>().swap(m->colStart);
    std::vector<int32_t>().swap(m->rowIndex);
    std::vector<double>().swap(m->value);
    std::vector<float>().swap(m->narrow);
    std::vector<double>().swap(m->diagonal);
}
