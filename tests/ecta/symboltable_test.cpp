// SymbolTable: the predefined constants, the three operations and their exact failure
// messages, and that a failed operation changes nothing.
#include <gtest/gtest.h>

#include <string>

#include "ecta/expression/SymbolTable.h"
#include "ecta/values/Exceptions.h"

namespace {

// Runs action on table and returns the text of the SymbolTableException it throws. It returns "(no
// exception)" when nothing is thrown, so a missing throw shows up as a readable mismatch. Other
// exception types are not caught here. The lambdas passed in capture nothing, so they convert to
// this function pointer.
std::string messageOf(void (*action)(SymbolTable&), SymbolTable& table)
{
    try {
        action(table);
    } catch (const SymbolTableException& e) {
        return e.toString();
    }
    return "(no exception)";
}

TEST(SymbolTableTest, PredefinedConstants)
{
    SymbolTable table;
    // A freshly constructed table already holds pi and e as doubles.
    Variant pi = table.getValue("pi");
    Variant e = table.getValue("e");
    EXPECT_EQ(VT_DOUBLE, pi.getType());
    // Exact equality, so the stored constants must be exactly these double literals.
    EXPECT_EQ(3.141592653589793, pi.getDouble());
    EXPECT_EQ(VT_DOUBLE, e.getType());
    EXPECT_EQ(2.718281828459045, e.getDouble());
}

TEST(SymbolTableTest, AddGetSet)
{
    SymbolTable table;
    table.addSymbol("size", Variant(200));
    EXPECT_EQ(VT_INT, table.getValue("size").getType());
    EXPECT_EQ(200, table.getValue("size").getInt());
    // setValue may change the type of a symbol, here from int to double.
    table.setValue("size", Variant(0.5));
    EXPECT_EQ(VT_DOUBLE, table.getValue("size").getType());
    EXPECT_EQ(0.5, table.getValue("size").getDouble());
    // A loop counter named like a constant overwrites it.
    table.setValue("pi", Variant(3));
    EXPECT_EQ(3, table.getValue("pi").getInt());
}

TEST(SymbolTableTest, FailuresAndTheirMessages)
{
    SymbolTable table;
    table.addSymbol("size", Variant(200));
    // The failed add must throw before storing anything, as the next check confirms that 200
    // survives.
    EXPECT_EQ("Symbol 'size' already defined",
              messageOf([](SymbolTable& t) { t.addSymbol("size", Variant(1)); }, table));
    EXPECT_EQ(200, table.getValue("size").getInt()) << "failed add keeps the old value";
    // Predefined constants count as already defined for addSymbol, even though setValue may
    // overwrite them.
    EXPECT_EQ("Symbol 'pi' already defined", messageOf([](SymbolTable& t) { t.addSymbol("pi", Variant(1)); }, table));
    // Lookup is case-sensitive: "Size" is not found although "size" exists.
    EXPECT_EQ("Symbol 'Size' not defined", messageOf([](SymbolTable& t) { t.getValue("Size"); }, table));
    EXPECT_EQ("Symbol 'i' not defined", messageOf([](SymbolTable& t) { t.setValue("i", Variant(0)); }, table));
    EXPECT_EQ("Symbol 'i' not defined", messageOf([](SymbolTable& t) { t.getValue("i"); }, table))
        << "failed setValue adds nothing";
    // Once i has been added, setValue succeeds and changes its type.
    table.addSymbol("i", Variant(0));
    table.setValue("i", Variant(0.5));
    EXPECT_EQ(VT_DOUBLE, table.getValue("i").getType());
}

}  // namespace
