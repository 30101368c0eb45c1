// Exact decimal numbers for money, weights and prices.
#pragma once

#include <compare>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace zv {

enum class RoundingMode {
    HalfEven,         // an exact half goes to the even neighbour (1234.5 -> 1234, 1235.5 -> 1236)
    HalfAwayFromZero, // an exact half goes away from zero (913.5 -> 914, -913.5 -> -914)
    TowardZero,       // the digits beyond the kept places are dropped
};

// A value coefficient * 10^-scale with up to 38 significant digits and a scale of 0 to maxScale.
// Sums, differences and products are exact; a result that does not fit throws std::overflow_error
// (never wraps). The scale is kept as written: "1.50" has scale 2 and prints as "1.50", yet compares
// equal to "1.5".
class Decimal {
public:
    static constexpr int maxDigits = 38;
    static constexpr int maxScale = 30;

    constexpr Decimal() = default;

    // User text: optional blanks, an optional sign, digits with an optional fraction after ".",
    // optional blanks (" -12.50 ", "+3", ".5", "7."). Exponents ("1e3"), thousands separators
    // ("1,000"), other characters, or more than maxDigits digits / maxScale places give nullopt.
    static std::optional<Decimal> parse(std::string_view text);
    static Decimal fromInt(long long value);

    // The value as an integer; throws std::domain_error when it has a fraction and
    // std::overflow_error when it does not fit.
    long long toInt64() const;
    // Plain text with "." and the value's scale, no exponent ("-0.05", "1183.40").
    std::string toString() const;

    int scale() const { return scale_; }
    bool isZero() const { return coefficient_ == 0; }
    bool isNegative() const { return coefficient_ < 0; }

    Decimal operator-() const;
    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    friend Decimal operator*(const Decimal& a, const Decimal& b);

    // this / divisor rounded to `scale` places; throws std::domain_error for a zero divisor.
    Decimal divide(const Decimal& divisor, int scale, RoundingMode mode) const;
    // Rounded to `places` decimals; the result has scale `places`. Negative places round to tens,
    // hundreds, ... (round(-1) of 1225 is 1220 half even) and give scale 0.
    Decimal round(int places, RoundingMode mode) const;

    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);
    friend bool operator==(const Decimal& a, const Decimal& b) { return (a <=> b) == 0; }
    friend std::ostream& operator<<(std::ostream& out, const Decimal& value);

private:
    __extension__ typedef __int128 Int;

    Decimal(Int coefficient, int scale);
    Decimal withScale(int scale) const;

    Int coefficient_ = 0;
    int scale_ = 0;
};

} // namespace zv
