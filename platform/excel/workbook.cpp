/*
 * Reads and writes .xlsx workbooks, which are zip packages of SpreadsheetML XML parts. open
 * resolves the workbook relationships and loads shared strings, the style table and the theme. It
 * then builds one Worksheet per sheet element whose part exists in the zip, and each Worksheet
 * holds a reference to the workbook's single StyleTable. save renumbers the sheets as sheet1.xml,
 * sheet2.xml and so on, has packageParts generate the content-type, workbook and relationship
 * parts for that numbering, and collects one shared-string table across all sheets. The theme
 * bytes and the definedNames markup pass unchanged from open to save.
 */
#include "internal.h"

#include <QDir>
#include <QHash>

namespace zv::excel {
namespace {

const QString kMainNamespace = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
const QString kRelNamespace =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString kPackageRelNamespace =
    QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
// Ends in a slash so that a short relationship name such as "worksheet" can be appended to form
// the full Type URI.
const QString kRelTypes =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");
// Prefix for content types; callers append a suffix such as "worksheet+xml".
const QString kContentTypes = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.");

// A relationships part: (type, target) pairs with the ids rId1, rId2... in order.
QByteArray relationships(const std::vector<std::pair<QString, QString>>& parts) {
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.writeStartDocument("1.0", true);
    w.writeStartElement("Relationships");
    w.writeAttribute("xmlns", kPackageRelNamespace);
    // Ids follow vector position, so for {worksheet, styles} the worksheet gets rId1 and styles
    // gets rId2; packageParts relies on this to match the r:id values it writes into workbook.xml.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        w.writeEmptyElement("Relationship");
        w.writeAttribute("Id", QString("rId%1").arg(i + 1));
        w.writeAttribute("Type", kRelTypes + parts[i].first);
        w.writeAttribute("Target", parts[i].second);
    }
    w.writeEndDocument();
    return xml;
}

// Closes any elements still open, ends the document and returns the buffer the writer filled; xml
// is taken by reference because the writer writes into that same array.
QByteArray finish(QByteArray& xml, QXmlStreamWriter& writer) {
    writer.writeEndDocument();
    return xml;
}

} // namespace

// An empty theme makes save omit the theme part and its relationship, and an empty definedNames
// puts nothing into workbook.xml.
struct Workbook::Parts {
    QByteArray theme;     // kept as it was read
    QString definedNames; // kept as it was read
};

// The StyleTable sits behind a unique_ptr so its address survives moves of the Workbook, since
// every Worksheet keeps a reference to it.
Workbook::Workbook() : styles_(std::make_unique<StyleTable>()), parts_(std::make_unique<Parts>()) {}
Workbook::~Workbook() = default;
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;

// Throws Error, with the path in the message, when the workbook part or its relationships part is
// absent, when workbook.xml is malformed, or when a sheet fails to parse.
Workbook Workbook::open(const QString& path) {
    ZipReader zip(path, kInMemoryLimits);
    if (!zip.contains("xl/workbook.xml") || !zip.contains("xl/_rels/workbook.xml.rels"))
        throw Error("Excel文件“" + path.toStdString() + "”已损坏或不是.xlsx格式。");
    // Looked up by relationship id below; the "xl/" base is given so targets can be used directly
    // as zip entry names.
    const QHash<QString, QString> targets =
        readRelationships(zip.readAll("xl/_rels/workbook.xml.rels"), "xl/");

    Workbook book;
    SharedStrings strings;
    // The hash iterates in no fixed order, which is harmless because shared strings, styles and
    // theme do not depend on each other; all of them must be loaded before any sheet is read.
    for (const QString& target : targets) {
        if (target.endsWith("sharedStrings.xml", Qt::CaseInsensitive)) {
            QXmlStreamReader reader(zip.readAll(target));
            reader.setNamespaceProcessing(false);
            strings.read(reader);
        } else if (target.endsWith("styles.xml", Qt::CaseInsensitive)) {
            if (zip.contains(target))
                book.styles_->read(zip.readAll(target));
        } else if (target.contains("theme/", Qt::CaseInsensitive)) {
            book.parts_->theme = zip.readAll(target);
        }
    }
    QXmlStreamReader reader(zip.readAll("xl/workbook.xml"));
    reader.setNamespaceProcessing(false);
    // Steps into the root workbook element so the loop below visits its direct children.
    reader.readNextStartElement();
    while (reader.readNextStartElement()) {
        if (localName(reader) == u"definedNames") {
            book.parts_->definedNames = captureElement(reader);
            continue;
        }
        if (localName(reader) != u"sheets") {
            reader.skipCurrentElement();
            continue;
        }
        while (reader.readNextStartElement()) {
            const auto a = reader.attributes();
            const QString name = a.value("name").toString();
            // With namespace processing off, attributes are keyed by their qualified name, so only
            // the literal "r:id" is matched; an unknown id yields an empty part.
            const QString part = targets.value(a.value("r:id").toString());
            // Moves past the end of the sheet element so the next readNextStartElement returns the
            // following sibling.
            reader.skipCurrentElement();
            if (part.isEmpty() || !zip.contains(part)) // chart sheets and missing parts
                continue;
            // Built against the book's StyleTable, which was filled above, so all sheets share one
            // style table.
            auto sheet = std::unique_ptr<Worksheet>(new Worksheet(*book.styles_, name));
            try {
                readSheetXml(*sheet->data_, zip.readAll(part), strings);
            } catch (const Error& error) {
                // Keeps the sheet's error text and prefixes it with the file path.
                throw Error("Excel文件“" + path.toStdString() + "”中的" + error.what());
            }
            book.sheets_.push_back(std::move(sheet));
        }
    }
    // readNextStartElement returns false both at the end of input and on a parse error, so the
    // error has to be checked after the loops.
    if (reader.hasError())
        throw Error("Excel文件“" + path.toStdString() + "”已损坏。");
    return book;
}

