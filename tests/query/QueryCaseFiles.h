// The query case files (tests/query/cases/*.test): their blocks read into QueryCase
// records, and one case run under a query control. The file format is described in
// case_runner_test.cpp.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ecta/select/AtomSelect.h"
#include "ecta/select/QueryControl.h"

struct QueryCase {
    std::string file;
    std::string id;
    std::string mode;   // "select" or "script"
    std::string model;  // "", "foo" or "foo3"
    std::string text;
    bool expectError = false;
    std::string errorClass;
    std::string errorMessage;
    std::string errorSource;  // "" to skip the check
    int errorLine = -1;       // -1 to skip the check
    bool checkSpan = false;
    int errorFirst = -1;
    int errorLast = -1;
    bool checkColumns = false;
    std::string columns;
    std::vector<std::string> rows;
};

// Every case of every file, files in name order.
std::vector<QueryCase> loadAllQueryCases();

// Runs the case under the control: a script in tests/data/query, or a select over the
// in-memory model foo (or foo3). Fills the column names and returns the rows, or throws
// the query's exception.
std::unique_ptr<ResultRows> runQueryCase(const QueryCase& c, QueryControl& control, std::vector<std::string>& columns);

// The case's file and id as a test name (letters, digits and underscores).
std::string queryCaseName(const QueryCase& c);

// Keeps gtest from dumping the case's bytes: a case prints as its file and id.
void PrintTo(const QueryCase& c, std::ostream* out);
