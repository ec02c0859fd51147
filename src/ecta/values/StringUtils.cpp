// StringUtils: splitting, and int/double to and from text through classic-locale string
// streams, so the decimal separator is always a point.
#include "ecta/values/StringUtils.h"

#include <locale>
#include <sstream>

namespace StringUtils {

int splitString(const std::string& text, const std::string& delimiter, std::vector<std::string>& pieces,
                bool includeEmpty)
{
    if (text.empty() || delimiter.empty()) {
        return 0;
    }
    std::vector<std::string> found;
    int occurrences = 0;
    std::string::size_type start = 0;
    std::string::size_type at;
    while ((at = text.find(delimiter, start)) != std::string::npos) {
        found.push_back(text.substr(start, at - start));
        start = at + delimiter.size();
        ++occurrences;
    }
    if (occurrences == 0) {
        return 0;
    }
    found.push_back(text.substr(start));
    for (const std::string& piece : found) {
        if (includeEmpty || !piece.empty()) {
            pieces.push_back(piece);
        }
    }
    return occurrences;
}

// Formatted stream extraction: a failed read stores 0, an out-of-range one the nearest
// end of the int range.
int strToInt(const std::string& text)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    int value = 0;
    in >> value;
    return value;
}

namespace {

template <typename T>
std::string formatNumber(T value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

}  // namespace

std::string intToStr(int value)
{
    return formatNumber(value);
}

std::string doubleToStr(double value)
{
    return formatNumber(value);
}

}  // namespace StringUtils
