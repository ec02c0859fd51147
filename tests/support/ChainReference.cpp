/*
 * Reads a generated chain back from its map, val and mtx files into rows stored as compressed
 * slices (start, target, rate), then builds reference stationary laws from it. Closed forms cover
 * birth-death paths, single cycles and product weights; otherwise a banded elimination runs over
 * the one closed class, found by an iterative strongly-connected-component search. Every law is
 * normalised to sum 1 in long double. readGeneratedChain must fill the chain before any other
 * call, since the rest index start, target and rate by row. balanceDefect checks a law against the
 * chain's flows, and compareLaws checks a solver's output against a reference law.
 */
#include "support/ChainReference.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testsupport {

namespace {

// A cursor over a whole file's text, which is read as white-space separated words.
class Words {
public:
    explicit Words(std::string text) : text(std::move(text)) { }

    // The next word, "" at the end.
    std::string next()
    {
        // Skips leading white space, then takes the run of non-space characters; at the end of the
        // text both loops stop at once and the word is empty, which every reader here treats as
        // running out.
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        const size_t begin = at;
        while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        return text.substr(begin, at - begin);
    }

    // The next word as a whole integer.
    bool integer(long long& value)
    {
        const std::string word = next();
        char* end = nullptr;
        value = std::strtoll(word.c_str(), &end, 10);
        // An empty word fails even though strtoll gives 0, and a word with trailing characters
        // such as "12x" fails because end stops short of the terminator.
        return !word.empty() && *end == '\0';
    }

    // The next word as a whole number.
    bool real(double& value)
    {
        const std::string word = next();
        char* end = nullptr;
        value = std::strtod(word.c_str(), &end);
        // Same rule as integer, but strtod also accepts fractions and exponents such as 2.5e-3.
        return !word.empty() && *end == '\0';
    }

private:
    std::string text;
    size_t at = 0;
};

// Reads the whole file in binary; only a failed open is reported, with its reason in why.
bool slurp(const std::string& path, std::string& text, std::string& why)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot open " + path;
        return false;
    }
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
    return true;
}

// "module NAME[a,b,...];" -> NAME and the numbers a, b, ...
bool header(Words& in, std::string& name, std::vector<long long>& sizes)
{
    if (in.next() != "module")
        return false;
    const std::string word = in.next();
    // The name and its bracketed sizes must be one word: for "q[3,4];" the name is "q" and sizes
    // are {3, 4}; whatever follows ']' is ignored.
    const size_t open = word.find('['), close = word.find(']');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    name = word.substr(0, open);
    std::string list = word.substr(open + 1, close - open - 1);
    sizes.clear();
    std::stringstream items(list);
    std::string item;
    while (std::getline(items, item, ',')) {
        char* end = nullptr;
        sizes.push_back(std::strtoll(item.c_str(), &end, 10));
        // An empty item, as in "3,,4", or an item with other characters fails the header.
        if (item.empty() || *end != '\0')
            return false;
    }
    // Empty brackets give no items, so a header must announce at least one size.
    return !sizes.empty();
}

// A file of a header and as many numbers as it announces (the product of its sizes),
// each read by read(in, value); `dimensions` (0: any) is how many sizes it must have.
template <typename T, typename Read>
bool readNumbers(const std::string& path, size_t dimensions, std::vector<long long>& sizes, std::vector<T>& values,
                 Read read, std::string& why)
{
    std::string text;
    if (!slurp(path, text, why))
        return false;
    Words in(text);
    std::string name;
    if (!header(in, name, sizes) || (dimensions != 0 && sizes.size() != dimensions)) {
        why = "bad header in " + path;
        return false;
    }
    // The value count is the product of the sizes: [3,4] means 12 numbers, and together with the
    // leftover check below the file must hold exactly that many.
    long long count = 1;
    for (long long size : sizes)
        count *= size;
    values.assign(static_cast<size_t>(count), T());
    for (T& v : values)
        if (!read(in, v)) {
            why = "too few numbers in " + path;
            return false;
        }
    if (!in.next().empty()) {
        why = "more numbers than the header announces in " + path;
        return false;
    }
    return true;
}

bool readStateFile(const std::string& path, std::vector<long long>& values, std::vector<int>& dims, std::string& why)
{
    std::vector<long long> sizes;
    if (!readNumbers(
            path, 0, sizes, values, [](Words& in, long long& v) { return in.integer(v); }, why))
        return false;
    dims.assign(sizes.begin(), sizes.end());
    return true;
}

