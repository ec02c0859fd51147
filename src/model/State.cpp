// State: coordinates, probability and valuation of one state, and its coordinate hash.
#include "model/State.h"

#include <cstdint>

#include "ecta/values/StringUtils.h"

State::State(std::vector<int> coords, double p, int valuation) : coords(std::move(coords)), p(p), valuation(valuation)
{
}

int State::getHashCode() const
{
    return getHashCode(coords);
}

int State::getHashCode(const std::vector<int>& coords)
{
    // Unsigned arithmetic gives the two's complement wrap without undefined behaviour.
    std::uint32_t hash = 0;
    for (int c : coords)
        hash = hash * 31415u + static_cast<std::uint32_t>(c);
    return static_cast<int>(hash);
}

std::string State::toString() const
{
    std::string text = "(";
    for (std::size_t i = 0; i < coords.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += StringUtils::intToStr(coords[i]);
    }
    text += ") ";
    text += StringUtils::doubleToStr(p);
    text += " ";
    text += StringUtils::intToStr(valuation);
    return text;
}
