#include "io/format_general.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

std::size_t copy_text(char const* text, char* out)
{
    std::size_t const length = std::strlen(text);
    std::memcpy(out, text, length);
    return length;
}

// The exact conversion: correct for every double, but several times slower.
std::size_t precise(double value, char* out)
{
    auto const result = std::to_chars(out, out + format_general_capacity, value, std::chars_format::general, 6);
    return static_cast<std::size_t>(result.ptr - out);
}

// A whole number below a million (node ids: a good part of a result file),
// printed as its digits.
std::size_t whole_text(bool negative, double magnitude, char* out)
{
    char digits[8];
    int count = 0;
    for (auto whole = static_cast<long>(magnitude); whole > 0; whole /= 10)
        digits[count++] = static_cast<char>('0' + whole % 10);
    char* q = out;
    if (negative) *q++ = '-';
    while (count > 0) *q++ = digits[--count];
    return static_cast<std::size_t>(q - out);
}

// Six significant digits, trailing zeros dropped (count of them kept), and
// the decimal exponent of the first.
struct significant_digits {
    char digits[6];
    int count;
    int exponent;
};

constexpr double exact_powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// With e the decimal exponent, |value| / 10^(e-5) is computed with one
// rounding (powers of ten up to 1e22 are exact doubles), so its nearest
// integer is the six significant digits, unless it lies so close to a tie
// that the rounding could matter. False in that case, and for exponents
// outside the exact powers: the exact path decides.
bool six_digits(double magnitude, significant_digits& d)
{
    double const* const powers = exact_powers;
    int exponent = static_cast<int>(std::floor(std::log10(magnitude)));
    double scaled = 0.0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        int const shift = 5 - exponent;
        if (shift > 22 || shift < -22) return false;
        scaled = shift >= 0 ? magnitude * powers[shift] : magnitude / powers[-shift];
        if (scaled < 1e5)
            --exponent;
        else if (scaled >= 1e6)
            ++exponent;
        else
            break;
    }
    if (!(scaled >= 1e5 && scaled < 1e6)) return false;
    double const whole = std::floor(scaled);
    double const fraction = scaled - whole;
    if (std::fabs(fraction - 0.5) < 1e-6) return false;
    long digits_value = static_cast<long>(whole) + (fraction > 0.5 ? 1 : 0);
    if (digits_value == 1000000) {
        digits_value = 100000;
        ++exponent;
    }
    for (int i = 5; i >= 0; --i) {
        d.digits[i] = static_cast<char>('0' + digits_value % 10);
        digits_value /= 10;
    }
    d.count = 6;
    while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
    d.exponent = exponent;
    return true;
}

// The digits as %g places them: scientific notation below 1e-4 and from
// 1e6 on, else a plain decimal.
std::size_t place_digits(bool negative, significant_digits const& d, char* out)
{
    char* q = out;
    if (negative) *q++ = '-';
    if (d.exponent < -4 || d.exponent >= 6) {
        *q++ = d.digits[0];
        if (d.count > 1) {
            *q++ = '.';
            for (int i = 1; i < d.count; ++i) *q++ = d.digits[i];
        }
        *q++ = 'e';
        *q++ = d.exponent < 0 ? '-' : '+';
        int const size = d.exponent < 0 ? -d.exponent : d.exponent;
        *q++ = static_cast<char>('0' + size / 10);
        *q++ = static_cast<char>('0' + size % 10);
    } else if (d.exponent >= 0) {
        for (int i = 0; i <= d.exponent; ++i) *q++ = i < d.count ? d.digits[i] : '0';
        if (d.count > d.exponent + 1) {
            *q++ = '.';
            for (int i = d.exponent + 1; i < d.count; ++i) *q++ = d.digits[i];
        }
    } else {
        *q++ = '0';
        *q++ = '.';
        for (int i = 0; i < -d.exponent - 1; ++i) *q++ = '0';
        for (int i = 0; i < d.count; ++i) *q++ = d.digits[i];
    }
    return static_cast<std::size_t>(q - out);
}

}  // namespace

// Fast paths for whole numbers and for six digits that rounding cannot
// disturb; the rest takes the exact path.
std::size_t format_general(double value, char* out)
{
    // to_chars leaves the sign off a NaN's text; the stream writes "-nan".
    if (std::isnan(value)) return copy_text(std::signbit(value) ? "-nan" : "nan", out);
    if (value == 0.0) return copy_text(std::signbit(value) ? "-0" : "0", out);
    double const magnitude = std::fabs(value);
    if (magnitude < 1e6 && magnitude == std::floor(magnitude)) return whole_text(std::signbit(value), magnitude, out);
    significant_digits d;
    if (!(magnitude >= 1e-17 && magnitude < 1e27) || !six_digits(magnitude, d)) return precise(value, out);
    return place_digits(std::signbit(value), d, out);
}

double format_general_value(double const value)
{
    if (!std::isfinite(value) || value == 0.0) return value;
    double const magnitude = std::fabs(value);
    if (magnitude < 1e6 && magnitude == std::floor(magnitude)) return value;
    significant_digits d;
    if (magnitude >= 1e-17 && magnitude < 1e27 && six_digits(magnitude, d)) {
        double digits = 0.0;
        for (int i = 0; i < 6; ++i) digits = 10.0 * digits + (i < d.count ? d.digits[i] - '0' : 0);
        int const shift = d.exponent - 5;
        if (shift >= -22 && shift <= 22) {
            double const back = shift >= 0 ? digits * exact_powers[shift] : digits / exact_powers[-shift];
            return std::signbit(value) ? -back : back;
        }
    }
    char text[format_general_capacity];
    std::size_t const length = format_general(value, text);
    double back = value;
    std::from_chars(text, text + length, back);
    return back;
}
