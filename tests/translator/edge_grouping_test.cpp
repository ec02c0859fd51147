// The grouping of a record's edges by source state (index_edges) that the mtx writer reads
// row by row: for a table of models whose transitions are met out of state order, every
// state's row as EdgeRows gives it must be that state's transitions in declaration order,
// as a stable sort of the edges in the order the translation met them gives them. The
// models reach each way the grouping takes: one bucket of states and many, slots that are
// state indexes and slots of a hash, a bucket too long to copy aside (a state with a great
// many edges among others), and a row that goes on in the next chunk of the pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "run/Run.h"
#include "translator/record.h"
#include "translator/translator_internal.h"

namespace {

struct Edge {
    int32_t source;  // state index
    int32_t target;  // state index
    double rate;
    bool operator==(const Edge& o) const { return source == o.source && target == o.target && rate == o.rate; }
};

std::ostream& operator<<(std::ostream& os, const Edge& e)
{
    return os << "[" << e.source << "] -> " << e.rate << " [" << e.target << "]";
}

struct GroupingCase {
    const char* name;
    std::string source;
    bool byIndex;  // whether the record's slots are state indexes
};

void PrintTo(const GroupingCase& c, std::ostream* os)
{
    *os << c.name;
}

const GroupingCase kCases[] = {
    {"one bucket, met backwards and interleaved",
     "module m[50];\nfor (i; 0; 48) { [48-i] -> i+1 [49-i]; [49-i] -> i+100 [48-i]; [48-i] -> i+200 [48-i]; }\n", true},
    {"many buckets, met with the last coordinate fastest",
     "module m[300,300];\nfor (i; 0; 299) { for (j; 0; 298) { [i,j] -> 1 [i,j+1]; } }\n"
     "for (j; 0; 298) { for (i; 0; 299) { [i,j+1] -> 2 [i,j]; [i,j+1] -> 3 [i,j]; } }\n"
     "for (i; 0; 298) { for (j; 0; 299) { [i,j] -> j+1 [i+1,j]; } }\n",
     true},
    {"slots of a hash",
     "module m[100000,1000];\nfor (i; 0; 1999) { [(i*7919) % 100000, i % 1000] -> i+1 [(i*104729) % 100000, 0]; }\n"
     "for (i; 0; 1999) { [(i*104729) % 100000, 0] -> 2 [(i*7919) % 100000, i % 1000]; }\n",
     false},
    {"a state with a great many edges among others, its row across a chunk of the pool",
     "module m[100];\nfor (i; 1; 600000) { [0] -> i [1]; [1] -> i [2]; }\n[2] -> 5 [0];\n"
     "for (i; 3; 99) { [i] = 1; }\n",
     true},
};

class EdgeGrouping : public ::testing::TestWithParam<GroupingCase> { };

TEST_P(EdgeGrouping, RowsAreEachStatesEdgesInDeclarationOrder)
{
    const GroupingCase& c = GetParam();
    translator::MGD mgd;
    ::Run run;
    ASSERT_EQ(translator::translate(c.source, &mgd, run), 0) << run.errors().get();
    ASSERT_EQ(mgd.table.byIndex(), c.byIndex);
    std::vector<Edge> expected;
    for (int32_t e = 0; e < mgd.edges.size(); ++e) {
        const translator::EDGE& edge = mgd.edges.at(e);
        expected.push_back(Edge{mgd.table.state(edge.source), mgd.table.state(edge.target), edge.rate});
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Edge& a, const Edge& b) { return a.source < b.source; });

    ASSERT_EQ(translator::index_edges(&mgd, run), 0);
    std::vector<Edge> rows;
    translator::EdgeRows edges(&mgd);
    for (int32_t k = 0; k < mgd.slots(); ++k) {
        const int32_t slot = mgd.slotAt(k);
        const int32_t count = mgd.lists[size_t(slot)].count;
        if (count == 0)
            continue;
        const translator::EDGE* row = edges.row(k);
        for (int32_t e = 0; e < count; ++e) {
            ASSERT_EQ(row[e].source, slot) << "row of state " << mgd.table.state(slot);
            rows.push_back(Edge{mgd.table.state(slot), mgd.table.state(row[e].target), row[e].rate});
        }
    }
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i)
        ASSERT_EQ(rows[i], expected[i]) << "edge " << i;
    translator::free_mgd(&mgd);
}

INSTANTIATE_TEST_SUITE_P(Models, EdgeGrouping, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GroupingCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

}  // namespace
