// Independent references for the stationary law of a translated model: the generated
// map, val, mtx and pbt files read back by code of their own (none of the solver's or
// the model reader's), and the law computed from the chain in long double, either by a
// closed form that fits the chain's structure or by the Grassmann-Taksar-Heyman
// elimination, which subtracts nothing and so keeps every probability accurate
// entrywise, however stiff the chain. Every law can be checked against the chain by
// its componentwise balance defect. Shared by the solver tests and the benchmark.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// A chain as the generated files give it. Rows are numbered from 0 here (the files
// count from 1); rates are read as 32-bit floats, as the solver reads them.
struct GeneratedChain {
    std::string name;
    std::vector<int> dims;            // the dimension sizes of the map header
    std::vector<int32_t> rowOfState;  // per state index: its row, or -1 outside the chain
    std::vector<int64_t> stateOfRow;  // per row: its state index
    std::vector<int64_t> valueOfRow;  // per row: the state's valuation
    std::vector<int64_t> start;       // per row: offset of its first transition (rows + 1)
    std::vector<int32_t> target;      // target row of each transition
    std::vector<double> rate;         // rate of each transition

    int32_t rows() const { return static_cast<int32_t>(stateOfRow.size()); }
    // Coordinates of a row's state (first coordinate varies fastest in the index).
    std::vector<int> coordinates(int32_t row) const;
    // The row of the state with these coordinates, -1 when it is outside the chain.
    int32_t rowAt(const std::vector<int>& coords) const;
    // Total rate from one row to another (repeated transitions add up), 0 when none.
    double rateBetween(int32_t from, int32_t to) const;
};

// Reads STEM.map, STEM.val and STEM.mtx. False, with the reason in `why`, when a file
// is missing or does not hold what its header announces.
bool readGeneratedChain(const std::string& stem, GeneratedChain& chain, std::string& why);

// Reads a pbt file: the R of its header and then R numbers.
bool readPbt(const std::string& path, std::vector<double>& probabilities, std::string& why);

// A stationary law, one probability per row; empty when it could not be computed, with
// the reason in `why` of the call that built it.
using Law = std::vector<long double>;

// Birth-death along `path` (rows in order): p[next] = p[cur] * rate(cur->next) /
// rate(next->cur); every row off the path gets 0 (transient rows).
Law birthDeathLaw(const GeneratedChain& chain, const std::vector<int32_t>& path, std::string& why);

// A cycle (every row has one target and the targets form one cycle through all rows):
// p proportional to 1 / rate out.
Law cycleLaw(const GeneratedChain& chain, std::string& why);

// A product form: p proportional to weight(coordinates) over the rows of the chain.
Law productLaw(const GeneratedChain& chain, const std::function<long double(const std::vector<int>&)>& weight);

// The Grassmann-Taksar-Heyman elimination on the chain's one closed class, its rows
// eliminated in the given order from the last to the first (rows outside the class get
// 0). The work is rows * bandwidth^2, where the bandwidth is the largest distance in
// `order` between the two ends of a transition: an order that keeps it small (a
// quasi-birth-death chain with its phase varying fastest) makes the method work for
// large chains. An empty order means the rows in index order. Fails when the chain has
// no closed class or more than one.
Law gthLaw(const GeneratedChain& chain, std::vector<int32_t> order, std::string& why);

// The closed classes of the chain (bottom strongly connected components), each a list
// of rows in increasing order.
std::vector<std::vector<int32_t>> closedClasses(const GeneratedChain& chain);

// The largest componentwise balance defect of a law: over the rows,
// |inflow - outflow| / (inflow + outflow), leaving out the rows where inflow and
// outflow together are below 1e-300 (the laws are normalised).
long double balanceDefect(const GeneratedChain& chain, const Law& law);

// How far a solution is from a reference. Rows whose reference is at least the floor
// count by their relative error, the others by their absolute error.
struct LawError {
    double worstRelative = 0;
    int32_t worstRelativeRow = -1;
    double worstAbsolute = 0;
    int32_t worstAbsoluteRow = -1;
    // Mean of the valuation, sum(val * p), of the reference and of the solution, and the
    // relative error of the latter.
    long double referenceMean = 0;
    long double mean = 0;
    double meanError = 0;
};
LawError compareLaws(const GeneratedChain& chain, const Law& reference, const std::vector<double>& p, double floor);

}  // namespace testsupport