// Divides each entry by the sum in place, so the entries add up to 1.
void normalise(Law& law)
{
    long double total = 0;
    for (long double p : law)
        total += p;
    for (long double& p : law)
        p /= total;
}

}  // namespace

// Splits the row's state index into mixed-radix digits, first coordinate fastest: with dims {3,
// 4}, index 7 gives 7 % 3 = 1, then 2 % 4 = 2, so (1, 2).
std::vector<int> GeneratedChain::coordinates(int32_t row) const
{
    int64_t index = stateOfRow[row];
    std::vector<int> c(dims.size());
    for (size_t k = 0; k < dims.size(); ++k) {
        c[k] = static_cast<int>(index % dims[k]);
        index /= dims[k];
    }
    return c;
}

// The inverse of coordinates: (1, 2) with dims {3, 4} gives 1 + 2 * 3 = 7. Missing trailing
// coordinates count as 0, and a coordinate out of its range gives -1, as does a state with no row
// through rowOfState.
int32_t GeneratedChain::rowAt(const std::vector<int>& coords) const
{
    int64_t index = 0, stride = 1;
    for (size_t k = 0; k < dims.size(); ++k) {
        const int c = k < coords.size() ? coords[k] : 0;
        if (c < 0 || c >= dims[k])
            return -1;
        index += c * stride;
        stride *= dims[k];
    }
    return rowOfState[index];
}

double GeneratedChain::rateBetween(int32_t from, int32_t to) const
{
    double total = 0;
    // Scans only the from row's slice start[from] to start[from + 1]; duplicate transitions to the
    // same target add up.
    for (int64_t e = start[from]; e < start[from + 1]; ++e)
        if (target[e] == to)
            total += rate[e];
    return total;
}

bool readGeneratedChain(const std::string& stem, GeneratedChain& chain, std::string& why)
{
    std::vector<long long> map, vals;
    std::vector<int> valDims;
    if (!readStateFile(stem + ".map", map, chain.dims, why) || !readStateFile(stem + ".val", vals, valDims, why))
        return false;
    // Both files must have identical sizes, since vals is indexed by the same state index as map.
    if (valDims != chain.dims) {
        why = "the map and the val file differ in their sizes";
        return false;
    }
    chain.rowOfState.assign(map.size(), -1);
    chain.stateOfRow.clear();
    chain.valueOfRow.clear();
    // Map entries are 0 for states outside the chain, otherwise row numbers from 1 that must rise
    // by one in index order: map {0, 1, 0, 2} gives rowOfState {-1, 0, -1, 1} and stateOfRow {1,
    // 3}.
    for (size_t s = 0; s < map.size(); ++s) {
        if (map[s] == 0)
            continue;
        if (map[s] != static_cast<long long>(chain.stateOfRow.size()) + 1) {
            why = "map rows are not numbered 1, 2, ... in index order";
            return false;
        }
        chain.rowOfState[s] = static_cast<int32_t>(chain.stateOfRow.size());
        chain.stateOfRow.push_back(static_cast<int64_t>(s));
        chain.valueOfRow.push_back(vals[s]);
    }

    std::string text;
    if (!slurp(stem + ".mtx", text, why))
        return false;
    Words in(text);
    std::vector<long long> sizes;
    // The mtx header must be a single size equal to the number of rows the map gave.
    if (!header(in, chain.name, sizes) || sizes.size() != 1 || sizes[0] != chain.rows()) {
        why = "the mtx header does not give the map's number of rows";
        return false;
    }
    // start begins with 0 and gains each row's end offset, so it ends with rows + 1 entries and
    // row r owns target[start[r]] up to start[r + 1].
    chain.start.assign(1, 0);
    chain.target.clear();
    chain.rate.clear();
    for (int32_t r = 0; r < chain.rows(); ++r) {
        long long k;
        // Every row needs at least one transition.
        if (!in.integer(k) || k < 1) {
            why = "mtx row " + std::to_string(r + 1) + " has no transition count";
            return false;
        }
        for (long long i = 0; i < k; ++i) {
            // Each item is "target,rate" in one word with the target counted from 1: "3,0.5" gives
            // target row 2 with rate 0.5.
            const std::string item = in.next();
            char* end = nullptr;
            const long long t = std::strtoll(item.c_str(), &end, 10);
            if (*end != ',' || t < 1 || t > chain.rows()) {
                why = "mtx row " + std::to_string(r + 1) + " has a bad target: " + item;
                return false;
            }
            const char* rateText = end + 1;
            const float rate = std::strtof(rateText, &end);
            // The rate is parsed as a float, so it is rounded to 32-bit precision before being
            // stored; !(rate >= 0) rejects NaN as well as negatives.
            if (end == rateText || *end != '\0' || !(rate >= 0)) {
                why = "mtx row " + std::to_string(r + 1) + " has a bad rate: " + item;
                return false;
            }
            chain.target.push_back(static_cast<int32_t>(t - 1));
            chain.rate.push_back(rate);
        }
        chain.start.push_back(static_cast<int64_t>(chain.target.size()));
    }
    // Any word left over after the announced rows is an error.
    if (!in.next().empty()) {
        why = "the mtx file has more rows than its header announces";
        return false;
    }
    return true;
}

