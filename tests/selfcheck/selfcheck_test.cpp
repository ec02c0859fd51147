// The built-in self-check suite: its exact 28-line report with this engine, and how the
// harness reports a failed verdict and a suite that throws.
#include <gtest/gtest.h>

#include <sstream>

#include "ecta/values/Exceptions.h"
#include "selfcheck/ECTAParserTest.h"
#include "selfcheck/TestBase.h"

namespace {

TEST(ECTAParserTest, ReportsAllSucceeded)
{
    std::ostringstream out;
    ECTAParserTest suite(out);
    suite.start();
    // The header names the suite's class as typeid gives it. start runs 26 cases, prints one "#k
    // pass" line each, then "All succeeded".
    std::string expected = "Test class: 14ECTAParserTest\n";
    for (int k = 1; k <= 26; ++k)
        expected += "#" + std::to_string(k) + " pass\n";
    expected += "All succeeded\n";
    EXPECT_EQ(out.str(), expected);
    EXPECT_EQ(suite.getTestCount(), 26);
    EXPECT_EQ(suite.getFailCount(), 0);
}

TEST(ECTAParserTest, WrongExpectationGivesFailedVerdict)
{
    std::ostringstream out;
    ECTAParserTest suite(out);
    const std::list<std::vector<Variant>> oneRow{{Variant(1)}};
    // Each call to test prints one verdict, numbered in call order. Case 1 yields no rows against
    // one expected row, so it fails. Case 3 fails because 1 is compared to 1.0000001 exactly.
    suite.test("select 1 from dual where 0 = 1", &oneRow, nullptr);
    suite.test("select 1 from dual", &oneRow, nullptr);
    const std::list<std::vector<Variant>> other{{Variant(1.0000001)}};
    suite.test("select 1 from dual", &other, nullptr);
    EXPECT_EQ(out.str(), "#1 failed\n#2 pass\n#3 failed\n");
    EXPECT_EQ(suite.getFailCount(), 2);
}

class ThreeVerdicts : public TestBase {
public:
    explicit ThreeVerdicts(std::ostream& out) : TestBase(out) { }

protected:
    void run() override
    {
        // print numbers its verdicts in the order it is called.
        print(true);
        print(false);
        print(true);
    }
};

TEST(TestBase, FailureCountLine)
{
    std::ostringstream out;
    ThreeVerdicts suite(out);
    suite.start();
    // One failed verdict ends the report with "1 failed!" instead of "All succeeded". The class
    // name includes its anonymous namespace.
    EXPECT_EQ(out.str(), "Test class: N12_GLOBAL__N_113ThreeVerdictsE\n#1 pass\n#2 failed\n#3 pass\n1 failed!\n");
}

TEST(ECTAParserTest, ThrowingCaseEndsTheSuite)
{
    std::ostringstream out;
    ECTAParserTest suite(out);
    const std::list<std::vector<Variant>> none;
    // A query that throws sends the exception out of test before any verdict is printed.
    EXPECT_THROW(suite.test("select from dual", &none, nullptr), ExceptionBase);
    EXPECT_EQ(out.str(), "");
}

}  // namespace
