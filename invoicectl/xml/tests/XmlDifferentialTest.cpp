// The document against the earlier sources (reference/, namespace xmlref) over random documents, reads,
// edits and files: every result, the text, the positions and the table must be the same.
#include "reference/XmlDocument.h"
#include "xml/XmlDocument.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Drives CXmlDocument and RefXmlDocument side by side over generated input and fails at the first
// difference. Random text is built from a byte alphabet, attribute forms and markup pieces that
// include broken and GBK constructs. Same runs one generic call on both documents and compares the
// results. SameState compares text, result, flags, positions and every record of the table, and
// ReadsAgree runs a fixed set of reads. The first test interleaves reads with random edits,
// rewinding the generator so both documents see identical draws; the other two compare file loads
// and saves and the character conversions.
const std::string kAlphabet = std::string("<<<>>>//!?-[]CDEAN=\"' \r\n\tab&;#x1") +
                              "\x81\xD6\xD0\xFE\x5C\x5D\x7C\x80\xFF" + std::string(1, '\0');

// Case variants exercise kIgnoreCase; the GBK bytes and forms no well-formed name takes (empty,
// spaced, "=", "/", brackets) must be rejected or misread alike by both documents.
const char* const kNames[] = {"a",   "A", "b", "x", "X",    "Qty",  "qty", "\xD6\xD0",
                              "a b", "",  "=", "/", "a[1]", "QTY=", "b]"};

std::string RandomBytes(std::mt19937& random, std::size_t maxLength) {
    // The length is drawn from 0 to maxLength inclusive, so empty strings occur; with maxLength 4
    // the modulus is 5.
    std::string text(random() % (maxLength + 1), ' ');
    for (char& c : text) {
        // Bytes are drawn uniformly from kAlphabet, so characters listed there more than once,
        // such as '<' and '>', come up more often. Its last byte is a NUL, appended as a
        // one-character std::string because a string literal would end there.
        c = kAlphabet[random() % kAlphabet.size()];
    }
    return text;
}

// Attributes in every form a tag can hold them: quoted either way, spaced around "=", unquoted, valueless,
// with references, repeated names and GBK names.
std::string RandomAttributes(std::mt19937& random) {
    // Several forms are malformed: an unterminated quote, a missing name, a doubled '=', no space
    // between attributes, a bare value and a lone '/'.
    static const char* const forms[] = {" a=\"1\"",
                                        " b='2'",
                                        " x = \"3\"",
                                        " A=\"&amp;4\"",
                                        " Qty=\"12.5\"",
                                        " \xD6\xD0=\"\xD6\xD0\"",
                                        " x=5",
                                        " b",
                                        " a=\"\"",
                                        " x='>'",
                                        "\ta=\"6\"",
                                        " b=\"a b\"",
                                        " qty='7'",
                                        " a=\"8",
                                        " =\"9\"",
                                        " \"10\"",
                                        " a==\"11\"",
                                        " X=\"&lt;\"",
                                        " a=\"1\"b=\"2\"",
                                        " x= ",
                                        " /",
                                        "\r\nb=\"12\""};
    std::string text;
    // Zero to five forms are drawn with repetition, so a tag may carry the same name twice or no
    // attributes at all.
    for (int n = static_cast<int>(random() % 6); n > 0; --n) {
        text += forms[random() % std::size(forms)];
    }
    return text;
}

std::string RandomMarkup(std::mt19937& random) {
    static const char* const pieces[] = {"</a>",         "</b>",          "<c/>",        "<!--x-->",
                                         "<![CDATA[]]>", "<?p a=\"1\"?>", "text",        "\r\n",
                                         "&amp;",        "<\xD6\xD0>",    "</\xD6\xD0>", "<!DOCTYPE a>",
                                         "\x81\x5D]>",   "< x>",          "</A>",        "data"};
    std::string text;
    // Up to 13 pieces. Of the six branches, one adds random bytes, two add a start tag with random
    // attributes, and three add a fixed piece; end tags are drawn independently, so the result is
    // usually unbalanced.
    for (int n = static_cast<int>(random() % 14); n > 0; --n) {
        switch (random() % 6) {
        case 0:
            text += RandomBytes(random, 4);
            break;
        case 1:
        case 2: {
            static const char* const tags[] = {"a", "b", "A", "Item"};
            text += std::string("<") + tags[random() % 4] + RandomAttributes(random) +
                    (random() % 3 == 0 ? "/>" : ">");
            break;
        }
        default:
            text += pieces[random() % std::size(pieces)];
            break;
        }
    }
    return text;
}

