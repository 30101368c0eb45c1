/*
 * Helpers for the XML inside a workbook's parts; the readers made here turn namespace processing
 * off and work by qualified or local names. Relationship files become maps from ids to part paths.
 * captureElement and writeCaptured copy an element's subtree into a string and replay it into
 * another writer. elementText and readRichText gather text content. Cell text escapes code units
 * XML cannot hold as "_xHHHH_", and unescapedCellText undoes this. SharedStrings keeps all strings
 * in one UTF-8 buffer with cumulative end offsets.
 */
#include "internal.h"

#include <QDir>
#include <algorithm>

namespace zv::excel {

QHash<QString, QString> readRelationships(const QByteArray& xml, const QString& folder) {
    QHash<QString, QString> targets;
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(false);
    // Steps into the root element, so each start element after it is one relationship; the
    // children of each relationship are skipped.
    reader.readNextStartElement();
    while (reader.readNextStartElement()) {
        const auto a = reader.attributes();
        QString target = a.value("Target").toString();
        // A leading "/" makes the target relative to the package root; others are joined to the
        // folder, which must end in "/", and cleaned, so folder "xl/worksheets/" with
        // "../media/a.png" gives "xl/media/a.png".
        target = target.startsWith('/') ? target.mid(1) : QDir::cleanPath(folder + target);
        // A repeated Id keeps the later target.
        targets.insert(a.value("Id").toString(), target);
        reader.skipCurrentElement();
    }
    return targets;
}

// Cuts the qualified name at its last colon, so "x:row" gives "row" whatever the reader's
// namespace setting.
QStringView localName(const QXmlStreamReader& reader) {
    const QStringView name = reader.qualifiedName();
    const auto colon = name.lastIndexOf(u':');
    return colon < 0 ? name : name.mid(colon + 1);
}

// Must be called on the element's start tag; it writes that element and everything inside it, and
// leaves the reader on the element's end tag.
QString captureElement(QXmlStreamReader& reader) {
    QString xml;
    QXmlStreamWriter writer(&xml);
    int depth = 0;
    do {
        switch (reader.tokenType()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            writer.writeStartElement(reader.qualifiedName().toString());
            // Namespace declarations the reader reports are written back as xmlns attributes.
            for (const auto& ns : reader.namespaceDeclarations())
                writer.writeAttribute(ns.prefix().isEmpty() ? QStringLiteral("xmlns")
                                                            : "xmlns:" + ns.prefix().toString(),
                                      ns.namespaceUri().toString());
            for (const auto& attribute : reader.attributes())
                writer.writeAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            writer.writeCharacters(reader.text().toString());
            break;
        // Comments, processing instructions and other tokens are not copied.
        default:
            break;
        }
        // Depth 0 means the end tag matching the first start tag was just written.
        if (depth == 0)
            break;
        reader.readNext();
    } while (!reader.atEnd());
    return xml;
}

void writeCaptured(QXmlStreamWriter& writer, const QString& xml) {
    // With namespace processing off, qualified names and prefixes pass through as captured.
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            writer.writeStartElement(reader.qualifiedName().toString());
            for (const auto& attribute : reader.attributes())
                writer.writeAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
            break;
        case QXmlStreamReader::EndElement:
            writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            writer.writeCharacters(reader.text().toString());
            break;
        default:
            break;
        }
    }
}

QString elementText(QXmlStreamReader& reader) {
    QString text;
    // Starts at depth 1 because the reader sits on the element's start tag; text of nested
    // elements is joined in order, and the reader ends on the element's end tag.
    int depth = 1;
    while (depth > 0 && !reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Characters:
            text += reader.text();
            break;
        default:
            break;
        }
    }
    return text;
}

