/*
 * Reads a sheet part's rows straight from its bytes, without a general XML parser. next() runs a
 * small state machine: readPrologue walks the elements before sheetData, and after that each call
 * reads one row through readRow, readCell, readContent and readRichText, all built on readTag and
 * readText. Each step returns Ok, More or Unsure. More means the held bytes end inside a token:
 * fill() appends a chunk and the step is retried from pos_. Unsure stops the scanner. pos_ moves
 * only past whole tokens or rows, so a retry always starts on a token boundary.
 */
#include "internal.h"

#include <cstring>

namespace zv::excel {
namespace {

// Bytes asked of the part on each fill.
constexpr qint64 kChunk = 256 * 1024;
// A row past this is left to the XML reader, which holds it to the limit of a cell.
constexpr std::size_t kRowBytes = 4 << 20;

// XML's four whitespace characters.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
// Names are ASCII only. A tag whose name holds any other byte fails readTag and makes the scan
// Unsure.
bool isNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}
bool isNameChar(char c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Digits only, up to `maxDigits` of them.
bool parseDigits(std::string_view text, int maxDigits, qint64& value) {
    // The digit bound keeps the value in range: 9 digits stay below 2^31 for an int row, and 18
    // fit a qint64 index.
    if (text.empty() || text.size() > std::size_t(maxDigits))
        return false;
    value = 0;
    for (const char c : text) {
        if (!isDigit(c))
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// "B12", "$B$12": the column; false for anything else.
bool parseColumnOf(std::string_view ref, int& column) {
    // The same rules as parseCellRef, on bytes: an optional $, one to three letters, an optional
    // $, and a row of 1 to 9 digits above zero. Only the column is kept.
    std::size_t i = 0;
    if (i < ref.size() && ref[i] == '$')
        ++i;
    const std::size_t lettersStart = i;
    column = 0;
    for (; i < ref.size() && i - lettersStart < 3; ++i) {
        // Case is folded by hand, so the locale never comes into it.
        const char upper = (ref[i] >= 'a' && ref[i] <= 'z') ? char(ref[i] - 'a' + 'A') : ref[i];
        if (upper < 'A' || upper > 'Z')
            break;
        column = column * 26 + (upper - 'A' + 1);
    }
    if (i == lettersStart)
        return false;
    if (i < ref.size() && ref[i] == '$')
        ++i;
    qint64 row = 0;
    return parseDigits(ref.substr(i), 9, row) && row > 0;
}

// The characters XML 1.0 allows. A character reference to anything else, such as &#0;, makes the
// text Unsure.
bool isXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Callers pass only characters that isXmlChar accepts. For example, U+00E9 gives 0xC0 | 3 = 0xC3,
// then 0x80 | 0x29 = 0xA9.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The length of the UTF-8 sequence of an XML character at p, 0 when it is none, -1 when it runs past end.
int utf8Length(const char* p, const char* end) {
    const auto b = static_cast<unsigned char>(p[0]);
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;
    // C0, C1 and leads above F4 are refused, because they only begin overlong sequences or code
    // points past U+10FFFF.
    if (b >= 0xC2 && b <= 0xDF)
        length = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        // After E0, a second byte of A0 or more rules out overlong forms. After ED, a second byte
        // of 9F or less rules out surrogates.
        low = b == 0xE0 ? 0xA0 : 0x80;
        high = b == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        // After F0, a second byte of 90 or more rules out overlong forms. After F4, a second byte
        // of 8F or less caps the value at U+10FFFF.
        low = b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xF4 ? 0x8F : 0xBF;
    } else
        return 0;
    // A sequence cut off by the buffer end gives -1, which readText turns into More, not a
    // refusal.
    if (end - p < length)
        return -1;
    for (int i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF))
            return 0;
    }
    if (length == 3 && b == 0xEF && static_cast<unsigned char>(p[1]) == 0xBF &&
        static_cast<unsigned char>(p[2]) >= 0xBE)
        return 0; // U+FFFE, U+FFFF
    return length;
}

// A known type returns a view of a static literal, so no string is built per cell. An unknown type
// is copied into `other`, which the caller must keep alive while it uses the view. A missing t
// attribute comes in as "" and maps to u"".
QStringView typeName(std::string_view type, QString& other) {
    static constexpr std::pair<std::string_view, QStringView> known[] = {
        {"", u""},   {"n", u"n"}, {"s", u"s"}, {"str", u"str"}, {"inlineStr", u"inlineStr"},
        {"b", u"b"}, {"e", u"e"}};
    for (const auto& [name, view] : known)
        if (name == type)
            return view;
    other = QString::fromLatin1(type.data(), qsizetype(type.size()));
    return other;
}

} // namespace