// Exactly one size in the header, then that many real numbers.
bool readPbt(const std::string& path, std::vector<double>& probabilities, std::string& why)
{
    std::vector<long long> sizes;
    return readNumbers(
        path, 1, sizes, probabilities, [](Words& in, double& p) { return in.real(p); }, why);
}

Law birthDeathLaw(const GeneratedChain& chain, const std::vector<int32_t>& path, std::string& why)
{
    // Each step sets the next row from the previous one by detailed balance: with up 2 and down 1
    // a two-row path gets weights 1 and 2, normalised to 1/3 and 2/3. Rows never on the path keep
    // 0.
    Law law(chain.rows(), 0.0L);
    if (path.empty()) {
        why = "empty path";
        return {};
    }
    law[path[0]] = 1;
    for (size_t k = 0; k + 1 < path.size(); ++k) {
        const long double up = chain.rateBetween(path[k], path[k + 1]);
        const long double down = chain.rateBetween(path[k + 1], path[k]);
        // A missing rate in either direction would make the ratio 0 or infinite, so the path is
        // rejected.
        if (up == 0 || down == 0) {
            why =
                "rows " + std::to_string(path[k]) + " and " + std::to_string(path[k + 1]) + " are not linked both ways";
            return {};
        }
        law[path[k + 1]] = law[path[k]] * up / down;
    }
    normalise(law);
    return law;
}

Law cycleLaw(const GeneratedChain& chain, std::string& why)
{
    const int32_t n = chain.rows();
    Law law(n, 0.0L);
    std::vector<bool> seen(n, false);
    int32_t row = 0;
    // Follows the single transition from row 0 for n steps; the seen check catches a cycle shorter
    // than n, and the final check that the walk is back at row 0 makes the cycle pass through
    // every row.
    for (int32_t step = 0; step < n; ++step) {
        if (seen[row]) {
            why = "the cycle closes after " + std::to_string(step) + " of " + std::to_string(n) + " rows";
            return {};
        }
        seen[row] = true;
        // Rejects a row with other than one transition, or whose one transition is a self-loop.
        if (chain.start[row + 1] - chain.start[row] != 1 || chain.target[chain.start[row]] == row) {
            why = "row " + std::to_string(row) + " has not exactly one target";
            return {};
        }
        // Each row is visited once per turn of the cycle, so its share of time is its mean holding
        // time 1 / rate: rates 1 and 3 give 1 and 1/3, normalised to 3/4 and 1/4.
        law[row] = 1.0L / chain.rate[chain.start[row]];
        row = chain.target[chain.start[row]];
    }
    if (row != 0) {
        why = "the steps do not return to the first row";
        return {};
    }
    normalise(law);
    return law;
}

Law productLaw(const GeneratedChain& chain, const std::function<long double(const std::vector<int>&)>& weight)
{
    Law law(chain.rows());
    for (int32_t r = 0; r < chain.rows(); ++r)
        law[r] = weight(chain.coordinates(r));
    normalise(law);
    return law;
}

