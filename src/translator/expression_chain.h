// The operands of an expression's chain as the parser reads them, for its folding and
// for the warnings about its grouping.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace translator {

// The operands of a chain and the operator before each (none before the first), with
// where each starts in the source. A chain is folded from the right, as the grammar
// groups it, once it has been read: operands wait in a small buffer and a long chain
// moves on to the heap, so that its length never deepens the recursion.
class Chain {
public:
    // An operand's value, the operator before it and the offsets where that operator and
    // the operand start.
    // False when memory runs out (the operand is not taken).
    bool push(double value, int op, size_t opStart, size_t start)
    {
        const Link link{value, op, opStart, start};
        if (count < kInline) {
            inlined[count++] = link;
            return true;
        }
        try {
            if (spilled.empty())
                spilled.assign(inlined, inlined + kInline);
            spilled.push_back(link);
            ++count;
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    size_t size() const { return count; }
    double value(size_t i) const { return link(i).value; }
    int op(size_t i) const { return link(i).op; }
    size_t opStart(size_t i) const { return link(i).opStart; }
    size_t start(size_t i) const { return link(i).start; }

private:
    struct Link {
        double value;
        int op;
        size_t opStart;
        size_t start;
    };
    const Link& link(size_t i) const { return count > kInline ? spilled[i] : inlined[i]; }

    static constexpr size_t kInline = 8;
    Link inlined[kInline];
    size_t count = 0;
    std::vector<Link> spilled;
};

}  // namespace translator
