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
        {"zeros between", {0, 0, 5, 0, 7, 0}},
    };
    // Runs that end just before, at and after the polled lines, and one of several pieces.
    std::vector<int32_t> crossing(size_t(3 * poll + 5), 0);
    crossing[size_t(poll - 1)] = 3;
    crossing[size_t(poll + 1)] = 4;
    crossing[size_t(2 * poll)] = 9;
    cases.push_back({"runs across polled lines", crossing});
    cases.push_back({"all zeros", std::vector<int32_t>(size_t(2 * poll + 17), 0)});

    testsupport::ScratchDir scratch("state-file");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch.file("m.map");
        const int32_t dims[1] = {int32_t(c.values.size())};
        ::Run run;
        EXPECT_EQ(FileStatus::Ok,
                  write_state_file(path.c_str(), "m", dims, 1, c.values.data(), int32_t(c.values.size()), "map", run));
        EXPECT_EQ(expected(c.values), testsupport::readFile(path));
    }
}

TEST(StateFile, ACancelInALongRunRemovesTheFile)
{
    testsupport::ScratchDir scratch("state-file");
    const std::string path = scratch.file("m.val");
    const std::vector<int32_t> values(size_t(4 * OutFile::kPollLines), 0);
    const int32_t dims[1] = {int32_t(values.size())};
    std::atomic<bool> cancel{true};
    ::Run run(ProgressCallback(), &cancel);
    EXPECT_EQ(FileStatus::Cancelled,
              write_state_file(path.c_str(), "m", dims, 1, values.data(), int32_t(values.size()), "val", run));
    EXPECT_FALSE(testsupport::fileExists(path));
}

}  // namespace