// A linear search over at most kMaxAttributes pairs.
std::string_view RowScanner::Tag::value(std::string_view name, bool& found) const {
    for (int i = 0; i < count; ++i)
        if (attributes[i].first == name) {
            found = true;
            return attributes[i].second;
        }
    found = false;
    return {};
}

RowScanner::RowScanner(PartReader& part) : part_(part) {}

// Drops the bytes already taken, so the buffer holds only an unfinished token or row. Once that
// remnant reaches kRowBytes it returns false, which makes next() Unsure, so one row cannot grow
// the buffer without bound. readSome throws Error, and that passes up through next().
bool RowScanner::fill() {
    buffer_.erase(0, pos_);
    pos_ = 0;
    if (buffer_.size() >= kRowBytes)
        return false;
    const std::size_t held = buffer_.size();
    // The buffer is grown by a whole chunk, then cut back to what was actually read.
    buffer_.resize(held + kChunk);
    const qint64 read = part_.readSome(buffer_.data() + held, kChunk);
    buffer_.resize(held + std::size_t(read));
    return read > 0;
}

// p moves only on Ok, so after More the caller retries from the same '<'. The tag's views point
// into buffer_ and stay valid until the next fill() erases or moves it.
RowScanner::Step RowScanner::readTag(const char*& p, Tag& tag) const {
    const char* q = p + 1;
    if (q == end_)
        return Step::More;
    tag.end = *q == '/';
    tag.empty = false;
    tag.count = 0;
    if (tag.end)
        ++q;
    if (q == end_)
        return Step::More;
    // "<!--", "<?", "<!DOCTYPE" and "<![CDATA[" all fail here, because '!' and '?' cannot start a
    // name.
    if (!isNameStart(*q))
        return Step::Unsure; // comments, processing instructions, CDATA, declarations
    const char* start = q;
    while (q < end_ && isNameChar(*q))
        ++q;
    if (q == end_)
        return Step::More;
    tag.name = {start, std::size_t(q - start)};
    const auto colon = tag.name.rfind(':');
    tag.local = colon == std::string_view::npos ? tag.name : tag.name.substr(colon + 1);
    for (;;) {
        const char* before = q;
        while (q < end_ && isSpace(*q))
            ++q;
        if (q == end_)
            return Step::More;
        if (*q == '>') {
            p = q + 1;
            return Step::Ok;
        }
        // The "/>" form is taken only on a start tag.
        if (*q == '/' && !tag.end) {
            if (q + 1 == end_)
                return Step::More;
            if (q[1] != '>')
                return Step::Unsure;
            tag.empty = true;
            p = q + 2;
            return Step::Ok;
        }
        // An attribute must follow whitespace. End tags carry none, and a tag with more than
        // kMaxAttributes goes to the XML reader.
        if (tag.end || q == before || !isNameStart(*q) || tag.count == kMaxAttributes)
            return Step::Unsure;
        start = q;
        while (q < end_ && isNameChar(*q))
            ++q;
        const std::string_view name(start, std::size_t(q - start));
        while (q < end_ && isSpace(*q))
            ++q;
        if (q == end_)
            return Step::More;
        if (*q != '=')
            return Step::Unsure;
        ++q;
        while (q < end_ && isSpace(*q))
            ++q;
        if (q == end_)
            return Step::More;
        const char quote = *q;
        if (quote != '"' && quote != '\'')
            return Step::Unsure;
        start = ++q;
        for (; q < end_ && *q != quote; ++q) {
            const auto c = static_cast<unsigned char>(*q);
            // Values are used as raw bytes, so any value that would need decoding is left to the
            // XML reader: one with an entity, '<', non-ASCII bytes or a control character.
            if (c == '<' || c == '&' || c >= 0x80 || (c < 0x20 && !isSpace(char(c))))
                return Step::Unsure;
        }
        if (q == end_)
            return Step::More;
        bool taken = false;
        // A repeated attribute is not well-formed XML.
        tag.value(name, taken);
        if (taken)
            return Step::Unsure;
        tag.attributes[tag.count++] = {name, std::string_view(start, std::size_t(q - start))};
        ++q;
    }
}

