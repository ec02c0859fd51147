// ChainWalk: the loop counters of a select walked over the states of its model's chain
// instead of over every combination of their values, for a select whose result cannot
// tell the difference (the rule is in AtomSelect::planChainWalk and in the query language
// documentation). The counters must each take the coordinate of one dimension, over a
// range within that dimension that does not depend on other counters; the walk visits the
// combinations that name a state of the chain, in the order in which the counters would
// have reached them, and knows each one's iteration number (its place in that order).
//
// While the select is analysed the walk is the AbsentContext of its expressions: it
// knows the counters' bounds and accepts p[...] and val[...] whose indexes are the
// counters, one per dimension, as reads of the state the combination names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ecta/expression/AbsentFacts.h"
#include "model/Model.h"

class ChainWalk : public AbsentContext {
public:
    // The counters' names in the order of the for clause; their ranges are unknown until
    // set. `visiting` is where the select keeps the position of the state it visits (-1
    // outside a visit); it outlives the reads that the walk accepts.
    ChainWalk(std::vector<std::string> names, const int* visiting);

    // The values of counter m: start to stop, both included, start <= stop.
    void setRange(std::size_t m, int start, int stop);
    int start(std::size_t m) const { return counters[m].start; }
    int stop(std::size_t m) const { return counters[m].stop; }

    // Negative for a name that is no counter; infinite for a counter whose range is unknown.
    double counterBound(const std::string& name) const override;

    // Whether indexes with these names, read from `model`, name the state of the
    // combination: each a different counter, one per dimension, every range within its
    // dimension, and the same model and order as every earlier read it accepted.
    bool namesState(const Model& model, const std::vector<std::string>& indexNames);
    // The model of the accepted reads; null before the first.
    const Model* model() const { return chainModel; }

    // The number of combinations of the counters' values.
    std::uint64_t combinations() const;
    // The combinations that name a state of the model's chain (one found by its
    // coordinates): each one's iteration number and the state's position in the model,
    // by ascending iteration number.
    struct Visit {
        std::uint64_t iteration;
        int position;
    };
    std::vector<Visit> chainVisits() const;
    // The position of the state of the combination being visited, which the reads it
    // accepted take instead of evaluating their indexes and searching the model; -1
    // outside a visit.
    const int* visitedPosition() const { return visiting; }
    // The value of counter m in the combination with this iteration number.
    int valueAt(std::uint64_t iteration, std::size_t m) const;

private:
    struct Counter {
        std::string name;
        int start = 0;
        int stop = -1;
        bool ranged = false;
        std::uint64_t stride = 1;  // iterations between two values of this counter
    };
    std::vector<Counter> counters;
    const Model* chainModel = nullptr;
    const int* visiting;
    std::vector<std::size_t> counterOfDimension;

    void computeStrides();
};
