// ForCounter: one loop counter of a for clause. Its current value lives in the symbol
// table under its name, so every expression reads it as an ordinary identifier; bounds
// are inclusive and the stop is evaluated anew at every test.
#pragma once

#include <string>

#include "ecta/expression/AtomEBase.h"
#include "ecta/expression/SymbolTable.h"

class ForCounter {
public:
    // Takes ownership of start and stop, which may be one node (a counter without "to").
    // The table is lent. Throws ForCounterException "Unexpected NULL value" (taking
    // nothing) when one of them is null.
    ForCounter(std::string name, SymbolTable* symbolTable, AtomEBase* start, AtomEBase* stop);
    virtual ~ForCounter();
    ForCounter(const ForCounter&) = delete;
    ForCounter& operator=(const ForCounter&) = delete;

    // Stores the start value (adding the symbol when the table lacks it).
    // Throws "Type mismatch (start)" when the start is not an int.
    void reset();
    // Throws "Type mismatch (value)" when the stored value is not an int.
    int value();
    // Adds 1. Throws "Type mismatch (value)". A step limit is the caller's: the select
    // takes each step from its query's control first.
    void increment();
    // Whether the value is past the stop. Throws "Type mismatch (stop)".
    bool isOverflowed();

    const std::string& getName() const { return name; }
    AtomEBase& startExpression() { return *start; }
    AtomEBase& stopExpression() { return *stop; }
    // Stores this value, as an increment or a reset would have (the symbol must exist).
    void assign(int value);

private:
    std::string name;
    SymbolTable* symbolTable;
    AtomEBase* start;
    AtomEBase* stop;
    bool passedLast = false;  // incremented past INT_MAX since the last reset
    Variant* slot = nullptr;  // where the table keeps the value, once it is defined
    // The counter's place in the table; throws SymbolTableException "not defined".
    Variant& stored();
};