// With out null, only whitespace may stand between tags. With out set, the text is decoded into
// it. In both cases the text must end at a '<' inside the buffer.
RowScanner::Step RowScanner::readText(const char*& p, std::string* out) const {
    const char* q = p;
    while (q < end_ && *q != '<') {
        const auto c = static_cast<unsigned char>(*q);
        if (c == '&') {
            if (!out)
                return Step::Unsure;
            const char* semicolon =
                static_cast<const char*>(std::memchr(q, ';', std::min<std::size_t>(end_ - q, 12)));
            if (!semicolon)
                return end_ - q < 12 ? Step::More : Step::Unsure;
            const std::string_view name(q + 1, std::size_t(semicolon - q - 1));
            if (name == "amp")
                *out += '&';
            else if (name == "lt")
                *out += '<';
            else if (name == "gt")
                *out += '>';
            else if (name == "quot")
                *out += '"';
            else if (name == "apos")
                *out += '\'';
            else if (name.size() > 1 && name[0] == '#') {
                // Only a lower-case 'x' marks hex. In "&#X41;" the 'X' is no digit, and the
                // reference is Unsure.
                const bool hex = name[1] == 'x';
                const std::string_view digits = name.substr(hex ? 2 : 1);
                // Seven digits at most keeps code inside char32_t before isXmlChar checks it.
                if (digits.empty() || digits.size() > 7)
                    return Step::Unsure;
                char32_t code = 0;
                for (const char d : digits) {
                    int digit = -1;
                    if (isDigit(d))
                        digit = d - '0';
                    else if (hex && d >= 'a' && d <= 'f')
                        digit = d - 'a' + 10;
                    else if (hex && d >= 'A' && d <= 'F')
                        digit = d - 'A' + 10;
                    if (digit < 0)
                        return Step::Unsure;
                    code = code * (hex ? 16 : 10) + char32_t(digit);
                }
                if (!isXmlChar(code))
                    return Step::Unsure;
                appendUtf8(*out, code);
            } else {
                return Step::Unsure; // entities of a document type
            }
            q = semicolon + 1;
        } else if (c >= 0x80) {
            const int length = utf8Length(q, end_);
            if (length < 0)
                return Step::More;
            if (length == 0)
                return Step::Unsure;
            if (out)
                out->append(q, std::size_t(length));
            else
                return Step::Unsure;
            q += length;
        } else if (c == '\r' || c == '>' || (c < 0x20 && c != '\t' && c != '\n')) {
            return Step::Unsure; // line ends the reader would change, "]]>", characters XML refuses
        } else {
            if (out)
                *out += char(c);
            else if (!isSpace(char(c)))
                return Step::Unsure;
            ++q;
        }
    }
    // Text that runs to the buffer end may go on in the next chunk, so it is More even if the
    // element is in fact complete.
    if (q == end_)
        return Step::More;
    p = q;
    return Step::Ok;
}

// The element must hold text and then its own end tag. A nested start tag makes end.end false, and
// the element is Unsure.
RowScanner::Step RowScanner::readContent(const char*& p, const Tag& tag, std::string& out) const {
    out.clear();
    if (tag.empty)
        return Step::Ok;
    if (const Step step = readText(p, &out); step != Step::Ok)
        return step;
    Tag end;
    if (const Step step = readTag(p, end); step != Step::Ok)
        return step;
    return end.end && end.name == tag.name ? Step::Ok : Step::Unsure;
}

