// The map and val writer: every line is the "%d" text of its value, whatever mixture of
// long runs of zeros (the absent states of a sparse box, written in bulk) and other values
// the states hold, runs crossing the lines where the writer polls its run included; and a
// cancel seen at such a line removes the half-written file.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "files/state_file.h"
#include "run/Run.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

// The states of `values` whose line is not 0, as the writer takes them.
StateValues sparse(const std::vector<int32_t>& values)
{
    StateValues states;
    for (size_t s = 0; s < values.size(); ++s)
        if (values[s] != 0)
            states.push_back(StateValue{int32_t(s), values[s]});
    return states;
}

FileStatus write(const std::string& path, const std::vector<int32_t>& values, const char* what, ::Run& run)
{
    const int32_t dims[1] = {int32_t(values.size())};
    const StateValues states = sparse(values);
    return write_state_file(path.c_str(), "m", dims, 1, states.data(), states.size(), int32_t(values.size()), what,
                            run);
}

std::string expected(const std::vector<int32_t>& values)
{
    std::string text = "module m[" + std::to_string(values.size()) + "];\n";
    for (int32_t v : values)
        text += std::to_string(v) + "\n";
    return text;
}

TEST(StateFile, RunsOfZerosAndOtherValuesAreWrittenLineByLine)
{
    const int32_t poll = OutFile::kPollLines;
    struct Case {
        const char* name;
        std::vector<int32_t> values;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"one zero", {0}},
        {"no zeros", {1, -2, 2147483647, -2147483647 - 1}},
        {"every number of digits",
         {9, 10, 99, 100, 999, 1000, 99999, 100000, 9999999, 10000000, 999999999, 1000000000, -9, -10, -99, -100}},
        {"zeros between", {0, 0, 5, 0, 7, 0}},
    };
    // Runs that end just before, at and after the polled lines, and one of several pieces.
    std::vector<int32_t> crossing(size_t(3 * poll + 5), 0);
    crossing[size_t(poll - 1)] = 3;
    crossing[size_t(poll + 1)] = 4;
    crossing[size_t(2 * poll)] = 9;
    cases.push_back({"runs across polled lines", crossing});
    cases.push_back({"all zeros", std::vector<int32_t>(size_t(2 * poll + 17), 0)});
    // A run longer than one block of zero lines (2^20), ending in a value.
    std::vector<int32_t> long_run(size_t((1 << 21) + 3), 0);
    long_run.back() = 1;
    cases.push_back({"run of several blocks", long_run});

    testsupport::ScratchDir scratch("state-file");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch.file("m.map");
        ::Run run;
        EXPECT_EQ(FileStatus::Ok, write(path, c.values, "map", run));
        EXPECT_EQ(expected(c.values), testsupport::readFile(path));
    }
}

TEST(StateFile, ACancelInALongRunRemovesTheFile)
{
    testsupport::ScratchDir scratch("state-file");
    const std::string path = scratch.file("m.val");
    const std::vector<int32_t> values(size_t(4 * OutFile::kPollLines), 0);
    std::atomic<bool> cancel{true};
    ::Run run(ProgressCallback(), &cancel);
    EXPECT_EQ(FileStatus::Cancelled, write(path, values, "val", run));
    EXPECT_FALSE(testsupport::fileExists(path));
}

}  // namespace
