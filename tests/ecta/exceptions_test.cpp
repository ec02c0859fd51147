// The exception family: toString() with and without a source, the class tree as a
// handler sees it, and the class names that the user is shown.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "ecta/values/Exceptions.h"

namespace {

// With a source, toString() appends a newline and " (Source file: F line: N)" to the message, and
// the getters return the three parts unchanged.
TEST(ExceptionsTest, ToStringWithSource)
{
    ParserException e("Unexpected NULL token", "ecta/Parser", 32);
    EXPECT_EQ("Unexpected NULL token\n (Source file: ecta/Parser line: 32)", e.toString());
    EXPECT_EQ("Unexpected NULL token", e.getMessage());
    EXPECT_EQ("ecta/Parser", e.getSourceFile());
    EXPECT_EQ(32, e.getLine());
    EXPECT_TRUE(e.hasSourceInfo());
    // The line is printed as given, so -7 keeps its sign.
    EXPECT_EQ("Null parseCE result\n (Source file: ecta/InterpretParser line: -7)",
              InterpretParserException("Null parseCE result", "ecta/InterpretParser", -7).toString());
    EXPECT_EQ("\n (Source file:  line: 0)", ExceptionBase("", "", 0).toString());
}

// Without a source file, toString() is the message alone; a default-constructed exception has an
// empty message and reports no source info.
TEST(ExceptionsTest, ToStringWithoutSource)
{
    EXPECT_EQ("Symbol 'x' not defined", SymbolTableException("Symbol 'x' not defined").toString());
    EXPECT_EQ("", ExceptionBase().toString());
    EXPECT_FALSE(ExceptionBase().hasSourceInfo());
    EXPECT_FALSE(ECTAParserException("Unexpected end of select.").hasSourceInfo());
}

// Throws a copy of thrown as its static type Thrown and returns true only when a Caught handler
// receives it with Thrown as its runtime class and the same text; a throw that escapes that
// handler lands in catch (...) and gives false.
template <typename Thrown, typename Caught>
bool caughtAs(const Thrown& thrown)
{
    try {
        throw thrown;
    } catch (const Caught& caught) {
        // typeid on a reference to a polymorphic class gives the runtime class, so this checks
        // which class arrived, not only that some handler matched.
        return typeid(caught) == typeid(Thrown) && caught.toString() == thrown.toString();
    } catch (...) {
        return false;
    }
}

// ECTAParserException sits under ParserException, ECTADerivationTreeException under
// DerivationTreeException, and every class under ExceptionBase.
TEST(ExceptionsTest, HandlersCatchDerivedClasses)
{
    EXPECT_TRUE((caughtAs<ECTAParserException, ParserException>(ECTAParserException("m", "ecta/ECTAParser", 5))));
    EXPECT_TRUE((caughtAs<ECTADerivationTreeException, DerivationTreeException>(ECTADerivationTreeException("m"))));
    EXPECT_TRUE((caughtAs<ParserException, ExceptionBase>(ParserException("m"))));
    EXPECT_TRUE((caughtAs<ECTAParserException, ExceptionBase>(ECTAParserException("m"))));
    EXPECT_TRUE((caughtAs<DerivationTreeException, ExceptionBase>(DerivationTreeException("m"))));
    EXPECT_TRUE((caughtAs<ECTADerivationTreeException, ExceptionBase>(ECTADerivationTreeException("m"))));
    EXPECT_TRUE((caughtAs<InterpretParserException, ExceptionBase>(InterpretParserException("m", "f", 1))));
    EXPECT_TRUE((caughtAs<SymbolTableException, ExceptionBase>(SymbolTableException("m"))));
    EXPECT_TRUE((caughtAs<ForCounterException, ExceptionBase>(ForCounterException("m"))));
    EXPECT_TRUE((caughtAs<GroupingSlotsException, ExceptionBase>(GroupingSlotsException("m"))));
    EXPECT_TRUE((caughtAs<ModelException, ExceptionBase>(ModelException("m"))));
    EXPECT_TRUE((caughtAs<ModelReaderException, ExceptionBase>(ModelReaderException("m"))));
    // A DerivationTreeException must not be caught by a ParserException handler, so the two
    // branches stay separate for handlers.
    EXPECT_FALSE((caughtAs<DerivationTreeException, ParserException>(DerivationTreeException("m"))));
}

// The window shows the runtime class name; through a base reference it is the thrown class.
template <typename E>
std::string nameThroughBase(const E& thrown)
{
    const ExceptionBase& base = thrown;
    return typeid(base).name();
}

// The expected strings are in the Itanium C++ ABI form that GCC and Clang give: the name's length,
// then the name, as 15 for the 15 letters of ParserException.
TEST(ExceptionsTest, ClassNamesSeenThroughTheBase)
{
    EXPECT_EQ("15ParserException", nameThroughBase(ParserException("m")));
    EXPECT_EQ("19ECTAParserException", nameThroughBase(ECTAParserException("m")));
    EXPECT_EQ("23DerivationTreeException", nameThroughBase(DerivationTreeException("m")));
    EXPECT_EQ("27ECTADerivationTreeException", nameThroughBase(ECTADerivationTreeException("m")));
    EXPECT_EQ("24InterpretParserException", nameThroughBase(InterpretParserException("m", "f", 1)));
    EXPECT_EQ("20SymbolTableException", nameThroughBase(SymbolTableException("m")));
    EXPECT_EQ("19ForCounterException", nameThroughBase(ForCounterException("m")));
    EXPECT_EQ("22GroupingSlotsException", nameThroughBase(GroupingSlotsException("m")));
    EXPECT_EQ("14ModelException", nameThroughBase(ModelException("m")));
    EXPECT_EQ("20ModelReaderException", nameThroughBase(ModelReaderException("m")));
    EXPECT_EQ("13ExceptionBase", nameThroughBase(ExceptionBase("m")));
}

}  // namespace