namespace {

int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The code unit of the escape "_xHHHH_" at `at`, -1 when there is none.
int escapeAt(QStringView text, qsizetype at) {
    // Needs all seven units in range; hex digits are read in either case, so "_x000d_" and
    // "_x000D_" both give 13.
    if (text.size() - at < 7 || text[at] != u'_' || text[at + 1] != u'x' || text[at + 6] != u'_')
        return -1;
    int unit = 0;
    for (qsizetype i = at + 2; i < at + 6; ++i) {
        const int digit = hexDigit(text[i].unicode());
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

bool heldByXml(char16_t c) {
    // Tab and line feed are the only control characters kept. A carriage return is escaped too, so
    // XML line-end handling cannot turn it into a line feed, and 0xFFFE and 0xFFFF are escaped.
    return c >= 0x20 ? c != 0xFFFE && c != 0xFFFF : c == u'\t' || c == u'\n';
}

QString escapedCellText(const QString& text) {
    QString escaped;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // An underscore that would read as an escape is escaped itself, so a literal "_x0041_" is
        // written "_x005F_x0041_" and reads back unchanged.
        if (heldByXml(c) && !(c == u'_' && escapeAt(text, i) >= 0)) {
            // Nothing is copied until the first escape; then the untouched prefix is taken at
            // once.
            if (!escaped.isNull())
                escaped += QChar(c);
            continue;
        }
        if (escaped.isNull())
            escaped = text.left(i);
        // Four upper-case hex digits, zero-padded: code unit 1 gives "_x0001_".
        escaped += "_x" + QString::number(int(c), 16).toUpper().rightJustified(4, u'0') + u'_';
    }
    return escaped.isNull() ? text : escaped;
}

} // namespace

bool startsCellEscape(std::string_view text) {
    if (text.size() < 7 || text[0] != '_' || text[1] != 'x' || text[6] != '_')
        return false;
    // The same test as escapeAt over UTF-8 bytes; bytes outside ASCII never count as hex digits.
    return std::all_of(text.begin() + 2, text.begin() + 6, [](char c) { return hexDigit(char16_t(c)) >= 0; });
}

QString unescapedCellText(const QString& text) {
    if (!text.contains(u"_x"))
        return text;
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (const int unit = escapeAt(text, i); unit >= 0) {
            plain += QChar(char16_t(unit));
            // Skips the rest of the seven-unit escape, so "_x005F_x0041_" decodes to "_" followed
            // by the literal "x0041_".
            i += 6;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

void writeCellText(QXmlStreamWriter& writer, const QString& text) {
    writer.writeStartElement("t");
    // Leading or trailing whitespace is marked with xml:space so readers keep it.
    if (text != text.trimmed())
        writer.writeAttribute("xml:space", "preserve");
    writer.writeCharacters(escapedCellText(text));
    writer.writeEndElement();
}

QString readRichText(QXmlStreamReader& reader) {
    QString text;
    // Starts inside one string item and joins its plain t elements and the t of each r run; it
    // stops at the item's end tag.
    while (reader.readNextStartElement()) {
        const QStringView name = localName(reader);
        if (name == u"t") {
            text += elementText(reader);
        } else if (name == u"r") {
            while (reader.readNextStartElement())
                if (localName(reader) == u"t")
                    text += elementText(reader);
                else
                    reader.skipCurrentElement();
        } else {
            reader.skipCurrentElement(); // phonetic runs and properties
        }
    }
    // Escapes are decoded once, over the joined text.
    return unescapedCellText(text);
}

void SharedStrings::addTo(Sha256& hash) const {
    // The end offsets are hashed too, so strings split differently, such as "ab","c" and "a","bc",
    // give different digests.
    hash.add(std::string_view(utf8_.constData(), static_cast<std::size_t>(utf8_.size())));
    hash.add(std::string_view(reinterpret_cast<const char*>(ends_.data()), ends_.size() * sizeof(qsizetype)));
}

void SharedStrings::read(QXmlStreamReader& reader) {
    // Steps into the root; each child after it is one string, in index order.
    reader.readNextStartElement();
    while (reader.readNextStartElement()) {
        utf8_ += readRichText(reader).toUtf8();
        // The cumulative UTF-8 byte end of each string: "ab" then "中" give 2 and 5.
        ends_.push_back(utf8_.size());
    }
}

QString SharedStrings::at(qsizetype index) const {
    // An out-of-range index gives an empty string.
    if (index < 0 || index >= size())
        return {};
    // With the example above, index 1 starts at byte 2 and takes 3 bytes.
    const qsizetype start = index == 0 ? 0 : ends_[index - 1];
    return QString::fromUtf8(utf8_.constData() + start, ends_[index] - start);
}

} // namespace zv::excel