Worksheet& Workbook::addSheet(const QString& name) {
    // A name counts as taken when it matches an existing sheet ignoring case, because sheet()
    // compares case-insensitively; "Data" blocks "DATA".
    checkSheetName(name, [this](const QString& other) { return sheet(other) != nullptr; });
    sheets_.push_back(std::unique_ptr<Worksheet>(new Worksheet(*styles_, name)));
    return *sheets_.back();
}

// Returns the first sheet whose name matches ignoring case, or nullptr.
Worksheet* Workbook::sheet(const QString& name) {
    for (const auto& sheet : sheets_)
        if (sheet->name().compare(name, Qt::CaseInsensitive) == 0)
            return sheet.get();
    return nullptr;
}

int Workbook::sheetCount() const {
    return static_cast<int>(sheets_.size());
}

Worksheet& Workbook::sheetAt(int index) {
    // vector::at throws std::out_of_range for an index outside 0..sheetCount()-1.
    return *sheets_.at(index);
}

void Workbook::save(const QString& path, FileMode mode) const {
    if (sheets_.empty())
        throw Error("无法保存Excel文件“" + path.toStdString() + "”：工作簿中没有工作表。");
    QStringList names;
    for (const auto& sheet : sheets_)
        names.append(sheet->name());
    // packageParts is always told that shared strings exist, so sharedStrings.xml is written even
    // when no sheet holds text.
    const bool withTheme = !parts_->theme.isEmpty();
    std::vector<ZipEntry> entries = packageParts(names, true, withTheme, parts_->definedNames);

    QStringList strings;
    QHash<QString, int> stringIndex;
    // Sheets are serialized before sharedStrings.xml is built because writeSheetXml fills strings
    // and stringIndex. Both are shared across all sheets, so one table covers the workbook. Sheet
    // i becomes sheet(i+1).xml, the name packageParts gives it.
    std::vector<ZipEntry> sheetParts;
    for (std::size_t i = 0; i < sheets_.size(); ++i)
        sheetParts.push_back({QString("xl/worksheets/sheet%1.xml").arg(i + 1),
                              writeSheetXml(*sheets_[i]->data_, strings, stringIndex)});
    entries.push_back({"xl/styles.xml", styles_->write()});
    { // xl/sharedStrings.xml
        QByteArray xml;
        QXmlStreamWriter w(&xml);
        w.writeStartDocument("1.0", true);
        w.writeStartElement("sst");
        w.writeAttribute("xmlns", kMainNamespace);
        // uniqueCount is the number of entries collected from all sheets.
        w.writeAttribute("uniqueCount", QString::number(strings.size()));
        for (const QString& text : strings) {
            w.writeStartElement("si");
            writeCellText(w, text);
            w.writeEndElement();
        }
        w.writeEndElement();
        entries.push_back({"xl/sharedStrings.xml", finish(xml, w)});
    }
    for (ZipEntry& sheet : sheetParts)
        entries.push_back(std::move(sheet));
    if (withTheme)
        entries.push_back({"xl/theme/theme1.xml", parts_->theme});
    // FileMode::Private is passed to writeZip as a boolean flag.
    writeZip(path, entries, mode == FileMode::Private);
}

void checkSheetName(const QString& name, const std::function<bool(const QString&)>& taken) {
    // Characters that spreadsheet applications forbid in sheet names.
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    // Length counts UTF-16 code units; for example, "Q1:Sales" fails on the colon, and a
    // 32-character name fails on length.
    if (name.isEmpty() || name.size() > 31 ||
        std::any_of(name.begin(), name.end(), [](QChar c) { return forbidden.contains(c); }))
        throw Error("工作表名称“" + name.toStdString() + "”无效：须为1到31个字符，且不含[]:*?/\\。");
    if (taken(name))
        throw Error("工作表“" + name.toStdString() + "”已经存在。");
}

