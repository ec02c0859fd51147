// Model: flat state arrays with a key index (see Model.h for the layout).
#include "model/Model.h"

#include <limits>

#include "ecta/values/Exceptions.h"
#include "ecta/values/StringUtils.h"

namespace {

// Direct indexing costs 4 bytes per possible key; it is used while that stays within a
// few bytes per expected state (and always for small state spaces).
bool useDirectIndex(std::uint64_t stateSpace, int expectedStates)
{
    // Direct mode needs stateSpace ≤ 3·expected + 1024, so 1000 expected states allow up to 4024
    // keys, and a zero or negative expectation still allows 1024. The second bound keeps the table
    // size below the 32-bit maximum.
    const std::uint64_t expected = expectedStates > 0 ? static_cast<std::uint64_t>(expectedStates) : 0;
    return stateSpace <= 3 * expected + 1024 && stateSpace < std::numeric_limits<std::uint32_t>::max();
}

}  // namespace

Model::Model(std::string alias, std::vector<int> dims, int expectedStates)
    : alias(std::move(alias)), dims(std::move(dims))
{
    stateSpace = 1;
    for (int size : this->dims) {
        // A size of 0 or less leaves no valid key, because keyOf then rejects every coordinate.
        if (size <= 0) {
            stateSpace = 0;
            break;
        }
        // Dividing by 2 keeps the product at most 2^63, so every key stays below kNoKey (all bits
        // set).
        if (stateSpace > std::numeric_limits<std::uint64_t>::max() / 2 / static_cast<std::uint64_t>(size))
            throw ModelException("State space too large for model " + this->alias);
        stateSpace *= static_cast<std::uint64_t>(size);
    }
    // Truncated: 1000 expected states give 1500 buckets, read only by index() and
    // getBucketCount().
    bucketCount = expectedStates > 0 ? static_cast<int>(expectedStates / 0.6666666666666666) : 0;
    direct = useDirectIndex(stateSpace, expectedStates);
    if (direct)
        slots.assign(static_cast<std::size_t>(stateSpace), kInvalid);
    else
        rebuildIndex(expectedStates > 0 ? static_cast<std::size_t>(expectedStates) : 0);
}

void Model::addState(const State& state)
{
    const std::vector<int>& coords = state.getCoords();
    // Coordinates of the wrong count or out of range get kNoKey: the state is stored but never
    // indexed or found.
    const std::uint64_t key = coords.size() == dims.size() ? keyOf(coords) : kNoKey;
    // Taken before the pushes, so it is the new state's position in all three arrays.
    const auto position = static_cast<std::uint32_t>(probs.size());
    keys.push_back(key);
    probs.push_back(state.getP());
    vals.push_back(state.getValuation());
    if (key != kNoKey)
        indexState(key, position);
    // Cached State objects are dropped, which ends the pointers getState handed out.
    materialised.clear();
}

const State* Model::getState(const std::vector<int>& coords) const
{
    const int position = find(coords);
    if (position < 0)
        return nullptr;
    auto it = materialised.find(position);
    if (it == materialised.end()) {
        // Built from the arrays on first request; later calls for the same position return the
        // cached object.
        auto state = std::make_unique<State>(coordsAt(position), probabilityAt(position), valuationAt(position));
        it = materialised.emplace(position, std::move(state)).first;
    }
    return it->second.get();
}

void Model::checkCoords(const std::vector<int>& coords) const
{
    if (coords.size() != dims.size())
        throw ModelException("Invalid coords count. Given: " + StringUtils::intToStr(static_cast<int>(coords.size())) +
                             " expected: " + StringUtils::intToStr(static_cast<int>(dims.size())));
    for (std::size_t j = 0; j < dims.size(); ++j) {
        if (coords[j] < 0 || coords[j] >= dims[j])
            throw ModelException("Constraint error, dimension: " + StringUtils::intToStr(static_cast<int>(j)) +
                                 " value: " + StringUtils::intToStr(coords[j]) +
                                 " constraint: " + StringUtils::intToStr(dims[j]));
    }
}

int Model::index(int hashCode) const
{
    if (bucketCount <= 0)
        return 0;
    // The cast to unsigned brings negative codes into range: -1 becomes 4294967295, which is
    // bucket 795 of 1500.
    return static_cast<int>(static_cast<std::uint32_t>(hashCode) % static_cast<std::uint32_t>(bucketCount));
}

int Model::find(const std::vector<int>& coords) const
{
    checkCoords(coords);
    return lookup(keyOf(coords));
}

std::vector<int> Model::coordsAt(int position) const
{
    std::uint64_t key = keys[static_cast<std::size_t>(position)];
    std::vector<int> coords(dims.size());
    // States stored with kNoKey decode to no coordinates.
    if (key == kNoKey)
        return {};
    for (std::size_t j = 0; j < dims.size(); ++j) {
        const auto size = static_cast<std::uint64_t>(dims[j]);
        // This inverts keyOf: with dims {3,4}, key 7 gives 7%3 = 1, then 2%4 = 2, so {1,2}.
        coords[j] = static_cast<int>(key % size);
        key /= size;
    }
    return coords;
}

