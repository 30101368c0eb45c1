// Helpers shared by the XML document tests.
#pragma once

#include "xml/XmlDocument.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace xmltest {

// Checks the links of the tree under record 0: parents, first-child marks and the ring of previous
// sibling links (the first child's previous sibling is the last child).
inline ::testing::AssertionResult LinksConsistent(const CXmlDocument& doc) {
    std::uint32_t stack[4096];
    int depth = 0;
    stack[depth++] = 0;
    while (depth > 0) {
        const std::uint32_t parent = stack[--depth];
        const std::uint32_t first = doc.GetRecord(parent).firstChild;
        std::uint32_t previous = 0;
        for (std::uint32_t c = first; c; c = doc.GetRecord(c).nextSibling) {
            const xml::XmlElement& e = doc.GetRecord(c);
            if (e.parent != parent || e.Has(xml::kElementFreed)) {
                return ::testing::AssertionFailure()
                       << "record " << c << " wrongly linked to parent " << parent;
            }
            if (e.Has(xml::kElementFirstChild) != (c == first)) {
                return ::testing::AssertionFailure() << "first-child mark of record " << c;
            }
            if (c != first && e.prevSibling != previous) {
                return ::testing::AssertionFailure() << "previous sibling of record " << c;
            }
            previous = c;
            if (depth == 4096) {
                return ::testing::AssertionFailure() << "too deep";
            }
            stack[depth++] = c;
        }
        if (first && doc.GetRecord(first).prevSibling != previous) {
            return ::testing::AssertionFailure() << "last-child link of record " << parent;
        }
    }
    return ::testing::AssertionSuccess();
}

inline std::string Describe(const CXmlDocument& doc, std::uint32_t r) {
    const xml::XmlElement& e = doc.GetRecord(r);
    std::ostringstream out;
    out << "start " << e.start << " length " << e.length << " tags " << e.StartTagLength() << "/"
        << e.EndTagLength() << " unended " << e.Has(xml::kElementUnended);
    return out.str();
}

// One line per element in document order, indented by depth: start, lengths and the unended mark.
inline std::string TreeOutline(const CXmlDocument& doc) {
    std::string outline = "document length " + std::to_string(doc.GetRecord(0).length) + "\n";
    std::uint32_t r = doc.GetRecord(0).firstChild;
    int depth = 1;
    while (r) {
        outline += std::string(depth * 2, ' ') + Describe(doc, r) + "\n";
        if (doc.GetRecord(r).firstChild) {
            r = doc.GetRecord(r).firstChild;
            ++depth;
            continue;
        }
        while (r && doc.GetRecord(r).nextSibling == 0) {
            r = doc.GetRecord(r).parent;
            --depth;
        }
        r = r ? doc.GetRecord(r).nextSibling : 0u;
    }
    return outline;
}

// Both tables hold the same tree: shape, starts, lengths, tag lengths and unended marks (record numbers
// may differ).
inline ::testing::AssertionResult SameTree(const CXmlDocument& a, const CXmlDocument& b) {
    if (auto links = LinksConsistent(a); !links) {
        return links << " (first document)";
    }
    if (auto links = LinksConsistent(b); !links) {
        return links << " (second document)";
    }
    const std::string x = TreeOutline(a);
    const std::string y = TreeOutline(b);
    if (x != y) {
        return ::testing::AssertionFailure() << "tables differ:\n" << x << "---\n" << y;
    }
    return ::testing::AssertionSuccess();
}

// The edited document's table must equal the one a fresh parse of its text builds.
inline ::testing::AssertionResult MatchesReparse(const CXmlDocument& edited) {
    CXmlDocument fresh;
    fresh.SetDocFlags(edited.GetDocFlags());
    fresh.SetDocumentText(edited.GetDocumentText());
    if (edited.GetRecord(0).length != edited.GetDocumentText().size()) {
        return ::testing::AssertionFailure() << "record 0 length " << edited.GetRecord(0).length
                                             << " for text of " << edited.GetDocumentText().size();
    }
    return SameTree(edited, fresh) << "\ntext: " << edited.GetDocumentText();
}

} // namespace xmltest
