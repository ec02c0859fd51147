// CAtomFTest: comparison of two expressions as a condition factor.
#include "ecta/expression/CAtomFTest.h"

#include "ecta/values/Exceptions.h"

CAtomFTest::CAtomFTest(Token op, AtomE* left, AtomE* right) : op(std::move(op)), left(left), right(right)
{
    // A throwing constructor runs no destructor, so when a non-null operand comes with a null one,
    // the caller still has to free it.
    if (!left || !right)
        throw ECTADerivationTreeException("Invalid NULL test parameter");
}

CAtomFTest::~CAtomFTest()
{
    delete left;
    delete right;
}

Variant CAtomFTest::evaluate()
{
    // Both sides are evaluated, left first, before the operator is checked, so their exceptions
    // come before an operator error.
    const Variant a = left->evaluate();
    const Variant b = right->evaluate();
    switch (op.getType()) {
    case TT_EQUAL:
        return Variant(a == b);
    case TT_LESS:
        return Variant(a < b);
    case TT_GREATER:
        return Variant(a > b);
    case TT_LESS_EQ:
        return Variant(a <= b);
    case TT_GREATER_EQ:
        return Variant(a >= b);
    case TT_NOT_EQ:
        return Variant(a != b);
    default:
        throw spanning(ECTADerivationTreeException("Unexpected comparison operator " + op.toString()), &op);
    }
}

AbsentFacts CAtomFTest::atAbsentStates(AbsentContext& context)
{
    const AbsentFacts facts =
        compareAbsent(left->atAbsentStates(context), op.getType(), right->atAbsentStates(context));
    // When neither side varies, the comparison is a constant taken from evaluate(). The lambda
    // holds this node, so the node must stay alive while the lambda is called.
    if (!facts.varies)
        return AbsentFacts::constant([this] { return evaluate(); });
    return facts;
}
