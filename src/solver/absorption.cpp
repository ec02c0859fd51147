// The long run from one start row: the closed classes' rows, the expected visits to the
// transient rows by one linear solve, each class's entry probability and stationary
// distribution.
#include "solver/absorption.h"

#include <new>

#include "run/Run.h"
#include "solver/chain_classes.h"
#include "solver/codes.h"
#include "solver/lapack.h"
#include "solver/reduced_system.h"
#include "solver/solver.h"
#include "solver/sparse_direct.h"

namespace {

// The class of every row (-1: transient): the rows reached from each class's first row,
// as a closed class is exactly what its rows reach.
std::vector<int32_t> classOfRows(const MATRIX& m, const ChainClasses& classes)
{
    // Every row starts as transient (-1). Classes are numbered in the order of firstRows.
    std::vector<int32_t> classOf(std::size_t(m.order), -1);
    std::vector<int32_t> stack;
    for (std::size_t c = 0; c < classes.firstRows.size(); ++c) {
        stack.push_back(classes.firstRows[c]);
        classOf[std::size_t(classes.firstRows[c])] = int32_t(c);
        while (!stack.empty()) {
            const int32_t r = stack.back();
            stack.pop_back();
            for (int64_t k = m.colStart[std::size_t(r)]; k < m.colStart[std::size_t(r) + 1]; ++k) {
                const int32_t target = m.rowIndex[std::size_t(k)];
                // Self-loops and zero rates are skipped, and a row that is already labelled is not
                // pushed again. Nothing leaves a closed class, so the search from its first row
                // labels exactly that class's rows.
                if (target != r && m.rate(k) > 0 && classOf[std::size_t(target)] < 0) {
                    classOf[std::size_t(target)] = int32_t(c);
                    stack.push_back(target);
                }
            }
        }
    }
    return classOf;
}

// y with sum over transient i of y_i Q(i, j) = -[j is the start] for the transient rows
// (their positions in `rows`); false when the system is singular or the solver is not
// there.
bool expectedVisits(const MATRIX& m, const std::vector<int32_t>& rows, const std::vector<int32_t>& position,
                    int32_t start, std::vector<double>& y, Run& run)
{
    const int64_t n = int64_t(rows.size());
    y.assign(std::size_t(n), 0.0);
    // The right-hand side is -1 at the start's place and 0 elsewhere. The dense path overwrites y
    // with the solution, as dgesv overwrites its right-hand side.
    y[std::size_t(position[std::size_t(start)])] = -1;
    // a is n by n in column-major order. Column i holds the entries of transient row rows[i]
    // toward other transient rows, which gives the transposed generator restricted to them.
    // Entries toward closed rows (position -1) are dropped, because that mass leaves the transient
    // set.
    if (n <= kDenseMaxRows) {
        std::vector<double> a(std::size_t(n * n), 0.0);
        for (int64_t i = 0; i < n; ++i) {
            const int32_t r = rows[std::size_t(i)];
            for (int64_t k = m.colStart[std::size_t(r)]; k < m.colStart[std::size_t(r) + 1]; ++k) {
                const int32_t j = position[std::size_t(m.rowIndex[std::size_t(k)])];
                if (j >= 0)
                    a[std::size_t(j + i * n)] = m.entry(r, k);
            }
        }
        std::vector<int> pivots(static_cast<std::size_t>(n));
        // Succeeds only when dgesv returns 0; a nonzero code, such as a zero pivot, gives false.
        return lapack_dgesv(n, a.data(), y.data(), pivots.data()) == 0;
    }
    // The sparse path builds the same matrix as compressed columns, one column per transient row,
    // and takes its right-hand side from a copy in sys.rhs.
    ReducedSystem sys;
    sys.n = n;
    sys.colStart.push_back(0);
    for (int64_t i = 0; i < n; ++i) {
        const int32_t r = rows[std::size_t(i)];
        for (int64_t k = m.colStart[std::size_t(r)]; k < m.colStart[std::size_t(r) + 1]; ++k) {
            const int32_t j = position[std::size_t(m.rowIndex[std::size_t(k)])];
            if (j >= 0) {
                sys.rowIndex.push_back(j);
                sys.value.push_back(m.entry(r, k));
            }
        }
        sys.colStart.push_back(int64_t(sys.rowIndex.size()));
    }
    sys.rhs = y;
    return sparse_direct_solve(sys, y, nullptr, LuOrdering::Default, run) == SparseStatus::Ok;
}

// The stationary distribution of one closed class (its rows ascending), solved as a chain
// of its own; 0 or the solver's code.
int classDistribution(const MATRIX& m, const std::vector<int32_t>& rows, const std::vector<int32_t>& position,
                      std::vector<double>& p, Run& run)
{
    // A one-row class is an absorbing state, so its distribution is 1 without a solve.
    if (rows.size() == 1) {
        p.assign(1, 1.0);
        return 0;
    }
    MATRIX sub;
    sub.options = m.options;
    sub.name = m.name;
    int64_t transitions = 0;
    // The rows' full transition count is an upper bound on what the builder adds, since self-loops
    // are skipped and every target of a closed class lies inside it.
    for (int32_t r : rows)
        transitions += m.colStart[std::size_t(r) + 1] - m.colStart[std::size_t(r)];
    int rc = begin_chain(&sub, int64_t(rows.size()), transitions, run);
    if (rc == 0) {
        ChainBuilder builder(sub);
        // Rows are added in ascending order, so row i of sub is rows[i]. position maps each target
        // to its index within this class, from 0 to size-1.
        for (int32_t r : rows) {
            for (int64_t k = m.colStart[std::size_t(r)]; k < m.colStart[std::size_t(r) + 1]; ++k)
                if (m.rowIndex[std::size_t(k)] != r)
                    builder.add(position[std::size_t(m.rowIndex[std::size_t(k)])], chain_rate(m, m.rate(k)));
            builder.endRow();
        }
        rc = finish_chain(&sub);
    }
    if (rc == 0)
        rc = solve(&sub, run);
    if (rc == 0)
        p.assign(sub.rhs, sub.rhs + sub.order);
    free_matrix(&sub);
    return rc;
}

int absorptionOf(const MATRIX& m, int32_t start, Absorption& out, Run& run)
{
    const std::size_t order = std::size_t(m.order);
    const ChainClasses classes = closed_classes(m);
    const std::vector<int32_t> classOf = classOfRows(m, classes);
    out.closedClasses = classes.count;
    out.visits.assign(order, 0.0);
    out.entry.assign(order, 0.0);
    out.longRun.assign(order, 0.0);

    // Rows by class (ascending) and the transient rows, each with its place in its list.
    std::vector<std::vector<int32_t>> classRows(classes.firstRows.size());
    std::vector<int32_t> transient, position(order, -1);
    // Each row is appended to its class list or to the transient list in ascending order, and
    // position records its index there. For example, classOf = {-1, 0, -1, 0} gives transient =
    // {0, 2}, classRows[0] = {1, 3} and position = {0, 0, 1, 1}.
    for (int32_t r = 0; r < m.order; ++r) {
        std::vector<int32_t>& list = classOf[std::size_t(r)] < 0 ? transient : classRows[std::size_t(classOf[r])];
        position[std::size_t(r)] = int32_t(list.size());
        list.push_back(r);
    }
    out.transientRows = int64_t(transient.size());

    std::vector<double> entered(classRows.size(), 0.0);
    // A start inside a closed class enters that class with probability 1 and spends no time in
    // transient rows, so visits stay 0.
    if (classOf[std::size_t(start)] >= 0) {
        entered[std::size_t(classOf[std::size_t(start)])] = 1;
    } else {
        run.phase("solving");
        // A separate map is needed because position also numbers the class rows. Here every
        // non-transient row must be -1 so it drops out of the linear system.
        std::vector<int32_t> transientPosition(order, -1);
        for (std::size_t i = 0; i < transient.size(); ++i)
            transientPosition[std::size_t(transient[i])] = int32_t(i);
        std::vector<double> y;
        if (!expectedVisits(m, transient, transientPosition, start, y, run))
            return run.cancelled() ? SOLVER_CANCELLED : solver_error(SOLVER_NOT_SOLVED, "", run);
        for (std::size_t i = 0; i < transient.size(); ++i) {
            const int32_t r = transient[i];
            out.visits[std::size_t(r)] = y[i];
            out.meanTime += y[i];
            for (int64_t k = m.colStart[std::size_t(r)]; k < m.colStart[std::size_t(r) + 1]; ++k) {
                // The mass entering class c from row r is the expected time spent in r times the
                // rate into c. For example, y = 2 and a rate of 0.5 add 1 to entered[c].
                const int32_t c = classOf[std::size_t(m.rowIndex[std::size_t(k)])];
                if (c >= 0)
                    entered[std::size_t(c)] += y[i] * m.rate(k);
            }
        }
    }
    // Every class writes its entry probability on all of its rows. A class that is never entered
    // keeps longRun at 0 and needs no solve.
    for (std::size_t c = 0; c < classRows.size(); ++c) {
        if (run.cancelled())
            return SOLVER_CANCELLED;
        for (int32_t r : classRows[c])
            out.entry[std::size_t(r)] = entered[c];
        if (entered[c] <= 0)
            continue;
        std::vector<double> p;
        if (const int rc = classDistribution(m, classRows[c], position, p, run); rc != 0)
            return rc;
        for (std::size_t i = 0; i < p.size(); ++i)
            out.longRun[std::size_t(classRows[c][i])] = entered[c] * p[i];
    }
    return 0;
}

}  // namespace

int absorption(const MATRIX& m, int32_t start, Absorption& out, Run& run)
{
    try {
        return absorptionOf(m, start, out, run);
    } catch (const std::bad_alloc&) {
        return solver_error(SOLVER_OUT_OF_MEMORY, "", run);
    }
}
