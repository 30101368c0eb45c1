/*
 * Parses the simulator's line-based configuration text into a SimConfig. Each line loses
 * everything from '#' on and its surrounding blanks; a "[card]" line appends a SimCard with
 * default values, and each "key = value" line after it sets one field of the latest card through
 * SetCardKey. Before the first card only "step" is accepted. The helpers turn values into numbers,
 * repeat modes, identity bytes and signal-loss spans, throwing std::invalid_argument on anything
 * they cannot read, and ParseSimConfig turns any such logic_error into one runtime_error naming
 * the line.
 */
#include "carddriver/sim_config.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace carddriver {
namespace {

std::string Trim(const std::string& s) {
    // Strips spaces, tabs and carriage returns from both ends; a line made only of those becomes
    // empty.
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

std::uint64_t Number(const std::string& text) {
    std::size_t used = 0;
    // Base 0 lets std::stoull take decimal, "0x" hex and leading-zero octal, so "15", "0xF" and
    // "017" all give 15; it throws invalid_argument or out_of_range, both logic_errors the parser
    // catches.
    const unsigned long long value = std::stoull(text, &used, 0);
    // Trailing characters are rejected, so "12abc" fails rather than reading as 12.
    if (used != text.size()) {
        throw std::invalid_argument(text);
    }
    return value;
}

std::vector<std::uint64_t> Numbers(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::uint64_t> values;
    // Splits on whitespace; an empty text gives an empty vector.
    for (std::string word; in >> word;) {
        values.push_back(Number(word));
    }
    return values;
}

Repeat RepeatOf(const std::string& text) {
    if (text == "once") {
        return Repeat::Once;
    }
    if (text == "always") {
        return Repeat::Always;
    }
    // "0" is accepted for never, but "1" is not accepted for once and throws.
    if (text == "never" || text == "0") {
        return Repeat::Never;
    }
    throw std::invalid_argument(text);
}

std::array<std::uint8_t, 16> IdentityOf(const std::string& hex) {
    // Exactly 32 hex digits, two per byte, with no prefix or separators.
    if (hex.size() != 32) {
        throw std::invalid_argument(hex);
    }
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Each pair is parsed as a hex literal, so "aa" becomes 0xaa.
        bytes[i] = static_cast<std::uint8_t>(Number("0x" + hex.substr(2 * i, 2)));
    }
    return bytes;
}

// "slot first last", both ends in frames or both in seconds ("5s").
SignalLoss SignalLossOf(const std::string& text) {
    std::istringstream in(text);
    std::string slot, first, last, rest;
    in >> slot >> first >> last;
    // Exactly three words are required: a missing last end or a fourth word throws.
    if (last.empty() || (in >> rest)) {
        throw std::invalid_argument(text);
    }
    SignalLoss loss;
    loss.slot = static_cast<unsigned>(Number(slot));
    // The unit comes from the first end's suffix and the last end must match it, so "1 5s 12"
    // throws.
    loss.inSeconds = first.back() == 's';
    if ((last.back() == 's') != loss.inSeconds) {
        throw std::invalid_argument(text);
    }
    if (loss.inSeconds) {
        first.pop_back();
        last.pop_back();
    }
    // The suffix has already been removed, so "5s" reads as 5; a bare "s" leaves an empty word
    // that Number rejects.
    loss.first = Number(first);
    loss.last = Number(last);
    // Only slots 0 and 1 exist, and the span is inclusive, so equal ends cover one frame or one
    // second.
    if (loss.slot > 1 || loss.first > loss.last) {
        throw std::invalid_argument(text);
    }
    return loss;
}

void SetCardKey(SimCard& card, const std::string& key, const std::string& value) {
    if (key == "bus") {
        card.bus = static_cast<std::uint32_t>(Number(value));
    } else if (key == "slot") {
        card.slot = static_cast<std::uint32_t>(Number(value));
    } else if (key == "functions") {
        card.functions = static_cast<unsigned>(Number(value));
        // The range is checked after the assignment, but the throw ends the whole parse, so the
        // value never reaches a returned config.
        if (card.functions < 1 || card.functions > 4) {
            throw std::invalid_argument(value);
        }
    } else if (key == "audio") {
        // Any nonzero number turns audio on.
        card.audio = Number(value) != 0;
    } else if (key == "model") {
        card.model = static_cast<std::uint8_t>(Number(value));
    } else if (key == "audio_mask") {
        card.audioMask = static_cast<std::uint16_t>(Number(value));
    } else if (key == "input_word") {
        card.inputWord = static_cast<std::uint32_t>(Number(value));
    } else if (key == "identity") {
        card.identity = IdentityOf(value);
    } else if (key == "foreign_chip") {
        card.foreignChipFunction = static_cast<int>(Number(value));
    } else if (key == "location_fails") {
        card.locationFailsFunction = static_cast<int>(Number(value));
    } else if (key == "config_read_fails") {
        card.configReadFails = RepeatOf(value);
    } else if (key == "readback_differs") {
        card.readbackDiffers = RepeatOf(value);
    } else if (key == "start_capture_fails") {
        card.startCaptureFails = Number(value) != 0;
    } else if (key == "slot_word") {
        const auto v = Numbers(value);
        if (v.size() != 2) {
            throw std::invalid_argument(value);
        }
        // "4 3" appends a fault for frame 4 carrying word 3, the word cut to 32 bits; repeated
        // keys add faults rather than replace them.
        card.slotWordFaults.push_back({v[0], static_cast<std::uint32_t>(v[1])});
    } else if (key == "no_signal") {
        // Each no_signal line appends another span; spans may overlap.
        card.signalLosses.push_back(SignalLossOf(value));
    } else {
        throw std::invalid_argument(key);
    }
}

} // namespace

SimConfig ParseSimConfig(const std::string& text) {
    SimConfig config;
    std::istringstream in(text);
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        // Everything from the first '#' is a comment, even inside a value.
        line = Trim(line.substr(0, line.find('#')));
        if (line.empty()) {
            continue;
        }
        try {
            if (line == "[card]") {
                // Keys that follow apply to this card until the next "[card]".
                config.cards.emplace_back();
                continue;
            }
            const auto equals = line.find('=');
            if (equals == std::string::npos) {
                throw std::invalid_argument(line);
            }
            const std::string key = Trim(line.substr(0, equals));
            const std::string value = Trim(line.substr(equals + 1));
            // Global keys must precede the first card; "step" after it goes to SetCardKey and
            // fails as unknown.
            if (config.cards.empty()) {
                if (key != "step") {
                    throw std::invalid_argument(key);
                }
                config.stepMode = Number(value) != 0;
            } else {
                SetCardKey(config.cards.back(), key, value);
            }
        } catch (const std::logic_error&) {
            throw std::runtime_error("card simulator configuration, line " + std::to_string(lineNumber) +
                                     ": cannot read \"" + line + "\"");
        }
    }
    return config;
}

SimConfig LoadSimConfig(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) {
        throw std::runtime_error("card simulator configuration: cannot open " + file.string());
    }
    std::ostringstream text;
    // The whole file is read into memory first, so reported line numbers match the file.
    text << in.rdbuf();
    return ParseSimConfig(text.str());
}

SimConfig DefaultSimConfig() {
    SimConfig config;
    // The single card keeps SimCard's default field values.
    config.cards.emplace_back();
    return config;
}

} // namespace carddriver