// Runs the same call on both documents and compares what it returns.
template <typename Call>
::testing::AssertionResult Same(CXmlDocument& ours, RefXmlDocument& reference, Call call) {
    // The call is a generic lambda taking auto&, so one body serves both document types; its
    // result needs == and gtest printing. ours runs first, so an editing call changes ours before
    // reference.
    const auto a = call(ours);
    const auto b = call(reference);
    if (a == b) {
        return ::testing::AssertionSuccess();
    }
    std::ostringstream out;
    out << "results differ: " << ::testing::PrintToString(a) << " / " << ::testing::PrintToString(b);
    return ::testing::AssertionFailure() << out.str();
}

::testing::AssertionResult SameState(const CXmlDocument& a, const RefXmlDocument& b) {
    // Three stages, and the message says which one failed: the whole text with the last result and
    // flags, then the positions and the current node's type and extent, then the record table.
    if (a.GetDocumentText() != b.GetDocumentText() || a.GetResult() != b.GetResult() ||
        a.GetDocFlags() != b.GetDocFlags()) {
        return ::testing::AssertionFailure()
               << "text, result or flags differ: " << a.GetResult() << " / " << b.GetResult();
    }
    if (a.GetParentPos() != b.GetParentPos() || a.GetCurrentPos() != b.GetCurrentPos() ||
        a.GetChildPos() != b.GetChildPos() || a.GetNodeType() != b.GetNodeType() ||
        a.GetNodeOffset() != b.GetNodeOffset() || a.GetNodeLength() != b.GetNodeLength()) {
        return ::testing::AssertionFailure() << "positions differ";
    }
    if (a.GetRecordCount() != b.GetRecordCount()) {
        return ::testing::AssertionFailure() << "record counts differ";
    }
    // Records are compared field by field up to the shared count; the counts were checked equal
    // above, so r stays in range for b.
    for (std::uint32_t r = 0; r < a.GetRecordCount(); ++r) {
        const xml::XmlElement& x = a.GetRecord(r);
        const xmlref::XmlElement& y = b.GetRecord(r);
        if (x.start != y.start || x.length != y.length || x.tagLengths != y.tagLengths ||
            x.flags != y.flags || x.parent != y.parent || x.firstChild != y.firstChild ||
            x.nextSibling != y.nextSibling || x.prevSibling != y.prevSibling) {
            return ::testing::AssertionFailure() << "record " << r << " differs";
        }
    }
    return ::testing::AssertionSuccess();
}

// Every read at the positions as they stand, all compared; the positions move only through navigation
// both documents take alike.
::testing::AssertionResult ReadsAgree(CXmlDocument& a, RefXmlDocument& b, std::mt19937& random) {
    // Indices 0 to 7 go past the attribute count of most tags, so empty or failing reads must
    // agree too.
    for (int n = 0; n < 8; ++n) {
        if (auto same = Same(a, b, [n](auto& d) { return d.GetAttributeNameAt(n); }); !same) {
            return same << " (attribute name " << n << ")";
        }
    }
    for (const char* name : kNames) {
        // The three indices are taken from a and passed to both documents, so lookups by index are
        // tried at the child and parent, not only the current node.
        for (const std::uint32_t index : {a.GetCurrentPos(), a.GetChildPos(), a.GetParentPos()}) {
            if (auto same = Same(a, b, [&](auto& d) { return d.GetAttributeAt(index, name); }); !same) {
                return same << " (attribute " << name << " of " << index << ")";
            }
        }
    }
    // any runs from 0 to count+1, so some draws land past the last record and out-of-range reads
    // are compared too. It is drawn once, outside the lambda, so both documents read the same
    // index.
    const std::uint32_t any = random() % (a.GetRecordCount() + 2);
    // All reads are joined with '|' into one string so one comparison covers them;
    // CheckWellFormed's result is appended as a number.
    auto reads = [&](auto& d) {
        const std::uint32_t current = d.GetCurrentPos();
        return d.GetNodeName() + "|" + d.GetDataAt(current) + "|" + d.GetChildData() + "|" +
               d.GetChildAttribute("a") + "|" + d.GetElementName(any) + "|" + d.GetElementPath(any) + "|" +
               d.GetInnerMarkup(any) + "|" + d.GetOuterMarkup(any) + "|" + d.GetAttributeAt(any, "x") + "|" +
               std::to_string(d.CheckWellFormed());
    };
    return Same(a, b, reads);
}

