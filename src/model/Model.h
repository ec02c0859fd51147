// Model: a solved model held in memory for the query engine, with its alias, dimension
// sizes and the states of its chain.
//
// Storage is flat so that models of ten million states stay small: per state a 64-bit
// key (its mixed-radix index, first coordinate fastest, the same number the generated
// files use), its probability and its valuation, each in a parallel array. Lookups go
// through an index from key to position: a direct table over all keys when the state
// space is not much larger than the number of states, otherwise an open-addressing hash
// table. Only the first state added under a key is indexed, so lookups return the state
// added first; states whose coordinates do not fit the dimensions are kept but never
// found (a lookup of such coordinates fails the coordinate check before it searches).
// State objects are made on request by getState and cached until the next addState.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/State.h"

class Model {
public:
    // expectedStates sizes the index; more states may still be added.
    // Throws ModelException when the state space has more than 2^63 states.
    Model(std::string alias, std::vector<int> dims, int expectedStates);
    virtual ~Model() = default;
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    const std::string& getAlias() const { return alias; }
    const std::vector<int>& getDims() const { return dims; }
    int getCount() const { return static_cast<int>(probs.size()); }

    // Stores a copy; a second state with the same coordinates is kept but not found.
    void addState(const State& state);

    // The first state added with these coordinates, or null when there is none. The
    // pointer stays valid while the model lives and no state is added.
    // Throws ModelException for coordinates of the wrong count or out of range.
    const State* getState(const std::vector<int>& coords) const;

    // Throws ModelException "Invalid coords count. Given: n expected: d" or
    // "Constraint error, dimension: j value: c constraint: n".
    void checkCoords(const std::vector<int>& coords) const;

    // The bucket of a coordinate hash code (State::getHashCode) among
    // trunc(expectedStates / 0.6666666666666666) buckets: the hash taken as unsigned,
    // modulo the bucket count. Describes the model's nominal hash layout.
    int index(int hashCode) const;
    int getBucketCount() const { return bucketCount; }

    // The query engine's path: the position of the state with these coordinates, or -1.
    // Checks the coordinates like getState.
    int find(const std::vector<int>& coords) const;
    double probabilityAt(int position) const { return probs[static_cast<std::size_t>(position)]; }
    int valuationAt(int position) const { return vals[static_cast<std::size_t>(position)]; }
    std::vector<int> coordsAt(int position) const;
    // Whether the state at this position is the one a lookup of its coordinates finds
    // (not a second state under coordinates already present, nor one whose coordinates do
    // not fit the dimensions); its coordinates in `coords` when it is.
    bool coordsFoundAt(int position, std::vector<int>& coords) const;

    // Bulk loading: states given by key (mixed-radix index, first coordinate fastest,
    // each below the product of the dimensions), with their probabilities and valuations,
    // all of the same length. Replaces whatever the model held.
    void adoptStates(std::vector<std::uint64_t> keys, std::vector<double> probs, std::vector<int> vals);

    // Bytes held by the arrays and the index (for the benchmarks).
    std::size_t memoryUsed() const;

private:
    static constexpr std::uint32_t kInvalid = 0;  // slot value of an empty slot
    static constexpr std::uint64_t kNoKey = ~std::uint64_t{0};

    // The key of valid coordinates, or kNoKey when they do not fit the dimensions.
    std::uint64_t keyOf(const std::vector<int>& coords) const;
    void indexState(std::uint64_t key, std::uint32_t position);
    void rebuildIndex(std::size_t expected);
    int lookup(std::uint64_t key) const;
    std::size_t hashSlot(std::uint64_t key) const;

    std::string alias;
    std::vector<int> dims;
    std::uint64_t stateSpace = 0;  // product of the dimension sizes (0 if any size <= 0)
    int bucketCount = 0;

    std::vector<std::uint64_t> keys;  // kNoKey for states whose coordinates do not fit
    std::vector<double> probs;
    std::vector<int> vals;

    // Direct mode: slots[key] = position + 1. Hash mode: open addressing, linear probing,
    // a power-of-two number of slots, each position + 1 or kInvalid.
    bool direct = false;
    std::vector<std::uint32_t> slots;
    std::size_t indexed = 0;
    int hashShift = 64;

    mutable std::unordered_map<int, std::unique_ptr<State>> materialised;
};
