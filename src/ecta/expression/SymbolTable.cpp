// SymbolTable: named values of one query run, with "pi" and "e" predefined.
#include "ecta/expression/SymbolTable.h"

#include "ecta/values/Exceptions.h"

SymbolTable::SymbolTable()
{
    // These names are predefined, so addSymbol("pi", ...) throws "already defined", while setValue
    // can overwrite them.
    symbols.emplace_back("pi", Variant(3.141592653589793));
    symbols.emplace_back("e", Variant(2.718281828459045));
}

SymbolTable::Pair* SymbolTable::find(const std::string& name)
{
    // This takes the first exact, case-sensitive match. addSymbol keeps names unique, so there is
    // at most one.
    for (Pair& pair : symbols) {
        if (pair.name == name) {
            return &pair;
        }
    }
    return nullptr;
}

void SymbolTable::addSymbol(std::string name, Variant value)
{
    if (find(name) != nullptr) {
        throw SymbolTableException("Symbol '" + name + "' already defined");
    }
    // Appending to a std::list leaves earlier elements in place, and that is what keeps valueSlot
    // pointers valid.
    symbols.emplace_back(std::move(name), value);
}

void SymbolTable::setValue(std::string name, Variant value)
{
    Pair* pair = find(name);
    if (pair == nullptr) {
        throw SymbolTableException("Symbol '" + name + "' not defined");
    }
    // The value is changed in place, so pointers from valueSlot see the new value.
    pair->value = value;
}

Variant* SymbolTable::valueSlot(const std::string& name)
{
    Pair* pair = find(name);
    return pair ? &pair->value : nullptr;
}

Variant SymbolTable::getValue(std::string name)
{
    Pair* pair = find(name);
    if (pair == nullptr) {
        throw SymbolTableException("Symbol '" + name + "' not defined");
    }
    return pair->value;
}
