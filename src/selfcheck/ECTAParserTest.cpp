// ECTAParserTest: the 26 cases of the built-in suite, in their fixed order.
#include "selfcheck/ECTAParserTest.h"

#include <memory>

#include "ecta/expression/SymbolTable.h"
#include "ecta/lexer/LexicalAnalyzer.h"
#include "ecta/parsing/ECTAParser.h"
#include "ecta/select/AtomSelect.h"

namespace {

// The shape evaluate returns: a list of rows, each a vector of values.
typedef std::list<std::vector<Variant>> Rows;

// An expected result of exactly one row.
Rows one(std::vector<Variant> row)
{
    return Rows{std::move(row)};
}

}  // namespace

void ECTAParserTest::test(const std::string& query, const std::list<std::vector<Variant>>* expected, Model* model)
{
    LexicalAnalyzer lexer(query);
    SymbolTable symbols;
    ECTAParser parser(&lexer, &symbols, model);
    // parse and evaluate hand over heap objects; the unique_ptrs delete them when the case ends.
    std::unique_ptr<AtomSelect> tree(parser.parse());
    std::unique_ptr<Rows> rows(tree->evaluate());

    // A row count that differs fails at once; otherwise each row must have the same width and each
    // cell the same double, compared with ==, so only values that are exact in binary can be
    // expected.
    bool ok = rows->size() == expected->size();
    auto want = expected->begin();
    for (auto got = rows->cbegin(); ok && got != rows->cend(); ++got, ++want) {
        if (got->size() != want->size()) {
            ok = false;
            break;
        }
        for (std::size_t k = 0; k < got->size(); ++k) {
            if ((*got)[k].getDouble() != (*want)[k].getDouble()) {
                ok = false;
                break;
            }
        }
    }
    // One verdict per call; TestBase numbers it.
    print(ok);
}

void ECTAParserTest::run()
{
    const Rows fiveNinetyNine = one({Variant(5), Variant(99)});
    const Rows none;
    const Rows justOne = one({Variant(1)});
    const Rows eighteen = one({Variant(18)});

    test("select 3+2, 99 from dual", &fiveNinetyNine, nullptr);
    // From and to are the same expression, so the loop makes a single pass.
    test("select 3+2, 99 from dual for i := 5*8-9+1 to 5*8-9+1", &fiveNinetyNine, nullptr);
    test("select i, 99 from dual for i := 5 to 5", &fiveNinetyNine, nullptr);
    test("select i, j from dual for i := 5 to 5, j:= 99 to 99", &fiveNinetyNine, nullptr);
    test("select i, 99 from dual for i := 1 to 10 where i > 4 and i < 6", &fiveNinetyNine, nullptr);
    test("select i, 99 from dual for i := 5", &fiveNinetyNine, nullptr);
    test("select i, 99 from dual for i := 5 where 1", &fiveNinetyNine, nullptr);
    test("select 5, 99 from dual for i := 5 to 6 where (select 4 from  dual for j := 0) and i = 5", &fiveNinetyNine,
         nullptr);

    // The later counter varies fastest: (7, 20), (7, 24), (7, 28), (7, 32), (8, 20) and so on, 11
    // × 4 = 44 rows.
    Rows odometer;
    for (int a = 0; a <= 10; ++a) {
        for (int b = 5; b <= 8; ++b)
            odometer.push_back({Variant(a + 7), Variant(4 * b)});
    }
    test("select i+7, j*4 from dual for i := 0 to 10, j:=5 to 8", &odometer, nullptr);

    // j runs up to the current i, so row counts 1 + 2 + ... + 6 give 21 rows in all.
    Rows triangle;
    for (int a = 0; a <= 5; ++a) {
        for (int b = 0; b <= a; ++b)
            triangle.push_back({Variant(a + 7), Variant(4 * b)});
    }
    test("select i+7, j*4 from dual for i := 0 to 5, j:=0 to i", &triangle, nullptr);

    Model foo("foo", {4, 2}, 8);
    foo.addState(State({1, 0}, 0.75, 7));
    foo.addState(State({3, 1}, 0.25, 17));
    const Rows state = one({Variant(0.75), Variant(7)});
    test("select p[i, j], val[i, j] from foo for i := 1 to 1, j := 0 to 0", &state, &foo);
    test("select p[1+0, 0/5], val[1, 0] from foo for i := 1 to 1, j := 0 to 0", &state, &foo);
    test("select p[1+0, 0/5] as neco, val[1, 0] as blekota from foo for i := 1 to 1, j := 0 to 0", &state, &foo);
    // The expected sums are those of the two states added, 0.75 + 0.25 = 1.0 and 7 + 17 = 24.
    const Rows sums = one({Variant(1.0), Variant(24)});
    test("select sum(p[i, j]), sum(val[i, j]) from foo for i := 0 to 3, j := 0 to 1 group 1", &sums, &foo);

    // With this third state, the j = 0 group holds state {1, 0} (0.75, 7) and the j = 1 group
    // holds {3, 1} and {1, 1}: 0.25 + 0.125 = 0.375 and 17 + 77 = 94.
    foo.addState(State({1, 1}, 0.125, 77));
    const Rows groups{{Variant(0.75), Variant(7)}, {Variant(0.375), Variant(94)}};
    test("select sum(p[i, j]), sum(val[i, j]) from foo for i := 0 to 3, j := 0 to 1 group j*2+1", &groups, &foo);
    // Sorted by P descending and cut to one row, the result is the 0.75 state.
    test("select p[i, j] as P, val[i, j] as ID from foo for i := 0 to 3, j := 0 to 1 order P desc limit 1", &state,
         &foo);

    test("select 1 from dual where 0 = 1", &none, nullptr);
    // No row is expected, which holds only if and binds tighter than or: 0 = 1 or (1 = 1 and 0 =
    // 1) is false.
    test("select 1 from dual where 0 = 1 or 1 = 1 and 0 = 1", &none, nullptr);
    test("select 1 from dual where 1 > 2 or 0 = 1", &none, nullptr);
    test("select 1 from dual where (1 > 2 or 8 = 1) and (1 = 1)", &none, nullptr);
    test("select 1 from dual where 1 = 1", &justOne, nullptr);
    test("select 1 from dual where (1) = 1 or 0 = 1", &justOne, nullptr);
    test("select 1 from dual where (1 = 1 and not 0 <> 0) or 0 <= -4", &justOne, nullptr);
    test("select 1 from dual where (select i from dual for i := 1 to 100)", &justOne, nullptr);
    // A where with no condition after it still yields the row here.
    test("select (select 16 from dual) + (select 2 from dual) from dual where", &eighteen, nullptr);
    test("select 18 from dual where +(select 1 from dual) > 0", &eighteen, nullptr);
}
