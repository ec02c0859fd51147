// ChainLink: the one implementation of the operator chains of the expression trees, the
// additive and multiplicative chains of arithmetic (AtomE2, AtomT2) and the "or" and "and"
// chains of conditions (CAtomE2, CAtomT2). A chain "op operand op operand ..." folds from
// the left into the value before it; every link owns its operand and the rest of the chain.
// The rest is evaluated and freed in loops, so a chain of any length needs no more stack
// than one link.
//
// A link class derives from ChainLink<itself> and gives the chain its operation and its
// operand:
//     Variant apply(Variant accumulated);
//     OperandNode& operand();
// the accumulated value with this link's operand folded in (it throws for an operator of
// another kind before it evaluates the operand), and the operand's node.
#pragma once

#include <memory>
#include <utility>

#include "ecta/expression/AbsentFacts.h"
#include "ecta/lexer/Token.h"
#include "ecta/values/Variant.h"

template <typename Link>
class ChainLink {
public:
    ChainLink(const ChainLink&) = delete;
    ChainLink& operator=(const ChainLink&) = delete;

protected:
    // Takes ownership of next (may be null).
    ChainLink(Token op, Link* next) : op(std::move(op)), next(next) { }

    // Every later link is cut from its successor before it is freed, so no destructor
    // reaches further than its own link.
    virtual ~ChainLink()
    {
        std::unique_ptr<Link> rest = std::move(next);
        while (rest != nullptr) {
            rest = std::move(rest->ChainLink::next);
        }
    }

public:
    // The facts of the value before this link with this link and every one after it
    // applied (see combineAbsent).
    AbsentFacts foldAbsent(AbsentFacts accumulated, AbsentContext& context)
    {
        for (Link* link = static_cast<Link*>(this); link != nullptr; link = link->ChainLink::next.get())
            accumulated = combineAbsent(accumulated, link->op.getType(), link->operand().atAbsentStates(context));
        return accumulated;
    }

protected:
    // Applies this link and every one after it, in order, to the accumulated value.
    Variant fold(Variant accumulated)
    {
        for (Link* link = static_cast<Link*>(this); link != nullptr; link = link->ChainLink::next.get()) {
            accumulated = link->apply(std::move(accumulated));
        }
        return accumulated;
    }

    Token op;
    std::unique_ptr<Link> next;
};