std::vector<std::vector<int32_t>> closedClasses(const GeneratedChain& chain)
{
    // Tarjan's strongly connected components, without recursion.
    const int32_t n = chain.rows();
    // index is the discovery order (-1 unvisited), low the least index reachable through the
    // search tree plus one back edge, component the result; stack holds rows whose component is
    // not yet closed.
    std::vector<int32_t> index(n, -1), low(n, 0), component(n, -1), stack;
    std::vector<bool> onStack(n, false);
    std::vector<std::pair<int32_t, int64_t>> calls;  // row, next transition to look at
    int32_t counter = 0, components = 0;
    for (int32_t root = 0; root < n; ++root) {
        if (index[root] >= 0)
            continue;
        calls.push_back({root, chain.start[root]});
        index[root] = low[root] = counter++;
        stack.push_back(root);
        onStack[root] = true;
        while (!calls.empty()) {
            // v and e refer into calls; they are not used after calls.push_back, which may
            // reallocate the vector.
            auto& [v, e] = calls.back();
            if (e < chain.start[v + 1]) {
                // e is advanced before descending, so the resumed frame continues with the next
                // transition.
                const int32_t w = chain.target[e++];
                if (index[w] < 0) {
                    index[w] = low[w] = counter++;
                    stack.push_back(w);
                    onStack[w] = true;
                    calls.push_back({w, chain.start[w]});
                } else if (onStack[w]) {
                    low[v] = std::min(low[v], index[w]);
                }
                continue;
            }
            // All of v's transitions are done: its low passes to the caller frame, as a recursive
            // return would.
            const int32_t done = v;
            calls.pop_back();
            if (!calls.empty())
                low[calls.back().first] = std::min(low[calls.back().first], low[done]);
            // v roots a component: the stack is popped down to v, so every row above it shares v's
            // component number.
            if (low[done] == index[done]) {
                int32_t w;
                do {
                    w = stack.back();
                    stack.pop_back();
                    onStack[w] = false;
                    component[w] = components;
                } while (w != done);
                ++components;
            }
        }
    }
    // A component is closed when no transition from its rows leads to another component;
    // self-loops stay inside.
    std::vector<bool> leaves(components, false);
    for (int32_t v = 0; v < n; ++v)
        for (int64_t e = chain.start[v]; e < chain.start[v + 1]; ++e)
            if (component[chain.target[e]] != component[v])
                leaves[component[v]] = true;
    std::vector<std::vector<int32_t>> byComponent(components), closed;
    // Rows are appended in increasing order, so each class comes out sorted.
    for (int32_t v = 0; v < n; ++v)
        byComponent[component[v]].push_back(v);
    for (int32_t c = 0; c < components; ++c)
        if (!leaves[c])
            closed.push_back(std::move(byComponent[c]));
    return closed;
}

Law gthLaw(const GeneratedChain& chain, std::vector<int32_t> order, std::string& why)
{
    // The elimination needs exactly one closed class; rows outside it are dropped from the order
    // and get 0 in the law.
    const std::vector<std::vector<int32_t>> classes = closedClasses(chain);
    if (classes.size() != 1) {
        why = std::to_string(classes.size()) + " closed classes";
        return {};
    }
    std::vector<bool> inClass(chain.rows(), false);
    for (int32_t r : classes[0])
        inClass[r] = true;
    if (order.empty())
        order = classes[0];
    else
        order.erase(std::remove_if(order.begin(), order.end(), [&](int32_t r) { return !inClass[r]; }), order.end());
    const int64_t n = static_cast<int64_t>(order.size());
    std::vector<int64_t> pos(chain.rows(), -1);
    // pos maps each row to its position in the order; a row appearing twice fails, and fewer
    // positions than class rows means rows are missing.
    for (int64_t k = 0; k < n; ++k) {
        if (pos[order[k]] >= 0) {
            why = "row " + std::to_string(order[k]) + " twice in the order";
            return {};
        }
        pos[order[k]] = k;
    }
    if (n != static_cast<int64_t>(classes[0].size())) {
        why = "the order misses rows of the closed class";
        return {};
    }
    // w is the largest position distance spanned by a transition from a class row; transitions
    // from a closed class stay in it, so every target has a position.
    int64_t w = 0;
    for (int32_t r : order)
        for (int64_t e = chain.start[r]; e < chain.start[r + 1]; ++e)
            w = std::max(w, std::abs(pos[r] - pos[chain.target[e]]));
    // The band of rates a(i, j), |i - j| <= w, between positions in the order; only the
    // off-diagonal entries are kept (a state's total rate is never needed).
    const int64_t width = 2 * w + 1;
    std::vector<long double> band(static_cast<size_t>(n * width), 0.0L);
    // Row i of the band keeps a(i, j) at offset j - i + w, so j from i - w to i + w fits in width
    // slots.
    auto a = [&](int64_t i, int64_t j) -> long double& { return band[static_cast<size_t>(i * width + (j - i + w))]; };
    for (int32_t r : order)
        for (int64_t e = chain.start[r]; e < chain.start[r + 1]; ++e)
            if (chain.target[e] != r)
                a(pos[r], pos[chain.target[e]]) += chain.rate[e];
    // Eliminate from the last position down: the rates of the chain censored to the
    // positions below k stay inside the band, and each is a sum of positive terms.
    std::vector<long double> out(static_cast<size_t>(n), 0.0L);
    // Step k folds position k into the rest: s is k's total rate to the lower positions, and each
    // path i -> k -> j is rerouted into a(i, j) with weight a(i, k) / s. Since i and j both lie
    // within w of k, new entries stay in the band; the diagonal is skipped because it is never
    // stored.
    for (int64_t k = n - 1; k > 0; --k) {
        const int64_t lo = std::max<int64_t>(0, k - w);
        long double s = 0;
        for (int64_t j = lo; j < k; ++j)
            s += a(k, j);
        // s == 0 means k has no way down in the censored chain.
        if (s == 0) {
            why = "row " + std::to_string(order[k]) + " cannot reach the rows before it in the order";
            return {};
        }
        out[k] = s;
        for (int64_t i = lo; i < k; ++i) {
            const long double f = a(i, k) / s;
            if (f == 0)
                continue;
            for (int64_t j = lo; j < k; ++j)
                if (j != i)
                    a(i, j) += f * a(k, j);
        }
    }
    // Back-substitution in increasing position: x[k] is the flow into k from the lower positions
    // over k's outflow to them. Rates 0 -> 1 of 2 and 1 -> 0 of 1 give out[1] = 1 and x = {1, 2},
    // normalised to 1/3 and 2/3.
    std::vector<long double> x(static_cast<size_t>(n), 0.0L);
    x[0] = 1;
    for (int64_t k = 1; k < n; ++k) {
        long double in = 0;
        for (int64_t i = std::max<int64_t>(0, k - w); i < k; ++i)
            in += x[i] * a(i, k);
        x[k] = in / out[k];
    }
    Law law(chain.rows(), 0.0L);
    for (int64_t k = 0; k < n; ++k)
        law[order[k]] = x[k];
    normalise(law);
    return law;
}

