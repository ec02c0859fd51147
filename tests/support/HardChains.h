// The catalogue of hard chains for the solver: stiff rates, near decomposability, rare
// events, a long cycle, transient states, two closed classes and tandem queues (one with
// two loads, one behind a Coxian server). Each is one model file in tests/data/solver/hard
// whose #define constants give its size; the tests solve the files as they are (small),
// the benchmark resizes them (10^5 to 10^6 rows). Each solvable chain has a reference law
// that is exact at every size: a closed form where the chain has one, else an elimination
// in long double in an order that keeps its band narrow.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/ChainReference.h"

namespace testsupport {

// At and above this probability the error of a solution counts relatively, below it
// absolutely: the floor the tests and the benchmark compare hard-chain laws with.
constexpr double kErrorFloor = 1e-12;

struct HardChain {
    std::string name;  // as tests and tables show it
    std::string file;  // the model file in tests/data/solver/hard
    // The reference law of the chain the file (at any size) generates; empty, with the
    // reason in `why`, when the chain is not of the expected shape. Null for chains
    // that have no stationary law (two closed classes: the solver must fail).
    Law (*reference)(const GeneratedChain& chain, std::string& why);
    // Whether the reference is a closed form (else it is the elimination itself).
    bool closedForm;
    // The large variant: its dimension list and the values of its #define constants.
    std::string largeDims;
    std::vector<std::pair<std::string, std::string>> largeDefines;
};

const std::vector<HardChain>& hardChains();

// A model text with its dimension list replaced by `dims` ("[1000, 2]") and each named
// #define given the new value. Empty when the text has no header or lacks a name.
std::string resizedModel(const std::string& text, const std::string& dims,
                         const std::vector<std::pair<std::string, std::string>>& defines);

}  // namespace testsupport
