/*
 * Reads and writes the scale sections of the ini through ScaleSettings, keeping every value as
 * text. Texts are converted to integers only where needed, through parseInteger. Key characters
 * are translated to the GBK bytes the indicator sends. usecount is handled as a list of scale
 * numbers, each followed by a comma.
 */
#include "ScaleSettings.h"

#include "devices/device_error.h"
#include "text/gbk.h"

#include <charconv>

namespace hestova {

std::string scaleSection(int number) {
    return std::string(scaleListSection) + std::to_string(number);
}

std::string ScaleSettings::commSettings() const {
    return baud + "," + parity + "," + dataBits + "," + stopBits;
}

FrameCut ScaleSettings::frameCut() const {
    return {keyBytes(keychar), integerOr(start, 0), integerOr(length, 0)};
}

std::string keyBytes(std::string_view utf8Key) {
    try {
        // A conversion failure is thrown again as a DeviceError, so the error box tells the
        // operator which key characters to correct.
        return zv::utf8ToGbk(utf8Key);
    } catch (const zv::EncodingError&) {
        throw zv::DeviceError("关键字符“" + std::string(utf8Key) +
                              "”中有称重仪表发不出的字符，请在“称重仪器设置”中改正。");
    }
}

ScaleSettings readScaleSettings(const zv::IniFile& ini, int number) {
    return readScaleSettings(ini, scaleSection(number));
}

ScaleSettings readScaleSettings(const zv::IniFile& ini, const std::string& section) {
    ScaleSettings s;
    auto read = [&](std::string_view key, std::string& value) {
        // The field's current value is the fallback, so a missing key keeps the struct's default.
        value = ini.readString(section, key, value);
    };
    read("name", s.name);
    read("comport", s.comport);
    read("comset1", s.baud);
    read("comset2", s.parity);
    read("comset3", s.dataBits);
    read("comset4", s.stopBits);
    read("threshold", s.threshold);
    read("strstart", s.start);
    read("strlen", s.length);
    read("keychar", s.keychar);
    // Only exactly "1" counts as reversed; any other text reads as forward.
    s.reversed = ini.readString(section, "return", "0") == "1";
    return s;
}

void writeScaleSettings(zv::IniFile& ini, int number, const ScaleSettings& s) {
    const std::string section = scaleSection(number);
    ini.writeString(section, "name", s.name);
    ini.writeString(section, "seq", s.name);
    ini.writeString(section, "comport", s.comport);
    ini.writeString(section, "comset1", s.baud);
    ini.writeString(section, "comset2", s.parity);
    ini.writeString(section, "comset3", s.dataBits);
    ini.writeString(section, "comset4", s.stopBits);
    ini.writeString(section, "threshold", s.threshold);
    ini.writeString(section, "strstart", s.start);
    ini.writeString(section, "strlen", s.length);
    ini.writeString(section, "keychar", s.keychar);
    ini.writeString(section, "return", s.reversed ? "1" : "0");
}

int currentScale(const zv::IniFile& ini) {
    return integerOr(ini.readString(scaleListSection, "current", "1"), 1);
}

int scaleCount(const zv::IniFile& ini) {
    return integerOr(ini.readString(scaleListSection, "count", "1"), 1);
}

std::set<int> parseUseCount(std::string_view text) {
    std::set<int> scales;
    // Each piece before a comma that parses as an integer is kept and the others are skipped.
    // "1,2," gives {1, 2}, "1,x,3" gives {1, 3}, and duplicates collapse in the set.
    while (!text.empty()) {
        const auto comma = text.find(',');
        if (auto n = parseInteger(text.substr(0, comma)))
            scales.insert(*n);
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return scales;
}

std::string formatUseCount(const std::vector<int>& scales) {
    std::string text;
    for (int n : scales)
        text += std::to_string(n) + ",";
    return text;
}

std::optional<int> parseInteger(std::string_view text) {
    // Only spaces are skipped; an empty or all-blank text has no integer.
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(first);
    // from_chars accepts a minus sign but not a plus, so a leading plus is removed here.
    if (text.front() == '+')
        text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing characters, a value out of int's range, or nothing left after the sign all give
    // nullopt. " +12" gives 12, while "12 " and "+" give none.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

int integerOr(std::string_view text, int fallback) {
    return parseInteger(text).value_or(fallback);
}

} // namespace hestova
