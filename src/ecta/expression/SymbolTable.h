// SymbolTable: the named values of one query run ("pi", "e", defined names and loop
// counters), in insertion order, looked up linearly by exact name.
#pragma once

#include <list>
#include <string>

#include "ecta/values/Variant.h"

class SymbolTable {
public:
    struct Pair {
        Pair(std::string name, Variant value) : name(std::move(name)), value(value) { }
        std::string name;
        Variant value;
    };

    // A table holding "pi" and "e".
    SymbolTable();
    virtual ~SymbolTable() = default;

    // Throws SymbolTableException "Symbol '<name>' already defined".
    void addSymbol(std::string name, Variant value);
    // Throws SymbolTableException "Symbol '<name>' not defined".
    void setValue(std::string name, Variant value);
    // Throws SymbolTableException "Symbol '<name>' not defined".
    Variant getValue(std::string name);
    // Where the value of the name is stored, or null when it is not defined. Symbols are
    // never removed, so the place stays valid as long as the table: a node that reads a
    // name at every evaluation keeps it instead of searching again.
    Variant* valueSlot(const std::string& name);

private:
    Pair* find(const std::string& name);

    std::list<Pair> symbols;
};
