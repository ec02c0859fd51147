// CAtomFTest: a comparison of two expressions ("=", "<", ">", "<=", ">=", "<>"), which
// yields the integer 1 or 0.
#pragma once

#include "ecta/expression/AtomE.h"
#include "ecta/expression/CAtomF.h"
#include "ecta/lexer/Token.h"

class CAtomFTest : public CAtomF {
public:
    // Takes ownership of both operands; throws ECTADerivationTreeException
    // "Invalid NULL test parameter" (taking neither) when one is null.
    CAtomFTest(Token op, AtomE* left, AtomE* right);
    ~CAtomFTest() override;

    // Evaluates both sides, then compares them with Variant's operators. Throws
    // "Unexpected comparison operator " + op for a token that is no comparison.
    Variant evaluate() override;
    AbsentFacts atAbsentStates(AbsentContext& context) override;

private:
    Token op;
    AtomE* left;
    AtomE* right;
};