TEST(Differential, ReadsAndEditsMatchTheEarlierDocument) {
    // A fixed seed makes every run identical, so the round and step printed on failure reproduce
    // it.
    std::mt19937 random(16);
    auto pick = [&](unsigned n) {
        return static_cast<int>(random() % n);
    };
    for (int round = 0; round < 1500; ++round) {
        CXmlDocument a;
        RefXmlDocument b;
        // One round in three starts case-blind; case 17 below can flip the flag again.
        const int docFlags = pick(3) == 0 ? CXmlDocument::kIgnoreCase : 0;
        a.SetDocFlags(docFlags);
        b.SetDocFlags(docFlags);
        // A root a always wraps the random markup, so there is a start tag to navigate to even
        // when the markup breaks the nesting.
        const std::string text = "<a" + RandomAttributes(random) + ">" + RandomMarkup(random) + "</a>";
        ASSERT_TRUE(Same(a, b, [&](auto& d) { return d.SetDocumentText(text); }));
        for (int step = 0; step < 40; ++step) {
            // Reads run before each edit; on step 0 this also covers the state the parse left.
            ASSERT_TRUE(ReadsAgree(a, b, random)) << "round " << round << " step " << step << "\n"
                                                  << a.GetDocumentText();
            // Arguments are drawn once per step and shared by both edits: flags keep only the
            // mask's bits, nodeType is one bit from 1 to 128, map is 0 to 2, and index may pass
            // the last record by up to two.
            const std::string value = pick(2) ? RandomBytes(random, 6) : RandomMarkup(random);
            const char* name = kNames[pick(std::size(kNames))];
            const int flags = pick(1 << 15) & 0x611F;
            const int nodeType = 1 << pick(8);
            const int map = pick(3);
            const std::uint32_t index = static_cast<std::uint32_t>(pick(a.GetRecordCount() + 2));
            auto edit = [&](auto& d) -> std::string {
                switch (pick(20)) {
                case 0:
                    return std::to_string(d.AddElement(pick(2) ? "a" : "\xD6\xD0", value.c_str(), flags));
                case 1:
                    return std::to_string(d.SetAttribute(name, value.c_str(), flags));
                case 2:
                    return std::to_string(d.SetAttributeAt(index, name, value.c_str(), flags));
                case 3:
                    return std::to_string(d.SetDataAt(d.GetCurrentPos(), value.c_str(), flags));
                case 4:
                    return std::to_string(d.SetDataAt(d.GetChildPos(), value.c_str(), flags));
                case 5:
                    return std::to_string(d.AddNodeAfter(nodeType, value.c_str(), flags));
                case 6:
                    return std::to_string(d.DeleteElement());
                case 7:
                    return std::to_string(d.DeleteChildElement());
                case 8:
                    return std::to_string(d.RemoveCurrentNode());
                case 9:
                    return std::to_string(d.AddMarkup(value.c_str(), flags));
                case 10:
                    return std::to_string(d.ReplaceContentMarkup(value.c_str()));
                case 11:
                    return std::to_string(d.EnterElement());
                case 12:
                    return std::to_string(d.LeaveElement());
                case 13:
                    return std::to_string(d.FindNextNode(nodeType));
                case 14:
                    // Stores under value and recalls under name with the same map; both results
                    // are joined into one string.
                    return std::to_string(d.RememberPosition(value.c_str(), map)) +
                           std::to_string(d.RecallPosition(name, map));
                case 15:
                    return std::to_string(d.FindElement(name));
                case 16:
                    return std::to_string(d.FindChildElement(name));
                case 17:
                    // The empty result always compares equal, so only the state check below can
                    // tell the documents apart here.
                    d.SetDocFlags(d.GetDocFlags() ^ CXmlDocument::kIgnoreCase);
                    return {};
                default:
                    return std::to_string(pick(2) ? d.FindChildElement() : d.FindElement());
                }
            };
            // Both documents draw the same random choices.
            const std::mt19937 saved = random;
            const std::string x = edit(a);
            // The edit itself draws from random (the case, and for AddElement the name), so
            // without the rewind b would take a different branch.
            random = saved;
            const std::string y = edit(b);
            ASSERT_EQ(x, y) << "round " << round << " step " << step;
            // The whole state must match after every edit, catching side effects on text,
            // positions or table that the return value hides.
            ASSERT_TRUE(SameState(a, b)) << "round " << round << " step " << step << "\n"
                                         << a.GetDocumentText() << "\n"
                                         << b.GetDocumentText();
        }
        // Copies of whatever each round left must keep identical state and reads.
        CXmlDocument copyA;
        RefXmlDocument copyB;
        copyA.CopyFrom(a);
        copyB.CopyFrom(b);
        ASSERT_TRUE(SameState(copyA, copyB));
        ASSERT_TRUE(ReadsAgree(copyA, copyB, random));
    }
}