// Builds the fixed package parts for sheets numbered 1..N in the given order: [Content_Types].xml,
// the root relationships, workbook.xml and its relationships. Each name's position decides its
// sheetId, its rId and its part name, so the caller must write the worksheet entries under the
// same numbering. The sharedStrings and theme flags each add both a content-type override and a
// relationship.
std::vector<ZipEntry> packageParts(const QStringList& sheetNames, bool sharedStrings, bool theme,
                                   const QString& definedNames) {
    std::vector<ZipEntry> entries;
    const auto sheetPart = [](qsizetype i) {
        return QString("worksheets/sheet%1.xml").arg(i + 1);
    };
    { // [Content_Types].xml
        QByteArray xml;
        QXmlStreamWriter w(&xml);
        w.writeStartDocument("1.0", true);
        w.writeStartElement("Types");
        w.writeAttribute("xmlns", "http://schemas.openxmlformats.org/package/2006/content-types");
        auto byExtension = [&](const char* extension, const QString& type) {
            w.writeEmptyElement("Default");
            w.writeAttribute("Extension", extension);
            w.writeAttribute("ContentType", type);
        };
        auto part = [&](const QString& name, const QString& type) {
            w.writeEmptyElement("Override");
            w.writeAttribute("PartName", "/" + name);
            w.writeAttribute("ContentType", type);
        };
        byExtension("rels", "application/vnd.openxmlformats-package.relationships+xml");
        byExtension("xml", "application/xml");
        part("xl/workbook.xml", kContentTypes + "sheet.main+xml");
        // Override entries give each listed part its own type, while other .xml parts fall back to
        // the generic Default above.
        for (qsizetype i = 0; i < sheetNames.size(); ++i)
            part("xl/" + sheetPart(i), kContentTypes + "worksheet+xml");
        part("xl/styles.xml", kContentTypes + "styles+xml");
        if (sharedStrings)
            part("xl/sharedStrings.xml", kContentTypes + "sharedStrings+xml");
        if (theme)
            part("xl/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml");
        w.writeEndElement();
        entries.push_back({"[Content_Types].xml", finish(xml, w)});
    }
    entries.push_back({"_rels/.rels", relationships({{"officeDocument", "xl/workbook.xml"}})});
    { // xl/workbook.xml
        QByteArray xml;
        QXmlStreamWriter w(&xml);
        w.writeStartDocument("1.0", true);
        w.writeStartElement("workbook");
        w.writeAttribute("xmlns", kMainNamespace);
        w.writeAttribute("xmlns:r", kRelNamespace);
        w.writeStartElement("bookViews");
        w.writeEmptyElement("workbookView");
        w.writeEndElement();
        w.writeStartElement("sheets");
        for (qsizetype i = 0; i < sheetNames.size(); ++i) {
            w.writeEmptyElement("sheet");
            w.writeAttribute("name", sheetNames[i]);
            w.writeAttribute("sheetId", QString::number(i + 1));
            // Matches the relationship ids below, where the worksheets come first so that sheet i
            // gets rId(i+1).
            w.writeAttribute("r:id", QString("rId%1").arg(i + 1));
        }
        w.writeEndElement();
        // Written after sheets, which is where the schema orders definedNames.
        if (!definedNames.isEmpty())
            writeCaptured(w, definedNames);
        // fullCalcOnLoad asks the spreadsheet application to recompute all formulas when the file
        // opens.
        w.writeEmptyElement("calcPr");
        w.writeAttribute("calcId", "191029");
        w.writeAttribute("fullCalcOnLoad", "1");
        w.writeEndElement();
        entries.push_back({"xl/workbook.xml", finish(xml, w)});
    }
    std::vector<std::pair<QString, QString>> parts;
    for (qsizetype i = 0; i < sheetNames.size(); ++i)
        parts.emplace_back("worksheet", sheetPart(i));
    // Styles and the optional parts follow the worksheets and take rId(N+1) onward; for two sheets
    // with a theme, styles gets rId3, sharedStrings rId4 and theme rId5.
    parts.emplace_back("styles", "styles.xml");
    if (sharedStrings)
        parts.emplace_back("sharedStrings", "sharedStrings.xml");
    if (theme)
        parts.emplace_back("theme", "theme/theme1.xml");
    entries.push_back({"xl/_rels/workbook.xml.rels", relationships(parts)});
    return entries;
}

} // namespace zv::excel
