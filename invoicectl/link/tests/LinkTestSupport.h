// Helpers of the engine tests: a private namespace of shared blocks and messages per test, GBK texts.
#pragma once

#include "ipc/testing/private_namespace.h"
#include "link/BlockView.h"
#include "xml/XmlDocument.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace linktest {

inline std::string gbk(std::string_view utf8) {
    return CXmlDocument::ConvertUtf8ToAnsi(utf8);
}

inline std::string repeat(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// Each test gets blocks and message sockets no other test or program sees.
class PrivateIpc : public ::testing::Test {
protected:
    void SetUp() override {
        ns.reset();
        ns.emplace("linktest");
    }
    std::optional<zv::testing::PrivateNamespace> ns;
};

// The place holds exactly expected, then zeros to its end.
inline ::testing::AssertionResult holds(const invoice::BlockView& view, invoice::Place place,
                                        std::string_view expected) {
    const std::string bytes(reinterpret_cast<const char*>(view.data()) + place.offset, place.width);
    std::string wanted(expected);
    wanted.resize(place.width, '\0');
    if (bytes == wanted)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "place at " << place.offset << " holds \""
           << CXmlDocument::ConvertAnsiToUtf8(view.readText(place)) << "\" (" << view.readText(place).size()
           << " bytes), expected \"" << CXmlDocument::ConvertAnsiToUtf8(expected) << "\" (" << expected.size()
           << " bytes)";
}

} // namespace linktest