// Only <t> children are joined. Rich-text runs and phonetic hints are Unsure. text_ is a member,
// so its buffer is reused from cell to cell.
RowScanner::Step RowScanner::readRichText(const char*& p, const Tag& tag, std::string& out) const {
    out.clear();
    if (tag.empty)
        return Step::Ok;
    for (;;) {
        Tag child;
        if (const Step step = readText(p, nullptr); step != Step::Ok)
            return step;
        if (const Step step = readTag(p, child); step != Step::Ok)
            return step;
        if (child.end)
            return child.name == tag.name ? Step::Ok : Step::Unsure;
        if (child.local != "t")
            return Step::Unsure; // runs and phonetic hints
        if (const Step step = readContent(p, child, text_); step != Step::Ok)
            return step;
        out += text_;
    }
}

// A cell with an r attribute sets column. A cell without one goes at the current column. For
// example, <c r="C5"/> followed by a plain <c> fills columns 3 and 4.
RowScanner::Step RowScanner::readCell(const char*& p, const Tag& tag, Row& row, int& column,
                                      const SharedStrings& strings) {
    bool found = false;
    // An empty r counts as absent.
    if (const std::string_view ref = tag.value("r", found); !ref.empty() && !parseColumnOf(ref, column))
        return Step::Unsure;
    const std::string_view type = tag.value("t", found);
    bool hasValue = false;
    bool inlineText = false;
    value_.clear();
    formula_.clear();
    if (!tag.empty) {
        for (;;) {
            Tag child;
            if (const Step step = readText(p, nullptr); step != Step::Ok)
                return step;
            if (const Step step = readTag(p, child); step != Step::Ok)
                return step;
            if (child.end) {
                if (child.name != tag.name)
                    return Step::Unsure;
                break;
            }
            Step step = Step::Unsure;
            // A second <v> replaces the first. Any child other than v, f or is keeps step Unsure.
            if (child.local == "v") {
                step = readContent(p, child, value_);
                hasValue = true;
            } else if (child.local == "f") {
                step = readContent(p, child, formula_);
            } else if (child.local == "is") {
                step = readRichText(p, child, value_);
                hasValue = inlineText = true;
            }
            if (step != Step::Ok)
                return step;
        }
    }
    QString other;
    const QStringView typeView = typeName(type, other);
    QString value;
    // An "s" cell with a formula but no <v> has an empty value_, which parseDigits refuses. An "s"
    // cell with neither falls through to an empty value.
    if (typeView == u"s" && (hasValue || !formula_.empty())) {
        qint64 index = 0;
        if (!parseDigits(value_, 18, index))
            return Step::Unsure;
        value = strings.at(index);
    } else {
        value = QString::fromUtf8(value_.data(), qsizetype(value_.size()));
        // Only inline text carries the _xHHHH_ escapes that writeCellText writes.
        if (inlineText)
            value = unescapedCellText(value);
    }
    // A column that appears twice keeps the later cell.
    row.cells.insert_or_assign(column,
                               cellOf(typeView, std::move(value), hasValue,
                                      QString::fromUtf8(formula_.data(), qsizetype(formula_.size()))));
    ++column;
    return Step::Ok;
}

// number holds the previous row's number, and a row without r takes the next one: r="4" followed
// by a plain <row> gives 5. number changes only on Ok and row.cells is cleared on each attempt, so
// a retry after More rebuilds the row from scratch.
RowScanner::Step RowScanner::readRow(const char*& p, Row& row, int& number, const SharedStrings& strings) {
    Tag tag;
    if (const Step step = readTag(p, tag); step != Step::Ok)
        return step;
    if (tag.end || tag.local != "row")
        return Step::Unsure;
    bool found = false;
    int rowNumber = number + 1;
    if (const std::string_view ref = tag.value("r", found); found) {
        qint64 value = 0;
        if (!parseDigits(ref, 9, value))
            return Step::Unsure;
        rowNumber = int(value);
    }
    row.cells.clear();
    // No fill() happens inside readRow, so this view into buffer_ holds until the row is done.
    const std::string_view rowName = tag.name; // the bytes stay while the row is read
    int column = 1;
    while (!tag.empty) {
        Tag child;
        if (const Step step = readText(p, nullptr); step != Step::Ok)
            return step;
        if (const Step step = readTag(p, child); step != Step::Ok)
            return step;
        if (child.end) {
            if (child.name != rowName)
                return Step::Unsure;
            break;
        }
        if (child.local != "c")
            return Step::Unsure;
        if (const Step step = readCell(p, child, row, column, strings); step != Step::Ok)
            return step;
    }
    number = rowNumber;
    return Step::Ok;
}