// Loads and saves of files in every encoding mark, with NUL bytes, invalid sequences and Chinese text.
TEST(Differential, FilesLoadAndSaveAsTheEarlierDocument) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    // The process id in the file names keeps concurrent runs from sharing the files.
    const std::string stem = "quillary-differential-" + std::to_string(::getpid());
    const std::string in = (dir / (stem + "-in")).string();
    const std::string outA = (dir / (stem + "-a")).string();
    const std::string outB = (dir / (stem + "-b")).string();
    const char* const marks[] = {"",
                                 "\xEF\xBB\xBF",
                                 "\xFF\xFE",
                                 "\xFE\xFF",
                                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                                 "<?xml version=\"1.0\" encoding=\"GBK\"?>",
                                 "<?xml encoding='gb2312'?>",
                                 "<?xml encoding='koi8-r'?>",
                                 "<?xml encoding='x-iscii-de'?>"};
    const char* const utf8Pieces[] = {"\xE4\xB8\xAD", "\xE7\x8E\x89\xE7\xB1\xB3",
                                      "\xC3\xA9",     "\xF0\x9F\x98\x80",
                                      "\xE2\x82\xAC", "\xEF\xBF\xBD",
                                      "\xC0\x80",     "\xE4\xB8",
                                      "\xED\xA0\x80", "\x80",
                                      "\xEF\xBB\xBF"};
    std::mt19937 random(1624);
    for (int i = 0; i < 1500; ++i) {
        // Zero to seven insertions at offsets up to the end, each a UTF-8 fragment or up to three
        // random bytes; an offset can fall inside a multibyte sequence and split it.
        std::string body = RandomMarkup(random);
        for (int n = static_cast<int>(random() % 8); n > 0; --n) {
            const std::size_t at = random() % (body.size() + 1);
            body.insert(at,
                        random() % 2 ? utf8Pieces[random() % std::size(utf8Pieces)] : RandomBytes(random, 3));
        }
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the loads read them.
        std::ofstream(in, std::ios::binary) << marks[random() % std::size(marks)] << body;
        CXmlDocument a;
        RefXmlDocument b;
        // Any combination of the low eight flag bits.
        const int docFlags = static_cast<int>(random() % 256);
        a.SetDocFlags(docFlags);
        b.SetDocFlags(docFlags);
        ASSERT_TRUE(Same(a, b, [&](auto& d) { return d.LoadFromFile(in.c_str()); })) << i;
        ASSERT_TRUE(SameState(a, b)) << i;
        // Saving is compared by result, by state afterwards and by the bytes written.
        ASSERT_TRUE(a.SaveToFile(outA.c_str()) == b.SaveToFile(outB.c_str())) << i;
        ASSERT_TRUE(SameState(a, b)) << i;
        std::ifstream savedA(outA, std::ios::binary);
        std::ifstream savedB(outB, std::ios::binary);
        const std::string bytesA((std::istreambuf_iterator<char>(savedA)), std::istreambuf_iterator<char>());
        const std::string bytesB((std::istreambuf_iterator<char>(savedB)), std::istreambuf_iterator<char>());
        ASSERT_EQ(bytesA, bytesB) << i;

        // Odd i passes a forced encoding, even i passes none; i divisible by 3 forces GBK, so i=3
        // forces GBK, i=1 forces UTF-8 and i=2 forces nothing.
        const std::string forced = i % 3 ? "UTF-8" : "GBK";
        auto loadText = [&](auto& d) {
            std::string text;
            std::string description;
            // flags goes in by pointer, and its value after the call is joined to the result with
            // the description and the decoded text.
            int flags = docFlags;
            const bool ok =
                d.LoadTextFile(in.c_str(), text, &description, &flags, i % 2 ? forced.c_str() : nullptr);
            return std::to_string(ok) + "|" + std::to_string(flags) + "|" + description + "|" + text;
        };
        ASSERT_TRUE(Same(a, b, loadText)) << i;
        auto convert = [&](auto& d) {
            bool lost = false;
            // The same body, which may hold invalid sequences, runs through both conversion
            // directions; the lost flag is compared too.
            const std::string ansi = d.ConvertUtf8ToAnsi(body, &lost);
            return ansi + "|" + std::to_string(lost) + "|" + d.ConvertAnsiToUtf8(body);
        };
        ASSERT_TRUE(Same(a, b, convert)) << i;
    }
    std::remove(in.c_str());
    std::remove(outA.c_str());
    std::remove(outB.c_str());
}

