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
    try {
        symbolTable->setValue(name, first);
    } catch (const SymbolTableException&) {
        symbolTable->addSymbol(name, first);
    }
}

int ForCounter::value()
{
    const Variant current = symbolTable->getValue(name);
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
    symbolTable->setValue(name, Variant(next));
}

void ForCounter::assign(int value)
{
    passedLast = false;
    symbolTable->setValue(name, Variant(value));
}

bool ForCounter::isOverflowed()
{
    const Variant last = stop->evaluate();
    if (last.getType() != VT_INT)
        throw ForCounterException("Type mismatch (stop)");
    return passedLast || value() > last.getInt();
}
