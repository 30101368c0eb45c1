// The attributes of the start tag read last, listed once and kept while the document text stays as it is.
#pragma once

#include "xml/XmlScanner.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace xml {

class CTagAttributes {
public:
    // The attributes of the tag from tagStart to the end of the text when they all read name="value" or
    // name='value'; null when the tag holds anything else.
    const std::vector<QuotedAttribute>* Of(std::string_view text, std::size_t tagStart) {
        if (!m_kept || tagStart != m_tagStart || text.size() != m_tagEnd) {
            m_kept = true;
            m_tagStart = tagStart;
            m_tagEnd = text.size();
            m_quoted = CXmlScanner(text, 0, tagStart).ListQuotedAttributes(m_list);
        }
        return m_quoted ? &m_list : nullptr;
    }
    // To be called on every change of the text.
    void Forget() { m_kept = false; }

private:
    bool m_kept = false;
    bool m_quoted = false;
    std::size_t m_tagStart = 0;
    std::size_t m_tagEnd = 0;
    std::vector<QuotedAttribute> m_list;
};

} // namespace xml
