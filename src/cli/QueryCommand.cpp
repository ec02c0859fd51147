// chainwell-cli query: runs a query script from a file or standard input in the current
// directory and prints the result as the window's table, as CSV or as Gnuplot data.
// Query errors are reported on standard error the way the window's message box shows
// them ("Error running query...", the length-prefixed class name, ":" and the text).
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <typeinfo>

#include "Commands.h"
#include "ecta/Exceptions.h"
#include "ecta/InterpretParser.h"
#include "ecta/ResultFormat.h"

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

int reportError(const char* className, const std::string& text)
{
    std::cerr << "Error running query...\n" << className << ":\n  " << text << std::endl;
    return 1;
}

}  // namespace

int runQuery(const std::string& file, QueryOutput output)
{
    std::string text;
    if (!readScript(file, text)) {
        std::cerr << "Error opening file.\n" << file << std::endl;
        return 2;
    }
    try {
        InterpretParser interpreter;
        std::unique_ptr<ResultRows> rows(interpreter.go(text));
        const std::vector<std::string> columns = interpreter.getColumnNames();
        switch (output) {
        case QueryOutput::Table:
            std::cout << formatQueryResult(columns, rows.get());
            break;
        case QueryOutput::Csv:
            std::cout << formatQueryResultAsCVS(columns, rows.get());
            break;
        case QueryOutput::Gnuplot:
            std::cout << formatQueryResultAsGnuPlot(columns, rows.get());
            break;
        }
        std::cout.flush();
        return std::cout ? 0 : 1;
    } catch (const ExceptionBase& e) {
        return reportError(typeid(e).name(), e.toString());
    } catch (const std::exception& e) {
        return reportError(typeid(e).name(), e.what());
    }
}
