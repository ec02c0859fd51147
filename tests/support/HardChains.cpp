#include "support/HardChains.h"

#include <algorithm>
#include <cmath>
#include <regex>

namespace testsupport {

namespace {

bool expectDims(const GeneratedChain& chain, size_t count, std::string& why)
{
    if (chain.dims.size() == count && chain.rows() > 1)
        return true;
    why = "expected a chain of " + std::to_string(count) + " dimensions";
    return false;
}

// Weights of the values 0, 1, ... of one coordinate moving as a birth-death chain with
// the other coordinates held at `at`: w[0] = 1, w[n+1] = w[n] * up(n) / down(n+1).
std::vector<long double> axisWeights(const GeneratedChain& chain, size_t axis, std::vector<int> at, std::string& why)
{
    std::vector<long double> w(chain.dims[axis], 0.0L);
    w[0] = 1;
    for (int n = 0; n + 1 < chain.dims[axis]; ++n) {
        at[axis] = n;
        const int32_t from = chain.rowAt(at);
        at[axis] = n + 1;
        const int32_t to = chain.rowAt(at);
        const double up = from < 0 || to < 0 ? 0 : chain.rateBetween(from, to);
        const double down = from < 0 || to < 0 ? 0 : chain.rateBetween(to, from);
        if (up == 0 || down == 0) {
            why = "no birth-death step from " + std::to_string(n) + " along axis " + std::to_string(axis);
            return {};
        }
        w[n + 1] = w[n] * up / down;
    }
    return w;
}

// The rows in the order where coordinate `axis` varies fastest, then the others in
// their own order.
std::vector<int32_t> rowsWithFastestAxis(const GeneratedChain& chain, size_t axis)
{
    std::vector<std::pair<int64_t, int32_t>> keyed;
    keyed.reserve(chain.rows());
    for (int32_t r = 0; r < chain.rows(); ++r) {
        const std::vector<int> c = chain.coordinates(r);
        int64_t key = 0, stride = 1;
        key += c[axis] * stride;
        stride *= chain.dims[axis];
        for (size_t k = 0; k < c.size(); ++k)
            if (k != axis) {
                key += c[k] * stride;
                stride *= chain.dims[k];
            }
        keyed.push_back({key, r});
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<int32_t> order;
    order.reserve(keyed.size());
    for (const auto& k : keyed)
        order.push_back(k.second);
    return order;
}

// A birth-death chain through every row in index order.
Law stiffReference(const GeneratedChain& chain, std::string& why)
{
    if (!expectDims(chain, 1, why))
        return {};
    std::vector<int32_t> path(chain.rows());
    for (int32_t r = 0; r < chain.rows(); ++r)
        path[r] = r;
    return birthDeathLaw(chain, path, why);
}

// Two coordinates that move independently, each a birth-death chain.
Law ncdReference(const GeneratedChain& chain, std::string& why)
{
    if (!expectDims(chain, 2, why))
        return {};
    const std::vector<long double> queue = axisWeights(chain, 0, {0, 0}, why);
    const std::vector<long double> blocks = axisWeights(chain, 1, {0, 0}, why);
    if (queue.empty() || blocks.empty())
        return {};
    return productLaw(chain, [&](const std::vector<int>& c) { return queue[c[0]] * blocks[c[1]]; });
}

// A queue with two server phases: the elimination with the phase varying fastest keeps
// the band at two rows.
Law breakdownReference(const GeneratedChain& chain, std::string& why)
{
    if (!expectDims(chain, 2, why))
        return {};
    return gthLaw(chain, rowsWithFastestAxis(chain, 1), why);
}

Law ringReference(const GeneratedChain& chain, std::string& why)
{
    if (!expectDims(chain, 1, why))
        return {};
    return cycleLaw(chain, why);
}

// The layer [1, i] is a birth-death chain; the layer [0, i] is never entered.
Law transientReference(const GeneratedChain& chain, std::string& why)
{
    if (!expectDims(chain, 2, why))
        return {};
    std::vector<int32_t> path;
    for (int i = 0; i < chain.dims[1]; ++i)
        path.push_back(chain.rowAt({1, i}));
    if (std::count(path.begin(), path.end(), -1) > 0) {
        why = "a state of the queue is not in the chain";
        return {};
    }
    return birthDeathLaw(chain, path, why);
}

// Two queues in tandem whose arrivals switch slowly between two loads: no closed form.
// The load is the first coordinate, so the elimination in row order has a band of twice
// the first queue's length; beyond kMaxEliminationWork (the benchmark's size needs
// 4e12 steps) there is no reference.
constexpr double kMaxEliminationWork = 1e10;

Law ncdTandemReference(const GeneratedChain& chain, std::string& why)
{
    if (!expectDims(chain, 3, why))
        return {};
    const double band = 2.0 * chain.dims[1];
    if (static_cast<double>(chain.rows()) * band * band > kMaxEliminationWork) {
        why = "too large for the elimination";
        return {};
    }
    return gthLaw(chain, {}, why);
}

// Two queues of C places in tandem behind a Coxian server: no closed form. The first
// coordinate varies fastest, so the elimination in row order has a band of one layer of
// the second queue (both phases); beyond kMaxEliminationWork (the benchmark's size
// needs 3e10 steps) there is no reference.
Law coxianTandemReference(const GeneratedChain& chain, std::string& why)
{
    if (!expectDims(chain, 3, why))
        return {};
    const double band = static_cast<double>(chain.dims[0]) * chain.dims[1];
    if (static_cast<double>(chain.rows()) * band * band > kMaxEliminationWork) {
        why = "too large for the elimination";
        return {};
    }
    return gthLaw(chain, {}, why);
}

// Queues in tandem with a bound on the customers they hold together: p proportional to
// the product of r_k^(n_k), r_k = arrival rate / rate of queue k, read from the rates
// of the states with one customer.
Law tandemReference(const GeneratedChain& chain, std::string& why)
{
    const size_t d = chain.dims.size();
    std::vector<int> origin(d, 0);
    auto unit = [d](size_t k) {
        std::vector<int> c(d, 0);
        c[k] = 1;
        return c;
    };
    const int32_t empty = chain.rowAt(origin);
    const int32_t first = chain.rowAt(unit(0));
    const double arrival = empty < 0 || first < 0 ? 0 : chain.rateBetween(empty, first);
    std::vector<long double> ratio(d);
    for (size_t k = 0; k < d; ++k) {
        const int32_t from = chain.rowAt(unit(k));
        const int32_t to = k + 1 < d ? chain.rowAt(unit(k + 1)) : empty;
        const double service = from < 0 || to < 0 ? 0 : chain.rateBetween(from, to);
        if (arrival == 0 || service == 0) {
            why = "no arrival or no service at queue " + std::to_string(k);
            return {};
        }
        ratio[k] = static_cast<long double>(arrival) / service;
    }
    return productLaw(chain, [&](const std::vector<int>& c) {
        long double w = 1;
        for (size_t k = 0; k < d; ++k)
            w *= std::pow(ratio[k], static_cast<long double>(c[k]));
        return w;
    });
}

}  // namespace

const std::vector<HardChain>& hardChains()
{
    static const std::vector<HardChain> chains = {
        {"Stiff", "stiff.mdl", stiffReference, true, "[999999]", {{"P", "142857"}}},
        {"StiffWeakLinks", "stiff_weak.mdl", stiffReference, true, "[999999]", {{"P", "142857"}}},
        {"NearlyDecomposable", "ncd.mdl", ncdReference, true, "[10000, 100]", {{"K", "10000"}, {"B", "100"}}},
        {"RareBreakdowns", "breakdown.mdl", breakdownReference, false, "[500000, 2]", {{"K", "500000"}}},
        {"LongCycle", "ring.mdl", ringReference, true, "[210000]", {{"P", "30000"}, {"N", "210000"}, {"S", "10007"}}},
        {"TransientStates", "transient.mdl", transientReference, true, "[2, 500000]", {{"N", "500000"}}},
        {"TwoClosedClasses", "reducible.mdl", nullptr, false, "[500000, 2]", {{"K", "500000"}}},
        {"TwoClassesBelowATransientState",
         "reducible_split.mdl",
         nullptr,
         false,
         "[1000001]",
         {{"M", "500000"}, {"N", "1000001"}}},
        {"Tandem2", "tandem2.mdl", tandemReference, true, "[1414, 1414]", {{"M", "1413"}}},
        {"Tandem3", "tandem3.mdl", tandemReference, true, "[182, 182, 182]", {{"M", "181"}}},
        {"TandemTwoLoads", "ncd_tandem.mdl", ncdTandemReference, false, "[2, 990, 990]", {{"M", "989"}}},
        {"CoxianTandem",
         "coxian_tandem.mdl",
         coxianTandemReference,
         false,
         "[256, 2, 256]",
         {{"C", "255"}, {"lambda", "1020"}}},
    };
    return chains;
}

std::string resizedModel(const std::string& text, const std::string& dims,
                         const std::vector<std::pair<std::string, std::string>>& defines)
{
    std::smatch m;
    std::string out;
    if (!std::regex_search(text, m, std::regex(R"(^module\s*\w+\s*(\[[^\]]*\]))")))
        return "";
    out = text.substr(0, m.position(1)) + dims + text.substr(m.position(1) + m.length(1));
    for (const auto& define : defines) {
        if (!std::regex_search(out, m, std::regex("#define\\s+" + define.first + "\\s+(\\S+)")))
            return "";
        out = out.substr(0, m.position(1)) + define.second + out.substr(m.position(1) + m.length(1));
    }
    return out;
}

}  // namespace testsupport
