// Table-driven query cases: every block of tests/query/cases/*.test is one test. A block
// names its case and how to run it, gives the query text, then after a "----" line either
// the expected rows or the expected exception:
//
//   case <id> select [foo|foo3]     the text is one select, parsed by ECTAParser over the
//                                   in-memory model foo (dimensions 4, 2; (1,0) 0.75 7 and
//                                   (3,1) 0.25 17; foo3 adds (1,1) 0.125 77), or none
//   case <id> script                the text is a whole script run by InterpretParser in
//                                   tests/data/query
//   <query text, any number of lines; joined with "\n", no final line break>
//   ----
//   columns: a b                    optional: the column names
//   (5, 99)                         one line per row; ints plainly, doubles always with a
//   ()                              point or exponent (1.0, 0.75, 1e-05), any NaN as nan
//
//   ---- error <length-prefixed class name>
//   <the exception's message, exactly>
//   @ <source file> [line]          optional: the source and line the exception carries
//   at <first> <last>               optional: the bytes of the query text that the
//                                   exception names (-1 -1: none)
//
// Lines starting with "#" between blocks are comments.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "ecta/expression/SymbolTable.h"
#include "ecta/lexer/LexicalAnalyzer.h"
#include "ecta/parsing/ECTAParser.h"
#include "ecta/script/InterpretParser.h"
#include "ecta/select/AtomSelect.h"
#include "ecta/values/Exceptions.h"
#include "ecta/values/StringUtils.h"
#include "model/Model.h"

