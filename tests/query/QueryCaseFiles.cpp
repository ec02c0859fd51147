// The query case files and the running of one case.
#include "query/QueryCaseFiles.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "ecta/expression/SymbolTable.h"
#include "ecta/lexer/LexicalAnalyzer.h"
#include "ecta/parsing/ECTAParser.h"
#include "ecta/script/InterpretParser.h"
#include "model/Model.h"

namespace {

// Removes trailing spaces and carriage returns only, so files with CRLF endings or padded rows
// still compare equal; tabs are kept.
std::string trimRight(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// Reads one file with a three-state machine: lines before the first "case " line are ignored,
// lines after it are the query text up to a "----" line, and the lines after that are the expected
// result, until the next "case " line begins another case. An unreadable file yields no cases.
std::vector<QueryCase> loadFile(const std::string& dir, const std::string& name)
{
    std::ifstream in(dir + "/" + name);
    std::vector<QueryCase> cases;
    std::string line;
    enum { Outside, Text, Expected } state = Outside;
    std::vector<std::string> text;
    // Joins with "\n" between lines and none at the end; cases.back() always exists here because
    // state becomes Text only after a push_back.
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
            // Keeps the name up to its first dot, so "joins.test" gives "joins" and "a.b.test"
            // gives "a".
            c.file = name.substr(0, name.find('.'));
            std::istringstream words(line.substr(5));
            // "case 3 select foo" gives id "3", mode "select", model "foo"; absent words leave the
            // field empty, and an empty model means no model is passed to the parser.
            words >> c.id >> c.mode >> c.model;
            cases.push_back(c);
            state = Text;
            continue;
        }
        if (state == Outside)
            continue;
        // A "----" line is only a separator while reading text; once in the expected section it is
        // read as a row or message line. "---- error X" sets the error class to "X".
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
                // The span is checked only when both numbers parse.
                c.checkSpan = static_cast<bool>(words >> c.errorFirst >> c.errorLast);
            } else if (line.rfind("@ ", 0) == 0) {
                std::istringstream words(line.substr(2));
                words >> c.errorSource;
                // With no line number after the source, -1 tells the check to skip the line.
                if (!(words >> c.errorLine))
                    c.errorLine = -1;
            } else {
                // Several message lines are joined with newlines.
                c.errorMessage += (c.errorMessage.empty() ? "" : "\n") + line;
            }
        } else if (line.rfind("columns:", 0) == 0) {
            c.checkColumns = true;
            c.columns = trimRight(line.substr(8));
            // Drops only one space after "columns:", so "columns:  a" keeps " a".
            if (!c.columns.empty() && c.columns[0] == ' ')
                c.columns.erase(0, 1);
        } else {
            c.rows.push_back(trimRight(line));
        }
    }
    // A case whose text runs to end of file with no "----" line still gets its text.
    if (state == Text)
        finishText();
    return cases;
}

}  // namespace

std::vector<QueryCase> loadAllQueryCases()
{
    // An unreadable folder gives an empty list.
    const std::string dir = std::string(CHAINWELL_SOURCE_DIR) + "/tests/query/cases";
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* entry = readdir(d)) {
            std::string name = entry->d_name;
            // The length test excludes a file named just ".test".
            if (name.size() > 5 && name.substr(name.size() - 5) == ".test")
                names.push_back(name);
        }
        closedir(d);
    }
    // readdir order is unspecified, so sorting keeps case order and test names stable.
    std::sort(names.begin(), names.end());
    std::vector<QueryCase> all;
    for (const std::string& name : names) {
        for (QueryCase& c : loadFile(dir, name))
            all.push_back(std::move(c));
    }
    return all;
}

namespace {

void addFoo(Model& model, bool third)
{
    model.addState(State({1, 0}, 0.75, 7));
    model.addState(State({3, 1}, 0.25, 17));
    // Only "foo3" gets the third state.
    if (third)
        model.addState(State({1, 1}, 0.125, 77));
}

}  // namespace

std::unique_ptr<ResultRows> runQueryCase(const QueryCase& c, QueryControl& control, std::vector<std::string>& columns)
{
    std::unique_ptr<ResultRows> result;
    if (c.mode == "script") {
        char previous[4096];
        // The script runs from the data folder, so its relative paths resolve there; a working
        // folder path longer than the buffer makes getcwd fail and the case throw.
        if (!getcwd(previous, sizeof previous) || chdir((std::string(CHAINWELL_TEST_DATA_DIR) + "/query").c_str()) != 0)
            throw std::runtime_error("cannot enter the query test data folder");
        struct Restore {
            const char* dir;
            // Runs on every exit, including a throw from go, so later cases start in the original
            // folder.
            ~Restore() { (void)!chdir(dir); }
        } restore{previous};
        InterpretParser interpreter(control);
        result.reset(interpreter.go(c.text));
        columns = interpreter.getColumnNames();
    } else {
        // A fresh model is built for each case, so no state carries between cases.
        Model foo("foo", {4, 2}, 8);
        addFoo(foo, c.model == "foo3");
        LexicalAnalyzer lexer(c.text);
        SymbolTable symbols;
        std::vector<Model*> models;
        if (!c.model.empty())
            models.push_back(&foo);
        ECTAParser parser(&lexer, &symbols, models, control);
        std::unique_ptr<AtomSelect> tree(parser.parse());
        columns = tree->getColumnNames();
        result.reset(tree->evaluate());
    }
    return result;
}


void PrintTo(const QueryCase& c, std::ostream* out)
{
    *out << c.file << ".test:" << c.id;
}

std::string queryCaseName(const QueryCase& c)
{
    std::string name = c.file + "_" + c.id;
    for (char& ch : name) {
        // The cast keeps isalnum defined for negative chars; "joins" with id "3-b" becomes
        // "joins_3_b".
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    }
    return name;
}
