/*
 * Escapes the five XML-special characters one character at a time. It decodes only those five
 * references, copying every other byte unchanged, including other references such as numeric ones.
 */
#include "text/xml_text.h"

#include <utility>

namespace zv {

std::string escapeXml(std::string_view text) {
    std::string out;
    // The output is never shorter than the input, so the input size is reserved up front.
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string unescapeXml(std::string_view text) {
    static constexpr std::pair<std::string_view, char> kReferences[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    while (!text.empty()) {
        bool replaced = false;
        // References are tried at each position and decoded output is never rescanned, so
        // "&amp;lt;" decodes to "&lt;", not "<".
        for (const auto& [reference, character] : kReferences) {
            if (text.starts_with(reference)) {
                out += character;
                text.remove_prefix(reference.size());
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            out += text.front();
            text.remove_prefix(1);
        }
    }
    return out;
}

} // namespace zv
