// Placeholder until the query engine lands.
#include <iostream>

#include "Commands.h"

int runQuery(const std::string&, QueryOutput)
{
    std::cerr << "query: not available yet\n";
    return 2;
}

int runSelftest()
{
    std::cerr << "selftest: not available yet\n";
    return 1;
}
