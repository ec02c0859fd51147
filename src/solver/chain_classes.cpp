// The class structure of a chain: which sets of rows are closed (no transition of a
// positive rate leaves them). The solver looks before it solves, so that a chain with
// several closed classes, whose balance equations have no unique solution, fails at
// once and says where, on the dense path as on the sparse one.
#include <algorithm>
#include <exception>
#include <new>
#include <system_error>
#include <thread>

#include "run/Run.h"
#include "solver/chain_classes.h"
#include "solver/codes.h"

namespace {

// From this many states on, the two searches of an irreducible chain run at once.
constexpr int64_t kTwoSearchStates = int64_t(1) << 16;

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
            if (m.rowIndex[p] != c && m.rate(p) > 0)
                ++inStart[m.rowIndex[p] + 1];
    for (int64_t i = 0; i < r; ++i)
        inStart[i + 1] += inStart[i];
    std::vector<int32_t> source(inStart[r]);
    {
        std::vector<int64_t> next(inStart.begin(), inStart.end() - 1);
        for (int64_t c = 0; c < r; ++c)
            for (int64_t p = m.colStart[c]; p < m.colStart[c + 1]; ++p)
                if (m.rowIndex[p] != c && m.rate(p) > 0)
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

// Tarjan's strongly connected components, iterative, over the transitions with a
// positive rate. A component without a transition out of it is a closed class.
ChainClasses closedClassSearch(const MATRIX& m)
{
    const int64_t r = m.order;
    std::vector<int32_t> index(r, -1), low(r, 0), stack;
    std::vector<char> onStack(r, 0);
    std::vector<std::pair<int32_t, int64_t>> frames;  // state, next position in its column
    int32_t counter = 0;
    ChainClasses classes;
    classes.count = 0;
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
                const bool leads = w != v && m.rate(p) > 0;
                ++p;
                if (!leads)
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
                for (int64_t q = m.colStart[s]; q < m.colStart[s + 1]; ++q)
                    if (m.rowIndex[q] != s && m.rate(q) > 0 && onStack[m.rowIndex[q]] != 2) {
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
                ++classes.count;
                classes.firstRows.push_back(first);
            }
        }
    }
    // Components come out in reverse topological order; the classes are listed by row.
    std::sort(classes.firstRows.begin(), classes.firstRows.end());
    return classes;
}

}  // namespace

// The rows that `start` does not reach: with `start` in the only closed class, the
// transient states.
std::vector<int32_t> unreachedFrom(const MATRIX& m, int32_t start)
{
    const int64_t r = m.order;
    std::vector<char> seen(r, 0);
    std::vector<int32_t> queue;
    queue.reserve(r);
    queue.push_back(start);
    seen[start] = 1;
    for (size_t head = 0; head < queue.size(); ++head) {
        const int32_t v = queue[head];
        for (int64_t p = m.colStart[v]; p < m.colStart[v + 1]; ++p) {
            const int32_t target = m.rowIndex[p];
            if (target != v && m.rate(p) > 0 && !seen[target]) {
                seen[target] = 1;
                queue.push_back(target);
            }
        }
    }
    std::vector<int32_t> unreached;
    if (static_cast<int64_t>(queue.size()) < r)
        for (int64_t i = 0; i < r; ++i)
            if (!seen[i])
                unreached.push_back(static_cast<int32_t>(i));
    return unreached;
}

ChainClasses closed_classes(const MATRIX& m)
{
    if (m.order <= 0)
        return ChainClasses{0, {}, {}};
    // Irreducible chains, the usual case, are recognised by a cheaper search. When it
    // finds state 0 in the only closed class, the transient states are the ones state 0
    // does not reach: that search runs meanwhile on a second thread (each is a
    // breadth-first search bound by the latency of its loads), and its answer is dropped
    // when the first one fails.
    std::vector<int32_t> unreachedFromFirst;
    std::exception_ptr failure;
    std::thread beside;
    if (m.order >= kTwoSearchStates) {
        try {
            beside = std::thread([&] {
                try {
                    unreachedFromFirst = unreachedFrom(m, 0);
                } catch (...) {
                    failure = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            // No thread to be had: the searches run one after the other.
        }
    }
    bool allReach = false;
    try {
        allReach = allReachFirstState(m);
    } catch (...) {
        if (beside.joinable())
            beside.join();
        throw;
    }
    if (beside.joinable()) {
        beside.join();
        if (failure)
            std::rethrow_exception(failure);
        if (allReach)
            return ChainClasses{1, {0}, std::move(unreachedFromFirst)};
    }
    ChainClasses classes = allReach ? ChainClasses{1, {0}, {}} : closedClassSearch(m);
    if (classes.count == 1)
        classes.transient = unreachedFrom(m, classes.firstRows[0]);
    return classes;
}

int check_closed_classes(MATRIX* m, Run& run)
{
    try {
        m->classes = closed_classes(*m);
    } catch (const std::bad_alloc&) {
        return solver_error(SOLVER_OUT_OF_MEMORY, "", run);
    }
    SolveStats& stats = run.figures;
    stats.closedClasses = m->classes.count;
    const size_t listed = std::min(m->classes.firstRows.size(), kListedClasses);
    stats.closedClassRows.assign(m->classes.firstRows.begin(), m->classes.firstRows.begin() + listed);
    if (m->classes.count > 1)
        return solver_error(SOLVER_NOT_SOLVED, "", run);
    return 0;
}