long double balanceDefect(const GeneratedChain& chain, const Law& law)
{
    // Below this a law of long doubles may have underflowed to 0 in one state and not in
    // its neighbour; no double holds such a probability anyway.
    constexpr long double kLeastFlow = 1e-300L;
    const int32_t n = chain.rows();
    std::vector<long double> in(n, 0.0L), out(n, 0.0L);
    // Self-loops move no probability, so they are left out of both flows.
    for (int32_t r = 0; r < n; ++r)
        for (int64_t e = chain.start[r]; e < chain.start[r + 1]; ++e) {
            const int32_t t = chain.target[e];
            if (t == r)
                continue;
            const long double flow = law[r] * chain.rate[e];
            out[r] += flow;
            in[t] += flow;
        }
    long double worst = 0;
    // Each counted row scores |in - out| / (in + out): inflow 3 and outflow 1 give 0.5; the result
    // is the largest score, 0 for an exact law.
    for (int32_t r = 0; r < n; ++r)
        if (in[r] + out[r] >= kLeastFlow)
            worst = std::max(worst, std::fabs(in[r] - out[r]) / (in[r] + out[r]));
    return worst;
}

LawError compareLaws(const GeneratedChain& chain, const Law& reference, const std::vector<double>& p, double floor)
{
    LawError e;
    // A size mismatch with either law reports every error as HUGE_VAL.
    if (static_cast<int64_t>(p.size()) != chain.rows() || static_cast<int64_t>(reference.size()) != chain.rows()) {
        e.worstRelative = e.worstAbsolute = e.meanError = HUGE_VAL;
        return e;
    }
    for (int32_t r = 0; r < chain.rows(); ++r) {
        const long double ref = reference[r];
        const long double difference = std::fabs(p[r] - ref);
        // A NaN counts as the worst error there is.
        if (ref >= floor) {
            const double relative = static_cast<double>(difference / ref);
            // The comparison is negated so that a NaN error also replaces the current worst.
            if (!(relative <= e.worstRelative)) {
                e.worstRelative = std::isnan(relative) ? HUGE_VAL : relative;
                e.worstRelativeRow = r;
            }
        } else if (!(static_cast<double>(difference) <= e.worstAbsolute)) {
            e.worstAbsolute = std::isnan(difference) ? HUGE_VAL : static_cast<double>(difference);
            e.worstAbsoluteRow = r;
        }
        // Both means weight the row's valuation by its probability, the solution's widened to long
        // double.
        e.referenceMean += chain.valueOfRow[r] * ref;
        e.mean += chain.valueOfRow[r] * static_cast<long double>(p[r]);
    }
    // The relative mean error divides by at least 1e-300, so a reference mean of 0 causes no
    // division by zero.
    e.meanError = static_cast<double>(std::fabs(e.mean - e.referenceMean) /
                                      std::max<long double>(std::fabs(e.referenceMean), 1e-300L));
    if (std::isnan(e.meanError))
        e.meanError = HUGE_VAL;
    return e;
}

}  // namespace testsupport
