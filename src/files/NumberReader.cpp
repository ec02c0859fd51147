// NumberReader and the parse rules of the number words (see NumberReader.h).
#include "files/NumberReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Checks the sign and the first character after it (a digit or a point) and returns
// where std::from_chars is to start: past a "+", which it does not take itself, at a "-",
// which it does; nullptr when the word cannot be a number. This keeps out a second sign
// as well as "nan", "inf" and "infinity".
const char* numberStart(std::string_view word)
{
    if (word.empty())
        return nullptr;
    const char* from = word.data();
    const char* first = from;
    if (*first == '+' || *first == '-') {
        if (*first == '+')
            ++from;
        ++first;
        if (first == word.data() + word.size())
            return nullptr;
    }
    return isDigit(*first) || *first == '.' ? from : nullptr;
}

double strtoValue(const char* text, char** stop, double)
{
    return std::strtod(text, stop);
}

float strtoValue(const char* text, char** stop, float)
{
    return std::strtof(text, stop);
}

template <typename T>
NumberStatus parseReal(std::string_view word, T& value)
{
    const char* from = numberStart(word);
    if (!from)
        return NumberStatus::Unreadable;
    const char* last = word.data() + word.size();
    T read = 0;
    const auto [ptr, ec] = std::from_chars(from, last, read);
    if (ptr != last)
        return NumberStatus::Unreadable;
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for T: overflow stays unreadable, an underflow reads as
        // the C library's nearest value.
        const std::string text(from, last);
        char* stop = nullptr;
        read = strtoValue(text.c_str(), &stop, T());
        if (stop != text.c_str() + text.size() || std::isinf(read))
            return NumberStatus::Unreadable;
    } else if (ec != std::errc()) {
        return NumberStatus::Unreadable;
    }
    value = read;
    return NumberStatus::Ok;
}

}  // namespace

NumberStatus number_reader_detail::parseLongInteger(const char* digits, const char* last, bool negative,
                                                    std::int64_t& value)
{
    const std::uint64_t limit =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    const std::uint64_t tens = limit / 10;
    const unsigned lastDigit = static_cast<unsigned>(limit % 10);
    std::uint64_t magnitude = 0;
    for (const char* p = digits; p < last; ++p) {
        const unsigned digit = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
        if (digit > 9)
            return NumberStatus::Unreadable;
        if (magnitude >= tens && (magnitude > tens || digit > lastDigit))
            return NumberStatus::Unreadable;
        magnitude = magnitude * 10 + digit;
    }
    value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return NumberStatus::Ok;
}

NumberStatus parseDouble(std::string_view word, double& value)
{
    return parseReal(word, value);
}

NumberStatus parseFloat(std::string_view word, float& value)
{
    return parseReal(word, value);
}

NumberReader::NumberReader(std::FILE* file, std::size_t longestWord, std::size_t bufferSize)
    : file(file),
      longestWord(longestWord == kNoLimit ? std::numeric_limits<std::size_t>::max() : longestWord),
      buffer((bufferSize > 0 ? bufferSize : 1) + 1)
{
    buffer[0] = ' ';
}

std::string NumberReader::headerLine()
{
    std::string line;
    for (;;) {
        if (pos == end && !refill())
            break;
        const char* start = buffer.data() + pos;
        const void* newline = std::memchr(start, '\n', end - pos);
        if (newline) {
            const std::size_t length = static_cast<const char*>(newline) - start;
            line.append(start, length);
            pos += length + 1;
            break;
        }
        line.append(start, end - pos);
        pos = end;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

WordStatus NumberReader::nextAcrossRefills(std::string_view& word)
{
    for (;;) {
        while (pos < end && isBlank(buffer[pos]))
            ++pos;
        if (pos < end)
            break;
        if (!refill())
            return WordStatus::End;
    }
    std::size_t start = pos;
    std::size_t at = pos;
    for (;;) {
        while (at < end && !isBlank(buffer[at]))
            ++at;
        if (at - start > longestWord) {
            pos = start + longestWord + 1;
            word = std::string_view(buffer.data() + start, longestWord + 1);
            return WordStatus::TooLong;
        }
        if (at < end || atEnd) {
            pos = at;
            word = std::string_view(buffer.data() + start, at - start);
            return WordStatus::Ok;
        }
        // The word runs to the end of the buffer: keep it at the front and read on,
        // growing the buffer when the word fills it.
        const std::size_t length = end - start;
        std::memmove(buffer.data(), buffer.data() + start, length);
        start = 0;
        at = end = length;
        if (end == room())
            buffer.resize(room() * 2 + 1);
        readMore();
    }
}

namespace {

// Eight bytes of "0\n0\n0\n0\n" read as one number, in the byte order of the machine.
std::uint64_t zeroLines()
{
    std::uint64_t word = 0;
    std::memcpy(&word, "0\n0\n0\n0\n", sizeof word);
    return word;
}

}  // namespace

std::uint64_t NumberReader::skipZeros(std::uint64_t most)
{
    static const std::uint64_t kZeroLines = zeroLines();
    const char* data = buffer.data();
    std::size_t at = pos;
    std::uint64_t skipped = 0;
    // Runs of "0\n" sixteen entries (32 bytes, the last line end inside) at a time, and
    // any other spacing one word at a time.
    while (skipped < most) {
        while (at < end && isBlank(data[at]))
            ++at;
        const auto blocks =
            static_cast<std::size_t>(std::min<std::uint64_t>((most - skipped) / 16, (end - at) / 32));
        const char* block = data + at;
        const char* const last = block + blocks * 32;
        for (; block < last; block += 32) {
            std::uint64_t a;
            std::uint64_t b;
            std::uint64_t c;
            std::uint64_t d;
            std::memcpy(&a, block, 8);
            std::memcpy(&b, block + 8, 8);
            std::memcpy(&c, block + 16, 8);
            std::memcpy(&d, block + 24, 8);
            if (((a ^ kZeroLines) | (b ^ kZeroLines) | (c ^ kZeroLines) | (d ^ kZeroLines)) != 0)
                break;
        }
        skipped += static_cast<std::uint64_t>(block - (data + at)) / 2;
        at = static_cast<std::size_t>(block - data);
        if (skipped == most)
            break;
        // A "0" at the end of the buffer may be the start of a longer word.
        if (at >= end || data[at] != '0' || !isBlank(data[at + 1]) || (at + 1 == end && !atEnd))
            break;
        ++at;
        ++skipped;
    }
    pos = at;
    return skipped;
}

bool NumberReader::refill()
{
    pos = end = 0;
    buffer[0] = ' ';
    if (atEnd)
        return false;
    readMore();
    return end > 0;
}

void NumberReader::readMore()
{
    const std::size_t got = std::fread(buffer.data() + end, 1, room() - end, file);
    if (got == 0) {
        atEnd = true;
        readError = std::ferror(file) != 0;
    }
    end += got;
    buffer[end] = ' ';
}
