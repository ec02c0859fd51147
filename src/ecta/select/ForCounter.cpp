// ForCounter: reset, increment and overflow test of one loop counter.
#include "ecta/select/ForCounter.h"

#include <climits>

#include "ecta/values/Exceptions.h"

ForCounter::ForCounter(std::string name, SymbolTable* symbolTable, AtomEBase* start, AtomEBase* stop)
    : name(std::move(name)), symbolTable(symbolTable), start(start), stop(stop)
{
    if (!symbolTable || !start || !stop)
        throw ForCounterException("Unexpected NULL value");
}

ForCounter::~ForCounter()
{
    if (stop != start)
        delete stop;
    delete start;
}

void ForCounter::reset()
{
    const Variant first = start->evaluate();
    if (first.getType() != VT_INT)
        throw ForCounterException("Type mismatch (start)");
    passedLast = false;
    if (!slot)
        slot = symbolTable->valueSlot(name);
    if (slot) {
        *slot = first;
    } else {
        symbolTable->addSymbol(name, first);
        slot = symbolTable->valueSlot(name);
    }
}

Variant& ForCounter::stored()
{
    if (!slot)
        slot = symbolTable->valueSlot(name);
    if (!slot)
        symbolTable->getValue(name);  // throws "Symbol '<name>' not defined"
    return *slot;
}

int ForCounter::value()
{
    const Variant current = stored();
    if (current.getType() != VT_INT)
        throw ForCounterException("Type mismatch (value)");
    return current.getInt();
}

void ForCounter::increment()
{
    const int current = value();
    // Past the largest int the value wraps, as int arithmetic does, but the counter
    // counts as overflowed from then on, so that a stop of INT_MAX still ends the loop.
    if (current == INT_MAX)
        passedLast = true;
    const int next = current == INT_MAX ? INT_MIN : current + 1;
    stored() = Variant(next);
}

void ForCounter::assign(int value)
{
    passedLast = false;
    stored() = Variant(value);
}

bool ForCounter::isOverflowed()
{
    const Variant last = stop->evaluate();
    if (last.getType() != VT_INT)
        throw ForCounterException("Type mismatch (stop)");
    return passedLast || value() > last.getInt();
}
