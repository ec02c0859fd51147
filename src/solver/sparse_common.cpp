// The reduced balance system shared by the sparse direct and the iterative solvers:
// one equation dropped and one probability fixed at 1, which leaves a nonsingular
// system for an irreducible chain without the dense row of the normalisation.
#include <algorithm>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "solver/solver_internal.h"

void build_reduced(const MATRIX& m, int32_t fixed, ReducedSystem& out)
{
    const int64_t r = m.order;
    out.n = r - 1;
    out.fixed = fixed;
    const int64_t nnzFixedCol = m.colStart[fixed + 1] - m.colStart[fixed];
    const int64_t nnz = static_cast<int64_t>(m.rowIndex.size()) - nnzFixedCol;
    out.colStart.clear();
    out.colStart.reserve(out.n + 1);
    out.rowIndex.clear();
    out.rowIndex.reserve(nnz);
    out.value.clear();
    out.value.reserve(nnz);
    out.rhs.assign(out.n, 0.0);
    out.colStart.push_back(0);
    for (int64_t c = 0; c < r; ++c) {
        if (c == fixed)
            continue;
        for (int64_t p = m.colStart[c]; p < m.colStart[c + 1]; ++p) {
            const int64_t row = m.rowIndex[p];
            if (row == fixed)
                continue;
            out.rowIndex.push_back(row < fixed ? row : row - 1);
            out.value.push_back(m.value[p]);
        }
        out.colStart.push_back(static_cast<int64_t>(out.rowIndex.size()));
    }
    for (int64_t p = m.colStart[fixed]; p < m.colStart[fixed + 1]; ++p) {
        const int64_t row = m.rowIndex[p];
        if (row != fixed)
            out.rhs[row < fixed ? row : row - 1] = -m.value[p];
    }
}

void build_reduced_rhs(const MATRIX& m, int32_t fixed, ReducedSystem& out)
{
    out.n = static_cast<int64_t>(m.order) - 1;
    out.fixed = fixed;
    std::vector<int64_t>().swap(out.colStart);
    std::vector<int64_t>().swap(out.rowIndex);
    std::vector<double>().swap(out.value);
    out.rhs.assign(out.n, 0.0);
    for (int64_t p = m.colStart[fixed]; p < m.colStart[fixed + 1]; ++p) {
        const int64_t row = m.rowIndex[p];
        if (row != fixed)
            out.rhs[row < fixed ? row : row - 1] = -m.value[p];
    }
}

void expand_solution(const ReducedSystem& sys, const std::vector<double>& y, double* x)
{
    for (int64_t i = 0; i < sys.fixed; ++i)
        x[i] = y[i];
    x[sys.fixed] = 1.0;
    for (int64_t i = sys.fixed; i < sys.n; ++i)
        x[i + 1] = y[i];
}

namespace {

// Whether every state reaches state 0 (a breadth-first search from it along the
// transitions reversed). Then state 0 lies in a closed class, and that class is the
// only one, since every closed class holds a state that reaches state 0. The search
// keeps many independent loads in flight, where a depth-first search waits on each.
bool allReachFirstState(const MATRIX& m)
{
    const int64_t r = m.order;
    std::vector<int64_t> inStart(r + 1, 0);
    for (int64_t c = 0; c < r; ++c)
        for (int64_t p = m.colStart[c]; p < m.colStart[c + 1]; ++p)
            if (m.value[p] > 0 && m.rowIndex[p] != c)
                ++inStart[m.rowIndex[p] + 1];
    for (int64_t i = 0; i < r; ++i)
        inStart[i + 1] += inStart[i];
    std::vector<int32_t> source(inStart[r]);
    {
        std::vector<int64_t> next(inStart.begin(), inStart.end() - 1);
        for (int64_t c = 0; c < r; ++c)
            for (int64_t p = m.colStart[c]; p < m.colStart[c + 1]; ++p)
                if (m.value[p] > 0 && m.rowIndex[p] != c)
                    source[next[m.rowIndex[p]]++] = static_cast<int32_t>(c);
    }
    std::vector<char> seen(r, 0);
    std::vector<int32_t> queue;
    queue.reserve(r);
    queue.push_back(0);
    seen[0] = 1;
    for (size_t head = 0; head < queue.size(); ++head) {
        const int32_t v = queue[head];
        for (int64_t p = inStart[v]; p < inStart[v + 1]; ++p)
            if (!seen[source[p]]) {
                seen[source[p]] = 1;
                queue.push_back(source[p]);
            }
    }
    return static_cast<int64_t>(queue.size()) == r;
}

// Tarjan's strongly connected components: the general case.
int32_t closedClassSearch(const MATRIX& m, int& closedClasses);

}  // namespace