// Every double-byte code and every character of the basic plane, alone and in runs of valid text.
TEST(Differential, EveryCharacterConvertsAsBefore) {
    std::string run;
    // 128 lead bytes times 208 trail bytes gives 26,624 pairs, each wrapped in '<' and '>' and
    // converted alone, then all together in run so each pair is also converted next to its
    // neighbours.
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        for (unsigned trail = 0x30; trail <= 0xFF; ++trail) {
            const std::string code = {'<', static_cast<char>(lead), static_cast<char>(trail), '>'};
            ASSERT_EQ(CXmlDocument::ConvertAnsiToUtf8(code), RefXmlDocument::ConvertAnsiToUtf8(code)) << lead;
            run += code;
        }
    }
    ASSERT_EQ(CXmlDocument::ConvertAnsiToUtf8(run), RefXmlDocument::ConvertAnsiToUtf8(run));
    std::string valid;
    // Code points 1 to 0xFFFF, surrogates included, are encoded by EncodeUtf8, which fills bytes
    // and count, and framed by 'a' and CRLF.
    for (int u = 1; u < 0x10000; ++u) {
        char bytes[4];
        int count = 0;
        CXmlDocument::EncodeUtf8(u, bytes, count);
        const std::string text = "a" + std::string(bytes, count) + "\r\n";
        bool lostA = false;
        bool lostB = false;
        ASSERT_EQ(CXmlDocument::ConvertUtf8ToAnsi(text, &lostA),
                  RefXmlDocument::ConvertUtf8ToAnsi(text, &lostB))
            << u;
        ASSERT_EQ(lostA, lostB) << u;
        // Only characters converted without loss that are not surrogates join valid, so that long
        // run holds convertible text only.
        if (!lostA && (u < 0xD800 || u > 0xDFFF)) {
            valid += text;
        }
    }
    ASSERT_EQ(CXmlDocument::ConvertUtf8ToAnsi(valid), RefXmlDocument::ConvertUtf8ToAnsi(valid));
    // The output of CXmlDocument's conversion is fed back to both documents, so the reverse
    // direction is compared on text the forward one produced.
    const std::string gbk = CXmlDocument::ConvertUtf8ToAnsi(valid);
    ASSERT_EQ(CXmlDocument::ConvertAnsiToUtf8(gbk), RefXmlDocument::ConvertAnsiToUtf8(gbk));
}

} // namespace
