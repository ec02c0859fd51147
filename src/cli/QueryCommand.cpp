// chainwell-cli query: runs a query script from a file or standard input in the current
// directory and prints the result as the window's table, as CSV or as Gnuplot data.
// Query errors are reported on standard error the way the window's message box shows
// them ("Error running query...", the length-prefixed class name, ":" and the text).
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>

#include "Commands.h"
#include "core/CoreApi.h"
#include "ecta/select/ResultFormat.h"

namespace {

bool readScript(const std::string& file, std::string& text)
{
    if (file.empty() || file == "-") {
        std::ostringstream buffer;
        buffer << std::cin.rdbuf();
        text = buffer.str();
        return !std::cin.bad();
    }
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

int runQuery(const std::string& file, QueryOutput output)
{
    std::string text;
    if (!readScript(file, text)) {
        std::cerr << "Error opening file.\n" << file << std::endl;
        return 2;
    }
    const chainwell::QueryOutcome outcome = chainwell::runQuery(text);
    if (!outcome.ok) {
        std::cerr << "Error running query...\n" << outcome.failure() << std::endl;
        return 1;
    }
    switch (output) {
    case QueryOutput::Table:
        std::cout << formatQueryResult(outcome.columns, outcome.rows.get());
        break;
    case QueryOutput::Csv:
        std::cout << formatQueryResultAsCVS(outcome.columns, outcome.rows.get());
        break;
    case QueryOutput::Gnuplot:
        std::cout << formatQueryResultAsGnuPlot(outcome.columns, outcome.rows.get());
        break;
    }
    std::cout.flush();
    return std::cout ? 0 : 1;
}
