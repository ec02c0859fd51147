// ExceptionBase: construction and the user-visible text of every query-side exception.
#include "ecta/values/Exceptions.h"

#include "ecta/values/StringUtils.h"

ExceptionBase::ExceptionBase() : line(0), hasSource(false)
{
}

ExceptionBase::ExceptionBase(std::string message) : message(std::move(message)), line(0), hasSource(false)
{
}

ExceptionBase::ExceptionBase(std::string message, std::string sourceFile, int line)
    : message(std::move(message)), sourceFile(std::move(sourceFile)), line(line), hasSource(true)
{
}

std::string ExceptionBase::toString() const
{
    // The default and one-argument constructors leave hasSource false, so for them sourceFile and
    // line never appear in the text.
    if (!hasSource) {
        return message;
    }
    return message + "\n (Source file: " + sourceFile + " line: " + StringUtils::intToStr(line) + ")";
}
