/*
 * Implements Decimal as a signed 128-bit coefficient with a decimal scale; each result must fit in
 * ±(10^38 − 1) or an exception is thrown. Checked helpers do the arithmetic: power, multiply, add
 * and divideRounded. Operators first align scales through withScale, then combine coefficients,
 * and the private constructor validates both the coefficient and the scale. Parsing builds the
 * coefficient digit by digit; toString, comparison and toInt64 split it into whole and fraction
 * with the table of powers of ten.
 */
#include "decimal/decimal.h"

#include <algorithm>
#include <array>
#include <limits>
#include <ostream>
#include <stdexcept>

namespace zv {
namespace {

__extension__ typedef __int128 Int;

// Holds 10^0 through 10^38; 10^38 still fits in signed 128 bits (about 1.7 × 10^38 at most).
constexpr std::array<Int, Decimal::maxDigits + 1> makePowers() {
    std::array<Int, Decimal::maxDigits + 1> powers{};
    powers[0] = 1;
    for (std::size_t i = 1; i < powers.size(); ++i)
        powers[i] = powers[i - 1] * 10;
    return powers;
}
constexpr auto powersOfTen = makePowers();
// 38 nines, the largest magnitude a coefficient may have.
constexpr Int limit = powersOfTen[Decimal::maxDigits] - 1;

[[noreturn]] void overflow() {
    throw std::overflow_error("decimal value out of range");
}

Int checked(Int value) {
    if (value > limit || value < -limit)
        overflow();
    return value;
}

Int power(int exponent) {
    // Only exponents 0 to 38 have a table entry; anything else counts as overflow, which is how a
    // rescale by more than 38 digits fails.
    if (exponent < 0 || exponent > Decimal::maxDigits)
        overflow();
    return powersOfTen[exponent];
}

Int multiply(Int a, Int b) {
    Int product;
    // The builtin catches a wrap of the 128-bit product; checked then applies the 38-digit limit.
    if (__builtin_mul_overflow(a, b, &product))
        overflow();
    return checked(product);
}

Int add(Int a, Int b) {
    Int sum;
    if (__builtin_add_overflow(a, b, &sum))
        overflow();
    return checked(sum);
}

Int magnitude(Int value) {
    return value < 0 ? -value : value;
}

// numerator / denominator rounded to an integer.
Int divideRounded(Int numerator, Int denominator, RoundingMode mode) {
    // Moving the sign to the numerator makes the denominator positive, so the truncated quotient
    // and the numerator's sign alone decide which way to round.
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    Int quotient = numerator / denominator;
    const Int remainder = magnitude(numerator % denominator);
    if (remainder == 0 || mode == RoundingMode::TowardZero)
        return quotient;
    const Int rest = denominator - remainder; // compare 2r with d without overflow
    // Example: 1 / 8 at two places is 100 / 8, so quotient 12, remainder 4, rest 4, a tie; half
    // even keeps the even 12 (0.12), half away gives 13.
    const bool up = remainder > rest ||
                    (remainder == rest && (mode == RoundingMode::HalfAwayFromZero || quotient % 2 != 0));
    if (up)
        quotient += numerator < 0 ? -1 : 1;
    return quotient;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Expects a non-negative value; the do-while yields "0" for zero.
std::string digitsOf(Int value) {
    std::string digits;
    do {
        digits.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value != 0);
    std::reverse(digits.begin(), digits.end());
    return digits;
}

} // namespace

// Every Decimal passes here, which rejects a coefficient beyond 38 digits and a scale outside 0 to
// 30.
Decimal::Decimal(Int coefficient, int scale) : coefficient_(checked(coefficient)), scale_(scale) {
    if (scale < 0 || scale > maxScale)
        throw std::overflow_error("decimal scale out of range");
}

Decimal Decimal::withScale(int scale) const {
    // Can only raise the scale: a lower target gives a negative exponent, which power throws on.
    return Decimal(multiply(coefficient_, power(scale - scale_)), scale);
}

std::optional<Decimal> Decimal::parse(std::string_view text) {
    // Only ASCII blanks are trimmed, and only at the ends, so "- 1" and "1 000" reach the loop and
    // fail on the blank.
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    Int coefficient = 0;
    int digits = 0;
    int significant = 0;
    int scale = 0;
    bool point = false;
    for (char c : text) {
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            ++digits;
            // Leading zeros do not count toward the 38 digits, so "0007.010" passes with
            // coefficient 7010 and scale 3; checking before the multiply keeps the coefficient
            // below 10^38.
            if (coefficient != 0 || c != '0')
                ++significant;
            if (significant > maxDigits)
                return std::nullopt;
            coefficient = coefficient * 10 + (c - '0');
            // Every digit after the point adds to the scale, trailing zeros included, so "12.50"
            // keeps scale 2; a second point reaches the else branch and fails.
            if (point && ++scale > maxScale)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    // Rejects texts with no digit at all, such as "", "-", "." and "+.".
    if (digits == 0)
        return std::nullopt;
    // "-0.00" gives coefficient 0, so the result does not count as negative.
    return Decimal(negative ? -coefficient : coefficient, scale);
}

Decimal Decimal::fromInt(long long value) {
    return Decimal(value, 0);
}

long long Decimal::toInt64() const {
    const Int divisor = powersOfTen[scale_];
    // Example: "12.00" has coefficient 1200 and divisor 100, so it returns 12.
    if (coefficient_ % divisor != 0)
        throw std::domain_error("decimal value " + toString() + " is not a whole number");
    const Int whole = coefficient_ / divisor;
    if (whole > std::numeric_limits<long long>::max() || whole < std::numeric_limits<long long>::min())
        overflow();
    return static_cast<long long>(whole);
}

std::string Decimal::toString() const {
    std::string digits = digitsOf(magnitude(coefficient_));
    if (scale_ > 0) {
        // Example: coefficient -5 at scale 2 gives digits "5", padded to "005", then the point
        // makes "0.05", and the sign makes "-0.05".
        if (digits.size() <= static_cast<std::size_t>(scale_))
            digits.insert(0, scale_ + 1 - digits.size(), '0');
        digits.insert(digits.size() - scale_, 1, '.');
    }
    return coefficient_ < 0 ? "-" + digits : digits;
}

Decimal Decimal::operator-() const {
    return Decimal(-coefficient_, scale_);
}

Decimal operator+(const Decimal& a, const Decimal& b) {
    const int scale = std::max(a.scale_, b.scale_);
    // Aligning can throw: largest + 0.1 needs 39 digits at one decimal place.
    return Decimal(add(a.withScale(scale).coefficient_, b.withScale(scale).coefficient_), scale);
}

Decimal operator-(const Decimal& a, const Decimal& b) {
    return a + -b;
}

Decimal operator*(const Decimal& a, const Decimal& b) {
    // The scales add, and the constructor throws once their sum passes 30.
    return Decimal(multiply(a.coefficient_, b.coefficient_), a.scale_ + b.scale_);
}

Decimal Decimal::divide(const Decimal& divisor, int scale, RoundingMode mode) const {
    if (divisor.isZero())
        throw std::domain_error("decimal division by zero");
    if (scale < 0 || scale > maxScale)
        throw std::overflow_error("decimal scale out of range");
    // this / divisor = (c1 / c2) * 10^(s2 - s1); scaled by 10^scale.
    const int exponent = scale - scale_ + divisor.scale_;
    Int numerator = coefficient_;
    Int denominator = divisor.coefficient_;
    // Examples: 10 / 0.25 at scale 0 has exponent 2, so 1000 / 25 = 40. 0.001 / 1000 at scale 6
    // has exponent 3, so 1000 / 1000 = 1, printed 0.000001.
    if (exponent >= 0)
        numerator = multiply(numerator, power(exponent));
    else
        denominator = multiply(denominator, power(-exponent));
    return Decimal(divideRounded(numerator, denominator, mode), scale);
}

Decimal Decimal::round(int places, RoundingMode mode) const {
    if (places > maxScale || places < -maxDigits)
        throw std::overflow_error("decimal scale out of range");
    // Raising the scale only appends zeros, so it is exact.
    if (places >= scale_)
        return withScale(places);
    // Example: 1225 at -1, half even: 1225 / 10 is 122 remainder 5, a tie kept at even 122, then ×
    // 10 gives 1220 at scale 0.
    const Int rounded = divideRounded(coefficient_, power(scale_ - places), mode);
    if (places >= 0)
        return Decimal(rounded, places);
    return Decimal(multiply(rounded, power(-places)), 0);
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
    // Whole parts first, then the fractions at a common scale (never overflows).
    const Int wholeA = a.coefficient_ / powersOfTen[a.scale_];
    const Int wholeB = b.coefficient_ / powersOfTen[b.scale_];
    if (wholeA != wholeB)
        return wholeA <=> wholeB;
    const int scale = std::max(a.scale_, b.scale_);
    const Int fractionA = a.coefficient_ % powersOfTen[a.scale_] * powersOfTen[scale - a.scale_];
    const Int fractionB = b.coefficient_ % powersOfTen[b.scale_] * powersOfTen[scale - b.scale_];
    return fractionA <=> fractionB;
}

std::ostream& operator<<(std::ostream& out, const Decimal& value) {
    return out << value.toString();
}

} // namespace zv
