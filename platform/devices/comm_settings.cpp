/*
 * Turns a comm control settings text such as "9600,n,8,1" into SerialSettings, or throws
 * DeviceError quoting the whole text and the reason. The text is split at every comma and each
 * field is trimmed of spaces. The fields are checked in the order baud, parity, data bits, stop
 * bits, so the first bad field decides the message.
 */
#include "devices/comm_settings.h"

#include <array>
#include <charconv>
#include <string>
#include <utility>
#include <vector>

namespace zv {
namespace {

// Every rejection goes through here, so each message quotes the untrimmed input, e.g. 'serial port
// settings "9600,x,8,1": parity must be n, e, o, m or s'.
[[noreturn]] void refuse(std::string_view text, const char* why) {
    throw DeviceError("serial port settings \"" + std::string(text) + "\": " + why);
}

// Only spaces are removed; a tab stays in the field and makes a number field fail.
std::string_view trimmed(std::string_view field) {
    while (!field.empty() && field.front() == ' ')
        field.remove_prefix(1);
    while (!field.empty() && field.back() == ' ')
        field.remove_suffix(1);
    return field;
}

// from_chars stops at the first non-digit, so the end check rejects "96a0", and an empty field is
// refused explicitly; "-9600" does parse and is left to the callers' range checks.
int number(std::string_view text, std::string_view field, const char* why) {
    field = trimmed(field);
    int value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.empty() || error != std::errc() || end != field.data() + field.size())
        refuse(text, why);
    return value;
}

} // namespace

SerialSettings parseCommSettings(std::string_view text) {
    std::vector<std::string_view> fields;
    // An empty text or a trailing comma still yields a field, so "9600,n,8," has four fields with
    // the last one empty.
    for (std::string_view rest = text;;) {
        const auto comma = rest.find(',');
        fields.push_back(rest.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    if (fields.size() != 4)
        refuse(text, "expected baud,parity,data bits,stop bits");
    SerialSettings settings;
    settings.baudRate = number(text, fields[0], "the baud rate is not a number");
    if (!isStandardBaudRate(settings.baudRate))
        refuse(text, "unsupported baud rate");

    static constexpr std::array<std::pair<char, Parity>, 5> parities{{{'n', Parity::None},
                                                                      {'e', Parity::Even},
                                                                      {'o', Parity::Odd},
                                                                      {'m', Parity::Mark},
                                                                      {'s', Parity::Space}}};
    const std::string_view parity = trimmed(fields[1]);
    bool known = false;
    for (const auto& [letter, value] : parities)
        if (parity.size() == 1 && (parity[0] | 0x20) == letter) {
            settings.parity = value;
            known = true;
        }
    if (!known)
        refuse(text, "parity must be n, e, o, m or s");

    settings.dataBits = number(text, fields[2], "data bits are not a number");
    if (settings.dataBits < 5 || settings.dataBits > 8)
        refuse(text, "data bits must be 5 to 8");

    const std::string_view stop = trimmed(fields[3]);
    if (stop == "1")
        settings.stopBits = StopBits::One;
    else if (stop == "2" || (stop == "1.5" && settings.dataBits == 5))
        settings.stopBits = StopBits::Two; // the UART sends 1.5 stop bits after 5 data bits
    else
        refuse(text, "stop bits must be 1 or 2 (1.5 with 5 data bits)");
    return settings;
}

} // namespace zv
