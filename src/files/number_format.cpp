// "%g" with precision 6: the value rounded to six significant digits, written in fixed
// notation when its decimal exponent X lies in -4 <= X < 6 and in exponent notation
// otherwise, trailing zeros of the fraction dropped.
//
// The six digits come from one multiplication by a power of ten in double arithmetic.
// That product (two for the smallest values) is within a few units in the last place of
// the exact one; whenever this
// leaves the rounding of the sixth digit in doubt (the product is that close to a half),
// or the exponent estimate was off, or the value is not an ordinary finite one,
// std::to_chars decides, which converts exactly as printf does.
#include "files/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// 10^k for k in [-kTableLimit, kTableLimit].
constexpr int kTableLimit = 310;

struct PowersOfTen {
    double value[2 * kTableLimit + 1];
    PowersOfTen()
    {
        // Each entry from its decimal text, so every one is the nearest double.
        for (int k = -kTableLimit; k <= kTableLimit; ++k) {
            char text[16];
            const int n = std::snprintf(text, sizeof text, "1e%d", k);
            std::from_chars(text, text + n, value[k + kTableLimit]);
        }
    }
    double operator()(int k) const { return value[k + kTableLimit]; }
};

const PowersOfTen& powers()
{
    static const PowersOfTen table;
    return table;
}

char* exactly(char* out, double v)
{
    return std::to_chars(out, out + 32, v, std::chars_format::general, 6).ptr;
}

// The digits of n (exactly six) into d.
void sixDigits(char* d, std::uint32_t n)
{
    for (int i = 5; i >= 0; --i) {
        d[i] = char('0' + n % 10);
        n /= 10;
    }
}

}  // namespace

char* format_g6(char* out, double v)
{
    if (v == 0) {
        // Most of a long chain's probabilities are below the smallest double.
        char* o = out;
        if (std::signbit(v))
            *o++ = '-';
        *o++ = '0';
        return o;
    }
    const double a = std::fabs(v);
    // Huge, infinite and NaN values take the exact path.
    if (!(a <= 1e290))
        return exactly(out, v);
    const PowersOfTen& p = powers();
    // a·10^k, in two steps where 10^k alone would overflow (the smallest values,
    // subnormal ones among them, need up to 10^329).
    auto scaled = [a, &p](int k) { return k > 300 ? (a * 1e300) * p(k - 300) : a * p(k); };
    // The decimal exponent from the binary one: right, or one too small (then m comes
    // out ten times too large and the step below corrects it).
    std::uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    const std::uint64_t mantissa = bits & ((std::uint64_t(1) << 52) - 1);
    const int e2 = (bits >> 52) != 0 ? static_cast<int>(bits >> 52) - 1023        // normal
                                     : -1074 + (63 - __builtin_clzll(mantissa));  // subnormal
    int x = static_cast<int>(std::floor(e2 * 0.30102999566398120));
    double m = scaled(5 - x);
    // The product is off by a few units in its last place (about 1e-10 here): near a
    // half, or near the ends of the range of six digits, the exact path decides.
    constexpr double kDoubt = 1e-6;
    if (std::fabs(m - 99999.5) < kDoubt || std::fabs(m - 999999.5) < kDoubt)
        return exactly(out, v);
    if (m < 99999.5) {
        --x;
        m = scaled(5 - x);
    } else if (m >= 999999.5) {
        ++x;
        m = scaled(5 - x);
    }
    const double whole = std::floor(m);
    const double fraction = m - whole;
    if (std::fabs(fraction - 0.5) < kDoubt || m < 99999.5 || m >= 999999.5)
        return exactly(out, v);
    std::uint32_t n = static_cast<std::uint32_t>(whole) + (fraction > 0.5 ? 1 : 0);
    if (n == 1000000) {
        n = 100000;
        ++x;
    }
    if (n < 100000 || n > 999999)
        return exactly(out, v);

    char d[6];
    sixDigits(d, n);
    int last = 5;  // the last significant digit once trailing zeros are dropped
    while (last > 0 && d[last] == '0')
        --last;
    char* o = out;
    if (v < 0)
        *o++ = '-';
    if (x < -4 || x >= 6) {
        *o++ = d[0];
        if (last > 0) {
            *o++ = '.';
            std::memcpy(o, d + 1, static_cast<size_t>(last));
            o += last;
        }
        *o++ = 'e';
        *o++ = x < 0 ? '-' : '+';
        int e = x < 0 ? -x : x;
        if (e >= 100) {
            *o++ = char('0' + e / 100);
            e %= 100;
        }
        *o++ = char('0' + e / 10);
        *o++ = char('0' + e % 10);
        return o;
    }
    if (x >= 0) {
        // x + 1 digits before the point, the rest after it.
        std::memcpy(o, d, static_cast<size_t>(x + 1));
        o += x + 1;
        if (last > x) {
            *o++ = '.';
            std::memcpy(o, d + x + 1, static_cast<size_t>(last - x));
            o += last - x;
        }
        return o;
    }
    *o++ = '0';
    *o++ = '.';
    for (int i = 0; i < -x - 1; ++i)
        *o++ = '0';
    std::memcpy(o, d, static_cast<size_t>(last + 1));
    return o + last + 1;
}

char* format_probability(char* out, double v, int precision, double negligible)
{
    if (v <= 0 && v >= -negligible)
        v = 0.0;
    if (precision <= 0 || precision == 6)
        return format_g6(out, v);
    // No double needs more than 17 digits to read back; more would not fit in out.
    precision = precision > 17 ? 17 : precision;
    return std::to_chars(out, out + 32, v, std::chars_format::general, precision).ptr;
}

std::string rate_text(double rate)
{
    const float want = float(rate);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", rate);
    if (std::strtof(buf, nullptr) == want)
        return buf;
    for (int digits = 0; digits <= 8; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*e", digits, rate);
        if (std::strtof(buf, nullptr) == want)
            return buf;
    }
    std::snprintf(buf, sizeof buf, "%.9e", rate);
    return buf;
}