namespace {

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

std::string trimRight(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r'))
        s.pop_back();
    return s;
}

std::vector<QueryCase> loadFile(const std::string& dir, const std::string& name)
{
    std::ifstream in(dir + "/" + name);
    std::vector<QueryCase> cases;
    std::string line;
    enum { Outside, Text, Expected } state = Outside;
    std::vector<std::string> text;
    auto finishText = [&]() {
        std::string joined;
        for (std::size_t i = 0; i < text.size(); ++i)
            joined += (i ? "\n" : "") + text[i];
        cases.back().text = joined;
        text.clear();
    };
    while (std::getline(in, line)) {
        if (line.rfind("case ", 0) == 0) {
            if (state == Text)
                finishText();
            QueryCase c;
            c.file = name.substr(0, name.find('.'));
            std::istringstream words(line.substr(5));
            words >> c.id >> c.mode >> c.model;
            cases.push_back(c);
            state = Text;
            continue;
        }
        if (state == Outside)
            continue;
        if (state == Text && line.rfind("----", 0) == 0) {
            finishText();
            std::istringstream words(line.substr(4));
            std::string word;
            if (words >> word && word == "error") {
                cases.back().expectError = true;
                words >> cases.back().errorClass;
            }
            state = Expected;
            continue;
        }
        if (state == Text) {
            text.push_back(line);
            continue;
        }
        // Expected section.
        QueryCase& c = cases.back();
        if (line.empty() || line[0] == '#')
            continue;
        if (c.expectError) {
            if (line.rfind("at ", 0) == 0) {
                std::istringstream words(line.substr(3));
                c.checkSpan = static_cast<bool>(words >> c.errorFirst >> c.errorLast);
            } else if (line.rfind("@ ", 0) == 0) {
                std::istringstream words(line.substr(2));
                words >> c.errorSource;
                if (!(words >> c.errorLine))
                    c.errorLine = -1;
            } else {
                c.errorMessage += (c.errorMessage.empty() ? "" : "\n") + line;
            }
        } else if (line.rfind("columns:", 0) == 0) {
            c.checkColumns = true;
            c.columns = trimRight(line.substr(8));
            if (!c.columns.empty() && c.columns[0] == ' ')
                c.columns.erase(0, 1);
        } else {
            c.rows.push_back(trimRight(line));
        }
    }
    if (state == Text)
        finishText();
    return cases;
}

std::vector<QueryCase> loadAll()
{
    const std::string dir = std::string(CHAINWELL_SOURCE_DIR) + "/tests/query/cases";
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* entry = readdir(d)) {
            std::string name = entry->d_name;
            if (name.size() > 5 && name.substr(name.size() - 5) == ".test")
                names.push_back(name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::vector<QueryCase> all;
    for (const std::string& name : names) {
        for (QueryCase& c : loadFile(dir, name))
            all.push_back(std::move(c));
    }
    return all;
}

std::string render(const Variant& value)
{
    if (value.getType() == VT_INT)
        return StringUtils::intToStr(value.getInt());
    const double d = value.getDouble();
    if (std::isnan(d))
        return "nan";
    std::string text = StringUtils::doubleToStr(d);
    if (text.find_first_not_of("-0123456789") == std::string::npos)
        text += ".0";
    return text;
}

std::string render(const std::vector<Variant>& row)
{
    std::string text = "(";
    for (std::size_t i = 0; i < row.size(); ++i)
        text += (i ? ", " : "") + render(row[i]);
    return text + ")";
}

void addFoo(Model& model, bool third)
{
    model.addState(State({1, 0}, 0.75, 7));
    model.addState(State({3, 1}, 0.25, 17));
    if (third)
        model.addState(State({1, 1}, 0.125, 77));
}

// Runs the case; fills columns and rows or rethrows the query's exception.
void runCase(const QueryCase& c, std::vector<std::string>& columns, std::vector<std::string>& rows)
{
    std::unique_ptr<ResultRows> result;
    if (c.mode == "script") {
        char previous[4096];
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(chdir((std::string(CHAINWELL_TEST_DATA_DIR) + "/query").c_str()), 0);
        struct Restore {
            const char* dir;
            ~Restore() { (void)!chdir(dir); }
        } restore{previous};
        InterpretParser interpreter;
        result.reset(interpreter.go(c.text));
        columns = interpreter.getColumnNames();
    } else {
        Model foo("foo", {4, 2}, 8);
        addFoo(foo, c.model == "foo3");
        LexicalAnalyzer lexer(c.text);
        SymbolTable symbols;
        ECTAParser parser(&lexer, &symbols, c.model.empty() ? nullptr : &foo);
        std::unique_ptr<AtomSelect> tree(parser.parse());
        columns = tree->getColumnNames();
        result.reset(tree->evaluate());
    }
    for (const std::vector<Variant>& row : *result)
        rows.push_back(render(row));
}

// Keeps gtest from dumping the case's bytes; the trace shows the case instead.
void PrintTo(const QueryCase& c, std::ostream* out)
{
    *out << c.file << ".test:" << c.id;
}

class QueryCases : public ::testing::TestWithParam<QueryCase> { };

TEST_P(QueryCases, Case)
{
    const QueryCase& c = GetParam();
    SCOPED_TRACE(c.file + ".test, case " + c.id + ":\n" + c.text);
    std::vector<std::string> columns;
    std::vector<std::string> rows;
    if (!c.expectError) {
        try {
            runCase(c, columns, rows);
        } catch (const ExceptionBase& e) {
            FAIL() << "unexpected " << typeid(e).name() << ": " << e.toString();
        }
        if (c.checkColumns) {
            std::string joined;
            for (std::size_t i = 0; i < columns.size(); ++i)
                joined += (i ? " " : "") + columns[i];
            EXPECT_EQ(joined, c.columns);
        }
        EXPECT_EQ(rows, c.rows);
        return;
    }
    try {
        runCase(c, columns, rows);
        FAIL() << "expected " << c.errorClass << " \"" << c.errorMessage << "\", got " << rows.size() << " rows";
    } catch (const ExceptionBase& e) {
        EXPECT_EQ(typeid(e).name(), c.errorClass);
        EXPECT_EQ(e.getMessage(), c.errorMessage);
        if (!c.errorSource.empty()) {
            EXPECT_TRUE(e.hasSourceInfo());
            EXPECT_EQ(e.getSourceFile(), c.errorSource);
        }
        if (c.errorLine >= 0) {
            EXPECT_EQ(e.getLine(), c.errorLine);
        }
        if (c.checkSpan) {
            EXPECT_EQ(e.getFirst(), c.errorFirst);
            EXPECT_EQ(e.getLast(), c.errorLast);
        }
    }
}

std::string caseName(const ::testing::TestParamInfo<QueryCase>& info)
{
    std::string name = info.param.file + "_" + info.param.id;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Files, QueryCases, ::testing::ValuesIn(loadAll()), caseName);

TEST(QueryCaseFiles, AreFound)
{
    EXPECT_GT(loadAll().size(), 50u);
}

}  // namespace
