// Where a failed query went wrong: real queries run through the core, and the bytes of
// the query text that the window selects for each (the whole token the error names, or
// nothing for an error that names no token). Needs no display.
#include <string>

#include <gtest/gtest.h>

#include "QueryErrorSpan.h"

namespace {

TEST(QueryErrorSpan, TheTokenTheErrorNamesOrNothing)
{
    struct Case {
        std::string query;
        std::string selected;  // "" when nothing is selected
    };
    const Case cases[] = {
        {"select 1 +* from dual", "*"},
        {"select 1 + from dual", "from"},
        {"select \"ab\" from dual", "\"ab\""},
        // A token with a two-byte character: the range counts bytes.
        {"select \"\xc3\xa9\" +* from dual", "\"\xc3\xa9\""},
        // A token named only in the error's text.
        {"select i from dual for i = 0 to 2", "="},
        {"select x from dual", ""},
        {"select pow(1 from dual", ""},
        {"select 1 as one from dual", ""},  // no error at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const chainwell::QueryOutcome outcome = chainwell::runQuery(c.query);
        const QueryErrorSpan span = queryErrorSpan(outcome, c.query);
        if (c.selected.empty()) {
            EXPECT_TRUE(span.empty());
            continue;
        }
        ASSERT_FALSE(span.empty());
        EXPECT_EQ(c.selected, c.query.substr(span.first, span.last - span.first + 1));
    }
}

}  // namespace
