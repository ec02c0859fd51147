// ECTAParserTest: the built-in suite of 26 select statements run through the select
// parser and evaluator and compared, as doubles and exactly, with rows written here.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "ecta/values/Variant.h"
#include "model/Model.h"
#include "selfcheck/TestBase.h"

class ECTAParserTest : public TestBase {
public:
    explicit ECTAParserTest(std::ostream& out = std::cout) : TestBase(out) { }

    // One case, one verdict: parses and evaluates query (over model, which may be null)
    // and compares the rows with expected.
    void test(const std::string& query, const std::list<std::vector<Variant>>* expected, Model* model);

protected:
    void run() override;
};
