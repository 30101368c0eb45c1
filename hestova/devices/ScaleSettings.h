// The weighbridge scales in qz.ini: [称重器] (the list) and one [称重器n] per scale.
#pragma once

#include "WeightFrame.h"
#include "ini/ini_file.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace hestova {

inline constexpr std::string_view scaleListSection = "称重器";

// "称重器" followed by the scale number.
std::string scaleSection(int number);

// One scale's keys, as text. Missing keys read as the values the scale port uses, so a scale that
// was never set up shows and saves a working configuration.
struct ScaleSettings {
    std::string name = "xx";
    std::string comport = "1";
    std::string baud = "9600";  // comset1
    std::string parity = "n";   // comset2
    std::string dataBits = "8"; // comset3
    std::string stopBits = "1"; // comset4
    std::string threshold = "12";
    std::string start = "4";    // strstart
    std::string length = "5";   // strlen
    std::string keychar = "xx"; // UTF-8 like every text here
    bool reversed = false;      // return = "1"

    // The serial settings text: baud, parity, data bits and stop bits joined by ",".
    std::string commSettings() const;
    // Where the weight sits (the key as GBK bytes, as frames come); start and length that are not
    // integers count as 0. Throws keyBytes' error.
    FrameCut frameCut() const;
};

// Key characters as the indicator sends them: GBK bytes. Throws zv::DeviceError, with a message for
// the operator, for a character that GBK cannot hold.
std::string keyBytes(std::string_view utf8Key);

ScaleSettings readScaleSettings(const zv::IniFile& ini, int number);
ScaleSettings readScaleSettings(const zv::IniFile& ini, const std::string& section);
// Writes every key of [称重器n]; seq repeats the name, return is "1" or "0".
void writeScaleSettings(zv::IniFile& ini, int number, const ScaleSettings& settings);

// [称重器] current (default 1; not an integer gives 1).
int currentScale(const zv::IniFile& ini);
// [称重器] count (default 1; not an integer gives 1).
int scaleCount(const zv::IniFile& ini);

// The scales of a usecount text such as "1,2,": each number followed by a comma.
std::set<int> parseUseCount(std::string_view text);
std::string formatUseCount(const std::vector<int>& scales);

// Integer conversion of ini and field texts: optional leading blanks, an optional sign, digits.
std::optional<int> parseInteger(std::string_view text);
int integerOr(std::string_view text, int fallback);

} // namespace hestova
