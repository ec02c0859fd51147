// The operator chains (AtomE2, AtomT2, CAtomE2, CAtomT2) share one implementation of the
// links: ownership, freeing and the fold. The query tests already evaluate and free long
// chains of every kind on a small stack; this table pins what a fault in the shared part
// would change without showing there: each chain kind frees every operand exactly once
// (on a small stack), evaluates every operand once, and a link with an operator of another
// kind throws its chain's exception class and text before its operand is evaluated.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

#include "ecta/expression/AtomE.h"
#include "ecta/expression/CAtomE.h"
#include "ecta/values/Exceptions.h"
#include "support/SmallStack.h"

namespace {

// What the operands of one chain saw.
struct Tally {
    int evaluated = 0;
    int freed = 0;
};

// A factor (Base: an arithmetic AtomF or a condition CAtomF) that counts its evaluations
// and its destruction.
template <typename Base>
class Counted : public Base {
public:
    Counted(int value, Tally* tally) : value(value), tally(tally) { }
    ~Counted() override { ++tally->freed; }
    Variant evaluate() override
    {
        ++tally->evaluated;
        return Variant(value);
    }

private:
    int value;
    Tally* tally;
};
using CountedFactor = Counted<AtomF>;
using CountedTest = Counted<CAtomF>;

// A chain of `links` links after a first operand, every operand counted; `badAt` (from 1)
// names the link that gets an operator of another kind (0: none). Returns the head.
using ChainBuilder = std::function<std::unique_ptr<AtomEBase>(int links, int badAt, Tally* tally)>;

template <typename Link, typename Operand>
Link* chainOf(int links, int badAt, const Token& op, const Token& bad, const std::function<Operand*()>& operand)
{
    Link* chain = nullptr;
    for (int i = links; i >= 1; --i) {
        chain = new Link(i == badAt ? bad : op, operand(), chain);
    }
    return chain;
}

const Token kWrong("<>", TT_NOT_EQ, 7, 8);

struct ChainKind {
    const char* label;
    ChainBuilder build;
    int (*value)(int links);      // of the chain the builder makes
    const std::type_info& error;  // thrown for a wrong operator
};

const ChainKind kKinds[] = {
    {"additive (AtomE2)",
     [](int links, int badAt, Tally* tally) {
         auto term = [tally] { return new AtomT(new CountedFactor(1, tally), nullptr); };
         return std::make_unique<AtomE>(Token("+", TT_PLUS), term(),
                                        chainOf<AtomE2, AtomT>(links, badAt, Token("+", TT_PLUS), kWrong, term));
     },
     [](int links) { return links + 1; }, typeid(DerivationTreeException)},
    {"multiplicative (AtomT2)",
     [](int links, int badAt, Tally* tally) {
         auto factor = [tally]() -> AtomF* { return new CountedFactor(1, tally); };
         return std::make_unique<AtomE>(
             Token("+", TT_PLUS),
             new AtomT(factor(), chainOf<AtomT2, AtomF>(links, badAt, Token("*", TT_MULTIPLY), kWrong, factor)),
             nullptr);
     },
     [](int) { return 1; }, typeid(DerivationTreeException)},
    {"or (CAtomE2)",
     [](int links, int badAt, Tally* tally) {
         auto term = [tally] { return new CAtomT(new CountedTest(0, tally), nullptr); };
         return std::make_unique<CAtomE>(term(),
                                         chainOf<CAtomE2, CAtomT>(links, badAt, Token("or", TT_OR), kWrong, term));
     },
     [](int) { return 0; }, typeid(ECTADerivationTreeException)},
    {"and (CAtomT2)",
     [](int links, int badAt, Tally* tally) {
         auto factor = [tally]() -> CAtomF* { return new CountedTest(1, tally); };
         return std::make_unique<CAtomE>(
             new CAtomT(factor(), chainOf<CAtomT2, CAtomF>(links, badAt, Token("and", TT_AND), kWrong, factor)),
             nullptr);
     },
     [](int) { return 1; }, typeid(ECTADerivationTreeException)},
};

TEST(OperatorChains, EveryOperandEvaluatedOnceAndFreedOnceOnASmallStack)
{
    constexpr int kLinks = 100000;
    for (const ChainKind& kind : kKinds) {
        SCOPED_TRACE(kind.label);
        Tally tally;
        ASSERT_TRUE(testsupport::runWithStack(256 * 1024, [&] {
            std::unique_ptr<AtomEBase> head = kind.build(kLinks, 0, &tally);
            const Variant value = head->evaluate();
            EXPECT_EQ(value.getType(), VT_INT);
            EXPECT_EQ(value.getInt(), kind.value(kLinks));
        }));
        EXPECT_EQ(tally.evaluated, kLinks + 1);
        EXPECT_EQ(tally.freed, kLinks + 1);
    }
}

TEST(OperatorChains, AWrongOperatorThrowsItsChainsErrorBeforeItsOperand)
{
    for (const ChainKind& kind : kKinds) {
        SCOPED_TRACE(kind.label);
        Tally tally;
        std::unique_ptr<AtomEBase> head = kind.build(3, 2, &tally);
        try {
            head->evaluate();
            ADD_FAILURE() << "no exception";
        } catch (const ExceptionBase& e) {
            EXPECT_TRUE(typeid(e) == kind.error) << typeid(e).name();
            EXPECT_EQ(e.toString(), "Unexpected operator \"<>\"_not_eq, pos 7");
        }
        EXPECT_EQ(tally.evaluated, 2);  // the first operand and the first link's
        head.reset();
        EXPECT_EQ(tally.freed, 4);
    }
}

}  // namespace