bool Model::coordsFoundAt(int position, std::vector<int>& coords) const
{
    std::uint64_t key = keys[static_cast<std::size_t>(position)];
    // A lookup landing elsewhere means an earlier state holds this key, so this one is a
    // duplicate.
    if (key == kNoKey || lookup(key) != position)
        return false;
    coords.resize(dims.size());
    for (std::size_t j = 0; j < dims.size(); ++j) {
        const auto size = static_cast<std::uint64_t>(dims[j]);
        coords[j] = static_cast<int>(key % size);
        key /= size;
    }
    return true;
}

void Model::adoptStates(std::vector<std::uint64_t> newKeys, std::vector<double> newProbs, std::vector<int> newVals)
{
    if (newKeys.size() != newProbs.size() || newKeys.size() != newVals.size())
        throw ModelException("Inconsistent state arrays for model " + alias);
    keys = std::move(newKeys);
    probs = std::move(newProbs);
    vals = std::move(newVals);
    // Keys outside the state space become kNoKey, so they are kept but never indexed.
    for (std::uint64_t& key : keys) {
        if (key >= stateSpace)
            key = kNoKey;
    }
    materialised.clear();
    // The whole table is cleared and refilled; positions are visited in order, so the first of any
    // duplicate key wins.
    if (direct) {
        slots.assign(static_cast<std::size_t>(stateSpace), kInvalid);
        indexed = 0;
        for (std::size_t position = 0; position < keys.size(); ++position) {
            if (keys[position] != kNoKey)
                indexState(keys[position], static_cast<std::uint32_t>(position));
        }
    } else {
        rebuildIndex(keys.size());
    }
}

std::size_t Model::memoryUsed() const
{
    // Capacities, not sizes, so reserved but unused room counts; the cache of State objects and
    // the strings are left out.
    return keys.capacity() * sizeof(std::uint64_t) + probs.capacity() * sizeof(double) + vals.capacity() * sizeof(int) +
           slots.capacity() * sizeof(std::uint32_t);
}

std::uint64_t Model::keyOf(const std::vector<int>& coords) const
{
    std::uint64_t key = 0;
    // Horner's rule from the last dimension down makes the first coordinate vary fastest. Callers
    // must pass at least dims.size() coordinates.
    for (std::size_t j = dims.size(); j-- > 0;) {
        if (coords[j] < 0 || coords[j] >= dims[j])
            return kNoKey;
        key = key * static_cast<std::uint64_t>(dims[j]) + static_cast<std::uint64_t>(coords[j]);
    }
    return key;
}

void Model::indexState(std::uint64_t key, std::uint32_t position)
{
    if (direct) {
        std::uint32_t& slot = slots[static_cast<std::size_t>(key)];
        // An occupied slot keeps its earlier position.
        if (slot == kInvalid)
            slot = position + 1;
        return;
    }
    // Load stays at most 70%: with 8 slots, a sixth entry (6·10 > 56) triggers growth. The rebuild
    // indexes this state only because addState has already pushed its key.
    if ((indexed + 1) * 10 > slots.size() * 7) {
        // Doubles the table and indexes every stored state again, this one included.
        rebuildIndex(slots.size());
        return;
    }
    const std::size_t mask = slots.size() - 1;
    // The load bound leaves an empty slot, so the probe ends.
    for (std::size_t slot = hashSlot(key);; slot = (slot + 1) & mask) {
        if (slots[slot] == kInvalid) {
            slots[slot] = position + 1;
            ++indexed;
            return;
        }
        if (keys[slots[slot] - 1] == key)
            return;  // the state added first stays the one found
    }
}

void Model::rebuildIndex(std::size_t expected)
{
    std::size_t capacity = 8;
    int bits = 3;
    // Takes the smallest power of two, at least 8, that keeps load ≤ 70% after one more state:
    // 1000 expected give 2048 slots and hashShift 53.
    while (capacity * 7 < (expected + 1) * 10) {
        capacity *= 2;
        ++bits;
    }
    slots.assign(capacity, kInvalid);
    hashShift = 64 - bits;
    indexed = 0;
    const std::size_t mask = capacity - 1;
    for (std::size_t position = 0; position < keys.size(); ++position) {
        const std::uint64_t key = keys[position];
        if (key == kNoKey)
            continue;
        for (std::size_t slot = hashSlot(key);; slot = (slot + 1) & mask) {
            if (slots[slot] == kInvalid) {
                slots[slot] = static_cast<std::uint32_t>(position) + 1;
                ++indexed;
                break;
            }
            // An equal key is already indexed, so the earlier position stays, as in indexState.
            if (keys[slots[slot] - 1] == key)
                break;
        }
    }
}

int Model::lookup(std::uint64_t key) const
{
    if (key == kNoKey)
        return -1;
    if (direct) {
        // Keys at or past the table size are not stored here.
        if (key >= slots.size())
            return -1;
        return static_cast<int>(slots[static_cast<std::size_t>(key)]) - 1;
    }
    const std::size_t mask = slots.size() - 1;
    for (std::size_t slot = hashSlot(key);; slot = (slot + 1) & mask) {
        const std::uint32_t entry = slots[slot];
        // An empty slot ends the probe: the key is absent.
        if (entry == kInvalid)
            return -1;
        if (keys[entry - 1] == key)
            return static_cast<int>(entry - 1);
    }
}

std::size_t Model::hashSlot(std::uint64_t key) const
{
    // Keeps the top (64 − hashShift) bits of the product, so the slot lies below the table's
    // power-of-two size.
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> hashShift);
}
