// The reading of the generated number files (mtx, map, pbt, val): NumberReader, a
// buffered reader that hands out a file's header line and then its white-space separated
// words, and the one set of rules by which a word is an integer, a double or a float.
//
// The rules, the same for every file: at most one leading sign, "+" or "-"; then decimal
// digits with an optional point and exponent as std::from_chars reads them ("1", "-2",
// "+1.5e3", ".5", "5."); no "nan", "inf" or "infinity" in any case or with any sign, no
// hexadecimal; the whole word is the number. A value beyond the type's range is
// unreadable; a double or float too small for its type reads as the nearest value, as
// strtod and strtof give it. Integers are 64-bit and callers check their own range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

enum class NumberStatus { Ok, Unreadable };

namespace number_reader_detail {
// The digits of an integer beyond 18 of them, with the check for overflow.
NumberStatus parseLongInteger(const char* digits, const char* last, bool negative, std::int64_t& value);
}  // namespace number_reader_detail

// Each sets `value` only when the word is readable.
//
// The integers of the map and val files and the targets of the mtx rows come here, so
// the common case is inline: up to 18 digits cannot overflow 64 bits.
inline NumberStatus parseInteger(std::string_view word, std::int64_t& value)
{
    const char* p = word.data();
    const char* last = p + word.size();
    const bool negative = p < last && *p == '-';
    if (p < last && (*p == '+' || *p == '-'))
        ++p;
    if (p == last)
        return NumberStatus::Unreadable;
    if (last - p > 18)
        return number_reader_detail::parseLongInteger(p, last, negative, value);
    std::uint64_t magnitude = 0;
    for (; p < last; ++p) {
        const unsigned digit = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
        if (digit > 9)
            return NumberStatus::Unreadable;
        magnitude = magnitude * 10 + digit;
    }
    value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return NumberStatus::Ok;
}

NumberStatus parseDouble(std::string_view word, double& value);
// Rounded to single precision once, as the C library reads "%f" input.
NumberStatus parseFloat(std::string_view word, float& value);

enum class WordStatus {
    Ok,       // `word` holds the next word
    End,      // no word is left (the end of the file, or a read error: see failed())
    TooLong,  // the word is longer than the reader's limit; `word` holds its first limit + 1 bytes
};

namespace number_reader_detail {
// The bytes that separate words: space, tab, line feed, vertical tab, form feed and
// carriage return.
struct Blanks {
    bool byte[256] = {};
    constexpr Blanks()
    {
        for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'})
            byte[c] = true;
    }
};
inline constexpr Blanks kBlanks{};
}  // namespace number_reader_detail

class NumberReader {
public:
    static constexpr std::size_t kNoLimit = 0;
    static constexpr std::size_t kDefaultBuffer = std::size_t(1) << 20;

    // Reads `file` from its current position; the caller keeps the file open and closes
    // it. Words longer than `longestWord` bytes are reported as TooLong (no limit: a word
    // of any length is handed out whole, the buffer grows for it).
    explicit NumberReader(std::FILE* file, std::size_t longestWord = kNoLimit, std::size_t bufferSize = kDefaultBuffer);

    // The first line without its line end ("\n" or "\r\n"): empty for an empty file.
    // Call it before the first word.
    std::string headerLine();

    // The next word; it stays valid until the next call. After TooLong the rest of that
    // word is not skipped, so callers stop reading there.
    WordStatus next(std::string_view& word)
    {
        const char* data = buffer.data();
        std::size_t at = pos;
        while (at < end && isBlank(data[at]))
            ++at;
        const std::size_t start = at;
        // The blank kept after the data ends this loop at the end of the buffer.
        while (!isBlank(data[at]))
            ++at;
        // The common case: a word that ends inside the buffer.
        if (at < end && at > start && at - start <= longestWord) {
            pos = at;
            word = std::string_view(data + start, at - start);
            return WordStatus::Ok;
        }
        return nextAcrossRefills(word);
    }

    // Skips at most `most` words that are a lone "0" (what the map and val files hold for
    // every state outside the chain), as far as the data read so far shows them; returns
    // how many it skipped. It stops before any other word and at the end of the buffer, so
    // a caller reads the next word with next() and then skips on.
    std::uint64_t skipZeros(std::uint64_t most);

    // True when reading stopped on a read error instead of the end of the file.
    bool failed() const { return readError; }

    static bool isBlank(char c) { return number_reader_detail::kBlanks.byte[static_cast<unsigned char>(c)]; }

private:
    // Room for data in the buffer; one byte more holds a blank after the data.
    std::size_t room() const { return buffer.size() - 1; }
    WordStatus nextAcrossRefills(std::string_view& word);
    // Replaces the consumed buffer with fresh data; false at the end of the file.
    bool refill();
    // Appends what the file has to the buffer, up to its room.
    void readMore();

    std::FILE* file;
    std::size_t longestWord;
    std::vector<char> buffer;
    std::size_t pos = 0;
    std::size_t end = 0;
    bool atEnd = false;
    bool readError = false;
};
