// The parsers of the run options of transient, absorb, sweep and query: each line of the
// input goes to every one of them (start-state coordinates, a list or range of times, a
// range's number, a query constant, a range FROM:TO:STEP), and the first 24 bytes are
// also read as the three doubles of a range, so that ranges of any value (infinities,
// NaN, the extremes) reach the range check. What must hold:
//   - coordinates that parse are integers whose text parses back to them; the text held
//     digits, signs, commas and at most blanks besides, one coordinate per comma-separated
//     field;
//   - times that parse are none negative; a list is its numbers in order, a range the
//     values of the range (its check accepted it);
//   - a range's number is finite; a query constant is the same number, and an integer
//     one is a whole number within 32 bits;
//   - a range the check accepts has from 1 to kMaxSweepPoints values, FROM first, all
//     finite and none beyond its ends by more than the rounding to 15 digits and a
//     millionth of a step; the values of a range are asked for only when the check
//     accepted it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/CoreApi.h"
#include "core/Sweep.h"
#include "core/Transient.h"

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Splits text at each `separator`.
std::vector<std::string> fields(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

// The values of a range the check accepted, against what the range promises.
std::vector<double> checkedValues(const chainwell::SweepRange& range)
{
    const std::vector<double> values = chainwell::sweepValues(range);
    check(!values.empty() && values.size() <= chainwell::kMaxSweepPoints);
    const double low = std::fmin(range.from, range.to), high = std::fmax(range.from, range.to);
    // The rounding to 15 digits and of the noise of a 0 (far less than 1e-11 of the
    // larger end), a millionth of a step past TO (with the rounding of the count of
    // steps), and the least subnormal for values near 0. The first value is FROM, or TO
    // when that is within a millionth of a step of it.
    const double slack = 1e-11 * std::fmax(std::fabs(low), std::fabs(high)) + 2e-6 * std::fabs(range.step) + 5e-324;
    for (double v : values)
        check(std::isfinite(v) && v >= low - slack && v <= high + slack);
    check(std::fabs(values.front() - range.from) <= slack);
    return values;
}

void coordinates(const std::string& text)
{
    std::vector<int> coords;
    std::string error;
    if (!chainwell::parseStateCoordinates(text, coords, error)) {
        check(!error.empty());
        return;
    }
    check(!coords.empty());
    check(text.find_first_not_of("-+0123456789, \t\n\v\f\r") == std::string::npos);
    check(coords.size() == fields(text, ',').size());
    std::vector<int> again;
    check(chainwell::parseStateCoordinates(chainwell::coordinatesText(coords), again, error) && again == coords);
}

// `values`: those of the line as a range FROM:TO:STEP that the check accepted, or null.
void times(const std::string& text, const std::vector<double>* values)
{
    std::vector<double> parsed;
    std::string error;
    if (!chainwell::parseTransientTimes(text, parsed, error)) {
        check(!error.empty());
        return;
    }
    check(!parsed.empty());
    for (double t : parsed)
        check(!(t < 0));
    if (text.find(':') == std::string::npos) {
        const std::vector<std::string> parts = fields(text, ',');
        check(parts.size() == parsed.size());
        for (std::size_t i = 0; i < parts.size(); ++i) {
            double value = 0;
            check(chainwell::parseSweepNumber(parts[i], value) && std::memcmp(&value, &parsed[i], sizeof value) == 0);
        }
    } else {
        check(values && *values == parsed);
    }
}

void number(const std::string& text)
{
    double value = 0;
    const bool ok = chainwell::parseSweepNumber(text, value);
    check(!ok || std::isfinite(value));
    chainwell::QueryConstant constant;
    const bool constantOk = chainwell::parseQueryConstant("c", text, constant);
    check(constantOk == ok);
    if (!ok)
        return;
    check(constant.name == "c" && std::memcmp(&constant.value, &value, sizeof value) == 0);
    if (constant.integer)
        check(constant.value == std::trunc(constant.value) && constant.value >= -2147483648.0 &&
              constant.value <= 2147483647.0);
}

// The values of r when the check accepts it (true), checked.
bool range(const chainwell::SweepRange& r, std::vector<double>& values)
{
    if (!chainwell::checkSweepRange(r).empty())
        return false;
    check(std::isfinite(r.from) && std::isfinite(r.to) && std::isfinite(r.step) && r.step != 0);
    values = checkedValues(r);
    return true;
}

// The range of a line FROM:TO:STEP whose three numbers parse; false for any other line.
bool textRange(const std::string& text, chainwell::SweepRange& r)
{
    const std::vector<std::string> parts = fields(text, ':');
    return parts.size() == 3 && chainwell::parseSweepNumber(parts[0], r.from) &&
           chainwell::parseSweepNumber(parts[1], r.to) && chainwell::parseSweepNumber(parts[2], r.step);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    for (const std::string& line : fields(input, '\n')) {
        coordinates(line);
        number(line);
        // The values of a range are made once for the line (a range may have 100,000 of
        // them) and compared with the times of the same text.
        chainwell::SweepRange r{"t", 0, 0, 0};
        std::vector<double> values;
        const bool sound = textRange(line, r) && range(r, values);
        times(line, sound ? &values : nullptr);
    }
    if (size >= 24) {
        chainwell::SweepRange r{"x", 0, 0, 0};
        std::memcpy(&r.from, data, 8);
        std::memcpy(&r.to, data + 8, 8);
        std::memcpy(&r.step, data + 16, 8);
        std::vector<double> values;
        range(r, values);
    }
    return 0;
}