int32_t recurrent_state(const MATRIX& m, int& closedClasses)
{
    // Irreducible chains, the usual case, are recognised by a cheaper search; the answer
    // is the same (the lowest-numbered state of the only closed class).
    if (m.order > 0 && allReachFirstState(m)) {
        closedClasses = 1;
        return 0;
    }
    return closedClassSearch(m, closedClasses);
}

namespace {

int32_t closedClassSearch(const MATRIX& m, int& closedClasses)
{
    // Iterative Tarjan over the transitions with a positive rate. A strongly connected
    // component without a transition out of it is a closed class; its states are the
    // recurrent ones.
    const int64_t r = m.order;
    std::vector<int32_t> index(r, -1), low(r, 0), stack;
    std::vector<char> onStack(r, 0);
    std::vector<std::pair<int32_t, int64_t>> frames;  // state, next position in its column
    int32_t counter = 0;
    int32_t chosen = -1;
    closedClasses = 0;
    for (int64_t root = 0; root < r; ++root) {
        if (index[root] >= 0)
            continue;
        frames.push_back({static_cast<int32_t>(root), m.colStart[root]});
        index[root] = low[root] = counter++;
        stack.push_back(static_cast<int32_t>(root));
        onStack[root] = 1;
        while (!frames.empty()) {
            int32_t v = frames.back().first;
            int64_t& p = frames.back().second;
            bool descended = false;
            while (p < m.colStart[v + 1]) {
                const int32_t w = m.rowIndex[p];
                const double rate = m.value[p];
                ++p;
                if (w == v || !(rate > 0))
                    continue;
                if (index[w] < 0) {
                    index[w] = low[w] = counter++;
                    stack.push_back(w);
                    onStack[w] = 1;
                    frames.push_back({w, m.colStart[w]});
                    descended = true;
                    break;
                }
                if (onStack[w])
                    low[v] = std::min(low[v], index[w]);
            }
            if (descended)
                continue;
            frames.pop_back();
            if (!frames.empty())
                low[frames.back().first] = std::min(low[frames.back().first], low[v]);
            if (low[v] != index[v])
                continue;
            // v roots a component: pop it and see whether any transition leaves it.
            size_t top = stack.size();
            while (stack[top - 1] != v)
                --top;
            --top;
            for (size_t i = top; i < stack.size(); ++i)
                onStack[stack[i]] = 2;  // marks the members while they are examined
            bool closed = true;
            int32_t first = v;
            for (size_t i = top; i < stack.size() && closed; ++i) {
                const int32_t s = stack[i];
                first = std::min(first, s);
                for (int64_t q = m.colStart[s]; q < m.colStart[s + 1]; ++q)
                    if (m.value[q] > 0 && m.rowIndex[q] != s && onStack[m.rowIndex[q]] != 2) {
                        closed = false;
                        break;
                    }
            }
            for (size_t i = top; i < stack.size(); ++i) {
                first = std::min(first, stack[i]);
                onStack[stack[i]] = 0;
            }
            stack.resize(top);
            if (closed) {
                ++closedClasses;
                if (chosen < 0)
                    chosen = first;
            }
        }
    }
    return chosen;
}

}  // namespace

#if defined(__SSE2__)
FlushSubnormals::FlushSubnormals() : saved(_mm_getcsr())
{
    _mm_setcsr(saved | 0x8040u);
}
FlushSubnormals::~FlushSubnormals()
{
    _mm_setcsr(saved);
}
#else
FlushSubnormals::FlushSubnormals()
{
}
FlushSubnormals::~FlushSubnormals()
{
}
#endif