// The first pass waits for 8 bytes, enough to compare a 3-byte BOM and then "<?xml" without
// reading past the buffer.
RowScanner::Step RowScanner::readPrologue(const char*& p) {
    if (!started_) {
        if (end_ - p < 8)
            return Step::More;
        if (std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
            p += 3;
        // A declared encoding other than UTF-8 is Unsure. A declaration without one means UTF-8.
        if (std::memcmp(p, "<?xml", 5) == 0) {
            const char* close = static_cast<const char*>(std::memchr(p, '>', std::size_t(end_ - p)));
            if (!close)
                return Step::More;
            const std::string_view declaration(p, std::size_t(close - p));
            const auto encoding = declaration.find("encoding");
            if (encoding != std::string_view::npos) {
                std::string_view rest = declaration.substr(encoding + 8);
                const auto quote = rest.find_first_of("\"'");
                if (quote == std::string_view::npos)
                    return Step::Unsure;
                rest = rest.substr(quote + 1);
                const std::string_view name = rest.substr(0, rest.find_first_of("\"'"));
                if (name != "UTF-8" && name != "utf-8")
                    return Step::Unsure;
            }
            p = close + 1;
        } else if (*p != '<' && !isSpace(*p)) {
            return Step::Unsure; // other encodings
        }
        started_ = true;
        // Moving pos_ past the declaration and setting started_ keeps a retry after More from
        // checking it again.
        pos_ = std::size_t(p - buffer_.data());
    }
    for (;;) {
        if (const Step step = readText(p, nullptr); step != Step::Ok)
            return step;
        Tag tag;
        if (const Step step = readTag(p, tag); step != Step::Ok)
            return step;
        // pos_ moves after each whole tag, so open_ always matches the bytes already taken.
        pos_ = std::size_t(p - buffer_.data());
        if (tag.end) {
            if (open_.empty() || open_.back() != tag.name)
                return Step::Unsure;
            open_.pop_back();
            // The root closed without a sheetData.
            if (open_.empty())
                return Step::Unsure; // no rows; the XML reader says what the sheet holds
        } else if (open_.size() == 1 && tag.local == "sheetData") {
            dataName_ = tag.name;
            // An empty <sheetData/> ends the scan at once, and next() returns End.
            state_ = tag.empty ? State::Ended : State::InData;
            return Step::Ok;
        } else if (!tag.empty) {
            // Empty elements, such as <dimension/>, enclose nothing and are not pushed.
            open_.emplace_back(tag.name);
        }
    }
}

RowScanner::Result RowScanner::next(Row& row, int& number, const SharedStrings& strings) {
    for (;;) {
        if (state_ == State::Ended)
            return Result::End;
        const char* p = buffer_.data() + pos_;
        // fill() may move the buffer, so p and end_ are worked out again on every pass.
        end_ = buffer_.data() + buffer_.size();
        Step step = Step::Ok;
        if (state_ == State::Prologue) {
            step = readPrologue(p);
            if (step == Step::Ok)
                continue;
        } else {
            step = readText(p, nullptr);
            // After whitespace, "</" can only close sheetData, and anything else must be a row.
            // With a single byte left, readRow's readTag asks for More.
            if (step == Step::Ok && p + 1 < end_ && p[1] == '/') {
                Tag tag;
                step = readTag(p, tag);
                if (step == Step::Ok) {
                    // A closing tag other than sheetData's means the nesting is not what the
                    // scanner expects.
                    if (tag.name != dataName_)
                        return Result::Unsure;
                    state_ = State::Ended;
                    return Result::End;
                }
            } else if (step == Step::Ok) {
                step = readRow(p, row, number, strings);
                if (step == Step::Ok) {
                    // pos_ moves only after a whole row, so the row's bytes stay held across fills
                    // until it is finished.
                    pos_ = std::size_t(p - buffer_.data());
                    return Result::Row;
                }
            }
        }
        // Reaching the end of the part while still inside sheetData also ends in Unsure, and the
        // caller leaves the rest to the XML reader.
        if (step == Step::Unsure || !fill())
            return Result::Unsure;
    }
}

} // namespace zv::excel
