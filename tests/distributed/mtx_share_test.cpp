// A rank's share of an mtx file, read as each rank of a job reads it: the shares of any
// number of ranks are the file's rows, each once and in order, and no share holds much
// more than its part of the file (a rank reads its byte range, and the one row whose line
// starts inside it and ends beyond).
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "distributed/mtx_share.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

using chainwell::distributed::MtxShare;
using chainwell::distributed::read_mtx_share;

class MtxShares : public testsupport::ScratchDirTest { };

// An mtx file of `rows` rows whose lengths vary from 1 to 7 transitions (row r leads to the
// rows r+1 ... r+1+(r*5)%7, wrapping around), and the transitions of each row.
std::string mtxText(int rows, std::vector<std::vector<int>>& targets)
{
    std::ostringstream text;
    text << "module shares[" << rows << "];\n";
    targets.assign(rows, {});
    for (int r = 0; r < rows; ++r) {
        const int count = 1 + (r * 5) % 7;
        text << count;
        for (int k = 0; k < count; ++k) {
            const int target = (r + 1 + k) % rows;
            targets[r].push_back(target);
            text << ' ' << target + 1 << ",1.500000";
        }
        text << '\n';
    }
    return text.str();
}

TEST_F(MtxShares, EveryRowOnceInOrderAndNoShareMuchMoreThanItsPart)
{
    for (const int rows : {1, 2, 7, 1000}) {
        std::vector<std::vector<int>> targets;
        const std::string text = mtxText(rows, targets);
        const std::string path = dir + "/shares.mtx";
        ASSERT_TRUE(testsupport::writeFile(path, text));
        const size_t rowBytes = text.size() - text.find('\n') - 1;
        const size_t longestLine = 2 + 7 * std::string(" 1000,1.500000").size();
        for (const int parts : {1, 2, 3, 5, 16}) {
            SCOPED_TRACE(std::to_string(rows) + " rows, " + std::to_string(parts) + " parts");
            std::vector<std::vector<int>> read;
            for (int part = 0; part < parts; ++part) {
                MtxShare share;
                ASSERT_EQ(read_mtx_share(path.c_str(), part, parts, share), MtxStatus::Ok);
                EXPECT_EQ(share.rows, rows);
                size_t transitions = 0;
                for (int64_t i = 0; i < share.count(); ++i) {
                    std::vector<int> row;
                    for (int64_t p = share.rowStart[i]; p < share.rowStart[i + 1]; ++p)
                        row.push_back(share.target[size_t(p)]);
                    transitions += row.size();
                    read.push_back(row);
                }
                // Its part of the rows' bytes, one line more at most: at least 10 bytes a
                // transition, so at most that many transitions.
                EXPECT_LE(transitions * 10, rowBytes / size_t(parts) + longestLine + 10);
            }
            EXPECT_EQ(read, targets);
        }
    }
}

}  // namespace
