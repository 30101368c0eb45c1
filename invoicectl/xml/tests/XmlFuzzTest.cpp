// Arbitrary bytes and random edit sequences, built with AddressSanitizer and UndefinedBehaviorSanitizer.
#include "XmlTestSupport.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <unistd.h>

namespace {

// Bytes that matter to the scanner, GBK lead and trail bytes (0x5C, 0x5D, 0x7C among them) and a few others.
const std::string kAlphabet = std::string("<<<>>>//!?-[]CDEAN=\"' \r\n\tab&;#x1") +
                              "\x81\xD6\xD0\xFE\x5C\x5D\x7C\x80\xFF" + std::string(1, '\0');

// The length is anywhere from 0 to maxLength inclusive, and every byte is drawn from kAlphabet.
std::string RandomBytes(std::mt19937& random, std::size_t maxLength) {
    std::string text(random() % (maxLength + 1), ' ');
    for (char& c : text) {
        c = kAlphabet[random() % kAlphabet.size()];
    }
    return text;
}

// Joins 0 to 11 pieces. About one in five is random bytes (up to 4) in place of a markup fragment,
// so tags end up split and mixed.
std::string RandomMarkup(std::mt19937& random) {
    static const char* const pieces[] = {
        "<a>",  "</a>", "<b x='1'>", "</b>",       "<c/>",        "<!--x-->",     "<![CDATA[]]>", "<?p?>",
        "text", "\r\n", "&amp;",     "<\xD6\xD0>", "</\xD6\xD0>", "<!DOCTYPE a>", "\x81\x5D]>",   "< x>"};
    std::string text;
    for (int n = static_cast<int>(random() % 12); n > 0; --n) {
        text += (random() % 5 == 0) ? RandomBytes(random, 4) : pieces[random() % std::size(pieces)];
    }
    return text;
}

// Every record in the tree lies inside the text and inside its parent.
::testing::AssertionResult RecordsInsideText(const CXmlDocument& doc) {
    // The link check comes first, because the bounds check below relies on the table being
    // walkable.
    if (auto links = xmltest::LinksConsistent(doc); !links) {
        return links;
    }
    const std::size_t size = doc.GetDocumentText().size();
    // Record 0 is skipped, as are freed records. The size_t casts keep the sums from overflowing
    // the narrower field types.
    for (std::uint32_t r = 1; r < doc.GetRecordCount(); ++r) {
        const xml::XmlElement& e = doc.GetRecord(r);
        if (e.Has(xml::kElementFreed)) {
            continue;
        }
        if (std::size_t(e.start) + e.length > size ||
            std::size_t(e.StartTagLength()) + e.EndTagLength() > e.length) {
            return ::testing::AssertionFailure() << "record " << r << " outside the text";
        }
    }
    return ::testing::AssertionSuccess();
}

// Reads everything there is to read, at every level.
void ReadEverything(CXmlDocument& doc) {
    // The 400-step cap ends the walk on any tree. A type of 0 means this level has no more nodes,
    // so the walk climbs out, and it stops once LeaveElement fails at the top.
    doc.ResetAllPositions();
    for (int steps = 0; steps < 400; ++steps) {
        const int type = doc.FindNextNode();
        if (type == 0) {
            if (!doc.LeaveElement()) {
                break;
            }
            continue;
        }
        doc.GetNodeName();
        doc.GetDataAt(doc.GetCurrentPos());
        doc.GetAttributeNameAt(0);
        doc.GetAttributeAt(doc.GetCurrentPos(), "x");
        if (type == CXmlDocument::kNodeElement) {
            doc.GetElementPath(doc.GetCurrentPos());
            doc.GetInnerMarkup(doc.GetCurrentPos());
            doc.GetOuterMarkup(doc.GetCurrentPos());
            doc.FindChildElement();
            doc.GetChildData();
            doc.GetChildAttribute("b");
            // Only every third element is entered, so the walk mixes reads at several depths.
            if (steps % 3 == 0) {
                doc.EnterElement();
            }
        }
    }
}

// The fixed seed makes every failing index reproducible. Every third document also parses with
// kIgnoreCase.
TEST(Fuzz, ArbitraryBytesParseAndReadSafely) {
    std::mt19937 random(4101);
    for (int i = 0; i < 10000; ++i) {
        const std::string text = (i % 2) ? RandomBytes(random, 64) : RandomMarkup(random);
        CXmlDocument doc;
        doc.SetDocFlags(i % 3 == 0 ? CXmlDocument::kIgnoreCase : 0);
        doc.SetDocumentText(text);
        ASSERT_TRUE(RecordsInsideText(doc)) << i;
        ReadEverything(doc);
        CXmlDocument::UnescapeMarkup(text.c_str(), static_cast<int>(text.size()));
        CXmlDocument::EscapeMarkup(text, CXmlDocument::kAddKeepReferences | CXmlDocument::kEscapeQuotes);
        CXmlDocument::BuildCdataSection(text);
        CXmlDocument::SniffEncoding(text);
    }
}

// The table is checked after every single edit, so a failure names the round and step and prints
// the text.
TEST(Fuzz, RandomEditsKeepTheTableInsideTheText) {
    std::mt19937 random(4122);
    auto pick = [&](unsigned n) {
        return static_cast<int>(random() % n);
    };
    for (int round = 0; round < 800; ++round) {
        CXmlDocument doc;
        doc.SetDocumentText(RandomMarkup(random));
        for (int step = 0; step < 60; ++step) {
            const std::string text = pick(2) ? RandomBytes(random, 6) : RandomMarkup(random);
            // The mask keeps only the flag bits it sets, whatever the random number.
            const int flags = pick(1 << 15) & 0x611F;
            switch (pick(18)) {
            case 0:
                doc.AddElement(pick(2) ? "a" : "\xD6\xD0", text.c_str(), flags);
                break;
            case 1:
                doc.SetAttribute("x", text.c_str(), flags);
                break;
            case 2:
                doc.SetDataAt(doc.GetCurrentPos(), text.c_str(), flags);
                break;
            case 3:
                doc.SetDataAt(doc.GetChildPos(), text.c_str(), flags);
                break;
            case 4:
                doc.AddNodeAfter(1 << pick(8), text.c_str(), flags);
                break;
            case 5:
                doc.DeleteElement();
                break;
            case 6:
                doc.DeleteChildElement();
                break;
            case 7:
                doc.RemoveCurrentNode();
                break;
            case 8:
                doc.AddMarkup(text.c_str(), flags);
                break;
            case 9:
                doc.ReplaceContentMarkup(text.c_str());
                break;
            case 10:
                doc.EnterElement();
                break;
            case 11:
                doc.LeaveElement();
                break;
            case 12:
                doc.FindNextNode(1 << pick(8));
                break;
            case 13:
                doc.RememberPosition(text.c_str(), pick(3));
                break;
            case 14:
                doc.RecallPosition(text.c_str(), pick(3));
                break;
            case 15:
                // The position is a random 32-bit value, usually not a valid record.
                doc.SetAttributeAt(static_cast<std::uint32_t>(random()), "y", "1");
                break;
            default:
                pick(2) ? doc.FindChildElement() : doc.FindElement();
                break;
            }
            ASSERT_TRUE(RecordsInsideText(doc)) << "round " << round << " step " << step << "\n"
                                                << doc.GetDocumentText();
        }
        // The edited document and a copy of it must both survive a full read.
        ReadEverything(doc);
        CXmlDocument copy;
        copy.CopyFrom(doc);
        ReadEverything(copy);
    }
}

// The file names include the process id so parallel runs do not collide. Each file starts with no
// mark, a BOM or a declaration before random bytes. Load and save results are ignored, and only
// the table bounds and reads are checked.
TEST(Fuzz, ArbitraryFilesLoadAndSave) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::string in = (dir / ("quillary-fuzz-in-" + std::to_string(::getpid()))).string();
    const std::string out = (dir / ("quillary-fuzz-out-" + std::to_string(::getpid()))).string();
    const char* const marks[] = {"",
                                 "\xEF\xBB\xBF",
                                 "\xFF\xFE",
                                 "\xFE\xFF",
                                 "<?xml encoding='utf-8'?>",
                                 "<?xml encoding='koi8-r'?>",
                                 "<?xml encoding='x-iscii-de'?>"};
    std::mt19937 random(4124);
    for (int i = 0; i < 300; ++i) {
        std::ofstream(in, std::ios::binary) << marks[random() % std::size(marks)] << RandomBytes(random, 80);
        CXmlDocument doc;
        doc.LoadFromFile(in.c_str());
        ASSERT_TRUE(RecordsInsideText(doc));
        ReadEverything(doc);
        doc.SaveToFile(out.c_str());
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
}

} // namespace
