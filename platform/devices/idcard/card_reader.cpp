/*
 * Backs the simulated ID-card reader: it parses card files into Card and holds the process-wide
 * reader state used by both reader libraries. card() calls readCardFile afresh on every request,
 * so editing the card file changes what the next read returns.
 */
#include "card_reader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string_view>

namespace zv::idcard {
namespace {

// Returns an empty view when the text is only whitespace; once a first non-blank character was
// found, find_last_not_of cannot fail.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

std::optional<Card> readCardFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    Card card;
    const std::map<std::string_view, std::string Card::*> keys = {
        {"姓名", &Card::name},          {"性别", &Card::sex},           {"民族", &Card::nation},
        {"出生", &Card::birthDate},     {"住址", &Card::address},       {"公民身份号码", &Card::idNumber},
        {"签发机关", &Card::authority}, {"有效期起", &Card::validFrom}, {"有效期止", &Card::validTo},
        {"照片", &Card::photo}};
    std::string line;
    // Lines without '=' and unknown keys are skipped, a repeated key keeps its last value, and a
    // missing key leaves its field empty.
    while (std::getline(file, line)) {
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const auto key = keys.find(trimmed(std::string_view(line).substr(0, equals)));
        if (key != keys.end())
            card.*(key->second) = trimmed(std::string_view(line).substr(equals + 1));
    }
    if (!card.photo.empty()) {
        const std::filesystem::path photo(card.photo);
        if (photo.is_relative())
            card.photo = (std::filesystem::path(path).parent_path() / photo).string();
    }
    return card;
}

bool SimulatedReader::open(int port) {
    const auto& ports = setup_.ports;
    // A failed open also closes a reader that was open before.
    open_ = port == 0 ? !ports.empty() : std::find(ports.begin(), ports.end(), port) != ports.end();
    return open_;
}

std::optional<Card> SimulatedReader::card() const {
    return setup_.cardFile.empty() ? std::nullopt : readCardFile(setup_.cardFile);
}

bool SimulatedReader::writePhoto(const Card& card, const std::string& name) const {
    if (card.photo.empty())
        return false;
    std::filesystem::path target(name);
    if (target.is_relative())
        target = std::filesystem::path(setup_.photoFolder) / target;
    std::error_code error;
    // A directory failure is not reported here; copy_file then fails and sets the result.
    std::filesystem::create_directories(target.parent_path(), error);
    return std::filesystem::copy_file(card.photo, target, std::filesystem::copy_options::overwrite_existing,
                                      error);
}

SimulatedReader& simulatedReader() {
    // Created on first use and shared by every caller in the process.
    static SimulatedReader reader;
    return reader;
}

} // namespace zv::idcard
