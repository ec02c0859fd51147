// AtomFIdentifier: a name looked up in the symbol table at every evaluation.
#include "ecta/expression/AtomFIdentifier.h"

AtomFIdentifier::AtomFIdentifier(Token token, SymbolTable* symbolTable)
    : token(std::move(token)), symbolTable(symbolTable)
{
}

Variant AtomFIdentifier::evaluate()
{
    // The slot is looked up only while none is cached; once the table gives one, later evaluations
    // read it directly.
    if (!slot)
        slot = symbolTable->valueSlot(token.getValue());
    // A name with no slot falls through to getValue, which throws for an undefined name.
    return slot ? *slot : symbolTable->getValue(token.getValue());
}

AbsentFacts AtomFIdentifier::atAbsentStates(AbsentContext& context)
{
    const double bound = context.counterBound(token.getValue());
    // A counter's value differs by combination, so it gets counter facts; any other name is
    // evaluated once as a constant.
    if (bound >= 0)
        return AbsentFacts::counter(bound);
    return AbsentFacts::constant([this] { return evaluate(); });
}

std::string AtomFIdentifier::bareIdentifier() const
{
    return token.getValue();
}
