// The chain a translation hands over names its rows by state from memory: for every state
// of the box, the row the chain gives a start state is the row the map file written beside
// it gives (none where the map has none). The models cover the ways the rows are kept:
// a sparse box whose states are met out of index order (slots are not states), a dense
// box (slots are states), absorbing states numbered after the others, and rows in state
// order kept as a bit per state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/BuiltChain.h"
#include "model/ModelReader.h"
#include "run/Diagnostics.h"
#include "support/Files.h"
#include "support/ScratchCwd.h"

namespace {

using BuiltChainTest = testsupport::ScratchCwdTest;

TEST_F(BuiltChainTest, EveryStateHasTheRowOfTheMapFile)
{
    struct Case {
        const char* name;
        const char* text;
        bool absorbingRows;
    };
    // Met in the order 39,39,39 / 0,0,1 / 20,5,3; 7,7,7 absorbs; 10,0,0 is left at once.
    const char* const sparse = "module sparse [40, 40, 40];\n"
                               "[39,39,39] -> 1 [0,0,1];\n[0,0,1] -> 2 [20,5,3];\n[20,5,3] -> 1 [39,39,39];\n"
                               "[20,5,3] -> 0.5 [7,7,7];\n[10,0,0] -> 1 [39,39,39];\n";
    const char* const recurrent = "module recurrent [40, 40, 40];\n"
                                  "[39,39,39] -> 1 [0,0,1];\n[0,0,1] -> 2 [20,5,3];\n[20,5,3] -> 1 [39,39,39];\n";
    const char* const ruin = "module ruin [6];\nfor (i; 1; 4){\n    [i]->0.75 [i+1];\n    [i]->1.25 [i-1];\n}\n";
    // States 3 and 4 have no transitions and none lead to them.
    const char* const cycle = "module cycle [5];\n[2] -> 1 [0];\n[0] -> 1 [1];\n[1] -> 1 [2];\n";
    const Case cases[] = {
        {"sparse", sparse, true},
        {"recurrent", recurrent, false},
        {"ruin", ruin, true},
        {"cycle", cycle, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string model = std::string(c.name) + ".mdl";
        testsupport::writeFile(path(model), c.text);
        chainwell::SolveRequest request;
        request.echoSolverErrors = false;
        request.absorbingRows = c.absorbingRows;
        chainwell::BuiltChain chain;
        const chainwell::SolveOutcome outcome = chainwell::translateModel(model, request, chain);
        ASSERT_TRUE(outcome.ok()) << outcome.errorText();

        std::vector<int> dims;
        std::vector<ModelReader::MapItem> items;
        ModelReader().readMap(std::string(c.name) + ".map", dims, items);
        ASSERT_EQ(chain.dims, dims);
        ASSERT_EQ(chain.matrix->order, int32_t(items.size()));
        int64_t box = 1;
        for (const int d : dims)
            box *= d;
        std::vector<int32_t> mapRow(static_cast<size_t>(box), 0);
        for (const ModelReader::MapItem& item : items)
            mapRow[size_t(item.index)] = item.row + 1;

        for (int64_t index = 0; index < box; ++index) {
            const std::vector<int> from = state_coordinates(index, dims);
            int32_t row = 0;
            const std::string problem = chain.startRow(from, row);
            if (mapRow[size_t(index)] == 0) {
                EXPECT_NE(problem.find("has no transitions: it is not in the chain"), std::string::npos)
                    << "state " << index << ": " << problem;
            } else {
                EXPECT_EQ(problem, "") << "state " << index;
                EXPECT_EQ(row, mapRow[size_t(index)]) << "state " << index;
            }
        }
    }
}

}  // namespace
