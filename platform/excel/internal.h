#pragma once

// Inside the xlsx layer: the cell model, the style table and the XML and zip helpers.

#include "crypto/digest.h"
#include "xlsx.h"

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct zip;
struct zip_file;

struct z_stream_s; // zlib

namespace zv::excel {

// ---- cells

struct Cell {
    CellKind kind = CellKind::Empty;
    QString text;              // Text, Error, and the cached text result of a formula
    double number = 0;         // Number, Boolean, and the cached number result of a formula
    bool cachedNumber = false; // a formula whose cached result is a number
    QString formula;           // without "="
    int style = 0;             // index into the cell formats
};

struct Row {
    std::map<int, Cell> cells;
    double height = 0; // 0: default
    std::optional<int> style;
};

struct ColumnSpan {
    int first = 1;
    int last = 1;
    double width = 0;
    std::optional<int> style;
    bool hidden = false;
};

struct SheetData {
    QString name;
    std::map<int, Row> rows;
    std::vector<ColumnSpan> columns; // sorted, not overlapping
    std::vector<CellRange> merges;
    PageSetup page;
    std::optional<double> fontSize; // set by setFontSize for cells made later
    // Parts of a sheet read from a file and written back as they were.
    QString sheetViews, sheetFormatPr, printOptions, pageMargins, headerFooter;
    // The root's other namespace declarations and mc:Ignorable, which the parts above may use
    // (Excel writes x14ac:dyDescent into sheetFormatPr).
    QList<std::pair<QString, QString>> rootNamespaces;
};

// ---- styles

struct Font {
    bool bold = false;
    double size = 11;
    QString rest; // the other children as XML (name, family, charset, colour...)
    bool operator==(const Font&) const = default;
};

struct CellFormat {
    int numFmtId = 0;
    int fontId = 0;
    int fillId = 0;
    int borderId = 0;
    int xfId = 0;
    QList<QPair<QString, QString>> alignment; // attributes of <alignment>
    QString protection;                       // <protection> as XML
    bool operator==(const CellFormat&) const = default;
};

class StyleTable {
public:
    StyleTable(); // the defaults of a new workbook
    void read(const QByteArray& xml);
    QByteArray write() const;

    const CellFormat& format(int index) const;
    // The index of `base` changed by `change`, added when no such format exists yet.
    int derive(int base, const std::function<void(CellFormat&)>& change);

    QString numberFormatCode(int numFmtId) const;
    int numberFormatId(const QString& code);
    const Font& font(int fontId) const { return fonts_.at(fontId); }
    int fontId(const Font& font);
    bool isThinBorder(int borderId) const;
    int thinBorderId();

private:
    std::map<int, QString> numFmts_;
    std::vector<Font> fonts_;
    QStringList fills_;
    QStringList borders_;
    std::vector<CellFormat> formats_;
    QString cellStyleXfs_, cellStyles_, dxfs_;
};

// ---- XML

// The element's local name, whatever prefix the file gave it.
QStringView localName(const QXmlStreamReader& reader);
// Reads the element the reader stands on, with everything in it, as XML text; the reader ends on
// its end element.
QString captureElement(QXmlStreamReader& reader);
// Writes XML text taken by captureElement.
void writeCaptured(QXmlStreamWriter& writer, const QString& xml);
// The text of a shared or inline string (<si>, <is>) the reader stands on: its plain and rich-text
// runs, without phonetic hints.
QString readRichText(QXmlStreamReader& reader);
// The text content of the element the reader stands on (all its text, nested elements included).
QString elementText(QXmlStreamReader& reader);
// Writes a cell's text as a <t> element: the characters XML cannot hold, a carriage return (which XML
// reads as a line end) among them, as _xHHHH_, and an underscore that would begin such an escape as
// _x005F_. unescapedCellText reads them back.
void writeCellText(QXmlStreamWriter& writer, const QString& text);
QString unescapedCellText(const QString& text);
// "_xHHHH_" at the start of the text.
bool startsCellEscape(std::string_view text);

// Relationship id → target part name, resolved against the folder of the part that owns them.
QHash<QString, QString> readRelationships(const QByteArray& xml, const QString& folder);

// ---- references

// "B12" → row 12, column 2; false when it is no cell reference.
bool parseCellRef(QStringView ref, int& row, int& column);
QString cellRef(int row, int column);
CellRange parseRange(QStringView ref); // "A1:C3" or "B2"
QString rangeRef(const CellRange& range);
// The formula with every row reference at or below `row` moved down one (strings left alone).
QString shiftFormulaRows(const QString& formula, int row);
// The shortest decimal text of a number, C locale.
QString numberText(double value);

// ---- zip

// How far a workbook's parts may go. A backup sheet holds up to 1,048,576 rows of a few KB of XML
// each and unpacks about ten times its packed size; a compression bomb goes far past the ratio.
struct ZipLimits {
    int parts = 10000;                    // parts in the file
    qint64 partBytes = qint64(16) << 30;  // one part
    qint64 totalBytes = qint64(64) << 30; // the parts read, together
    qint64 ratio = 200;                   // unpacked to packed, for parts past ratioFrom bytes
    qint64 ratioFrom = qint64(1) << 20;
};
// The limits of a workbook read whole into memory.
inline constexpr ZipLimits kInMemoryLimits{10000, qint64(1) << 30, qint64(2) << 30, 200, qint64(1) << 20};

class PartReader;

// A zip file whose parts are unpacked one at a time as they are read. Every refusal is an Error that
// names the file: missing, not a zip (a legacy .xls is named as such), unreadable, too many parts, a
// part stated or unpacking past the limits, or a part that gives other bytes than its header states.
class ZipReader {
public:
    explicit ZipReader(const QString& path, const ZipLimits& limits = {});
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    const QString& path() const { return path_; }
    QStringList names() const;
    bool contains(const QString& name) const; // names compared without case
    qint64 packedSize(const QString& name) const;
    // The part is there and its header states this checksum and unpacked size.
    bool holds(const QString& name, quint32 crc, qint64 size) const;
    // The part as a device that unpacks as it is read; nullptr when there is none. maxBytes: a part
    // bound below the limits' own.
    std::unique_ptr<PartReader> open(const QString& name, qint64 maxBytes = -1);
    // A whole part; empty when there is none.
    QByteArray readAll(const QString& name, qint64 maxBytes = -1);

private:
    std::int64_t indexOf(const QString& name) const;

    QString path_;
    ZipLimits limits_;
    ::zip* archive_ = nullptr;
    std::set<std::int64_t> counted_; // the parts whose stated size counts towards the total
    qint64 statedTotal_ = 0;
};

// A part as it unpacks: reads fail once it passes its stated size or the ratio (reckoned against the
// packed bytes read so far) or turns out damaged; error() then says why.
class PartReader : public QIODevice {
public:
    ~PartReader() override;
    bool isSequential() const override { return true; }
    // Up to maxSize bytes, 0 only at the end; throws Error.
    qint64 readSome(char* data, qint64 maxSize);
    // Throws what made a read fail.
    void throwIfFailed() const;
    qint64 packedRead() const;
    qint64 packedSize() const { return packedSize_; }
    // The device fails a read once more than `bytes` were read since the last mark: no token of the
    // XML read from it may hold more.
    void markFor(qint64 bytes) { markAt_ = unpacked_ + bytes; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    friend class ZipReader;
    struct Inflater;
    PartReader(const ZipReader& owner, ::zip_file* file, qint64 statedSize, qint64 packedSize, quint32 crc,
               bool deflated, const ZipLimits& limits);
    void refuse(const std::string& reason);

    const ZipReader& owner_;
    ::zip_file* file_;
    qint64 statedSize_;
    qint64 packedSize_;
    quint32 expectedCrc_;
    ZipLimits limits_;
    std::unique_ptr<Inflater> inflater_; // null for a stored part
    QByteArray input_;
    qint64 storedRead_ = 0;
    qint64 unpacked_ = 0;
    quint32 crc_ = 0;
    bool ended_ = false;
    qint64 markAt_ = -1;
    std::optional<Error> error_;
};

// A part written as it comes: deflated on a thread of its own into a temporary file beside
// `folder`, never whole in memory, and put into the zip file as it was packed.
class PartSpool {
public:
    // `record`: as clearLeftovers() takes it.
    PartSpool(const QString& folder, const QString& record);
    ~PartSpool();
    PartSpool(const PartSpool&) = delete;
    PartSpool& operator=(const PartSpool&) = delete;

    // Takes the bytes for packing and leaves `bytes` empty, with the room of a piece packed before
    // where there is one; pieces of some hundred kilobytes pack best.
    void write(std::string& bytes);
    // Ends the writing; throws Error naming the workbook `path` when the spool could not be written.
    void finish(const QString& path);
    bool finished() const { return finished_; }
    // After finish:
    qint64 size() const { return size_; } // unpacked
    qint64 packedSize() const { return packedSize_; }
    quint32 crc() const { return crc_; }
    int descriptor() const { return lock_; }

private:
    void packHanded(); // the packing thread
    // Deflates `size` bytes (Z_NO_FLUSH or Z_FINISH) and writes out what is packed.
    void pack(const char* data, std::size_t size, int flush);
    void endPacking();

    QString fileName_;
    int lock_ = -1; // the file, held open and locked while the spool lives
    std::unique_ptr<::z_stream_s> deflater_;
    std::string packed_;
    qint64 size_ = 0;
    qint64 packedSize_ = 0;
    quint32 crc_ = 0;
    std::atomic<bool> failed_{false};
    bool finished_ = false;
    // Handed over to the packing thread: one piece at a time.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string handed_;
    bool holdsPiece_ = false;
    bool ending_ = false;
    std::thread packer_;
};

// Removes the spools and temporaries that workbook writers that ended without cleaning up (a crash)
// left: those noted in the file `record` as they were created (device, inode, birth time or a mark of
// its own, and path, a line each), while the file there is still the one noted, proved by its birth
// time or mark (a file made later at its place with its inode has neither), the user's own, and no
// live writer holds it; never another file, nor one an older note without such proof names. The record
// afterwards notes the files of writers still at work.
void clearLeftovers(const QString& record);

struct ZipEntry {
    QString name;
    QByteArray data;
    const PartSpool* spool = nullptr; // where set, the part's bytes instead of data
};
// Every part of a zip file, read whole (tests and tools).
std::vector<ZipEntry> readZip(const QString& path, const ZipLimits& limits = {});
// Writes a temporary file beside the target, noted in `record` where given (see clearLeftovers), and
// renames it over the target; progress(0 to 1) follows the packing where given.
void writeZip(const QString& path, const std::vector<ZipEntry>& entries, bool privateFile,
              const std::function<void(double)>& progress = {}, const QString& record = {});

// ---- sheet parts

// The shared strings of a workbook, packed: one UTF-8 buffer and where each string ends.
class SharedStrings {
public:
    void read(QXmlStreamReader& reader); // the part's <sst>
    QString at(qsizetype index) const;   // "" when there is none
    qsizetype size() const { return static_cast<qsizetype>(ends_.size()); }
    // Feeds the strings, each whole, into `hash`.
    void addTo(Sha256& hash) const;

private:
    QByteArray utf8_;
    std::vector<qsizetype> ends_;
};

// The cell a <c> of this type holds: the text of its <v> or <is> (a shared string already looked up)
// and its formula.
Cell cellOf(QStringView type, QString value, bool hasValue, QString formula);
// Reads the <c> element the reader stands on into the row; `column` is where a cell without a
// reference goes, and moves past the cell.
void readCell(QXmlStreamReader& reader, Row& row, int rowNumber, int& column, const SharedStrings& strings);
// The cell's value as text (Worksheet::cellText).
QString cellTextOf(const Cell& cell);
// A value as typed into Excel (Worksheet::setValue), in a cell of the given style.
Cell typedCell(const QString& text, bool textFormat, int style);
// Text cells go into the shared strings where they are given, else inline.
void writeCell(QXmlStreamWriter& writer, int row, int column, const Cell& cell, QStringList* strings,
               QHash<QString, int>* stringIndex);

// The rows of a sheet's <sheetData> read straight from its bytes, for the markup workbook writers
// write: cells with references, types, values, inline and shared strings. Anything else (comments,
// rich text, entities of a document type, other encodings, damage, giant rows) it is unsure of: it
// gives no row that holds such markup and leaves the rest of the sheet to QXmlStreamReader.
class RowScanner {
public:
    explicit RowScanner(PartReader& part);
    enum class Result { Row, End, Unsure };
    // The next row into `row` and its number into `number` (which holds the last row's).
    Result next(Row& row, int& number, const SharedStrings& strings);

private:
    enum class Step { Ok, More, Unsure }; // More: the bytes held end inside the token
    enum class State { Prologue, InData, Ended };
    static constexpr int kMaxAttributes = 16;
    struct Tag {
        std::string_view name; // as written, with its prefix
        std::string_view local;
        bool end = false;   // </name>
        bool empty = false; // <name/>
        std::pair<std::string_view, std::string_view> attributes[kMaxAttributes];
        int count = 0;
        std::string_view value(std::string_view name, bool& found) const;
    };

    bool fill(); // more bytes after those not yet taken; false at the end or past a row's bound
    Step readTag(const char*& p, Tag& tag) const;          // p on '<'
    Step readText(const char*& p, std::string* out) const; // up to '<'; only spaces without out
    Step readContent(const char*& p, const Tag& tag, std::string& out) const; // text-only element
    Step readRichText(const char*& p, const Tag& tag, std::string& out) const;
    Step readCell(const char*& p, const Tag& tag, Row& row, int& column, const SharedStrings& strings);
    Step readRow(const char*& p, Row& row, int& number, const SharedStrings& strings);
    Step readPrologue(const char*& p);

    PartReader& part_;
    std::string buffer_;
    std::size_t pos_ = 0; // what is taken
    const char* end_ = nullptr;
    State state_ = State::Prologue;
    bool started_ = false;
    std::vector<std::string> open_; // elements around the reading point, before <sheetData>
    std::string dataName_;
    std::string value_, formula_;
    mutable std::string text_;
};

void readSheetXml(SheetData& sheet, const QByteArray& xml, const SharedStrings& sharedStrings);
QByteArray writeSheetXml(const SheetData& sheet, QStringList& sharedStrings,
                         QHash<QString, int>& stringIndex);

// ---- package

// Throws Error for a sheet name Excel refuses; `taken` tells whether a sheet has the name already.
void checkSheetName(const QString& name, const std::function<bool(const QString&)>& taken);
// The defined names under which a WorkbookWriter records each sheet as it wrote it: rows, checksum
// and size of its part, and beside it, under the same sheet number, the sheet's name.
inline constexpr char kWrittenSheetName[] = "_zv_written_sheet";
inline constexpr char kRecordedSheetName[] = "_zv_written_sheet_name";
// Text as a formula's string: in quotes, a quote doubled.
QString formulaText(const QString& text);

// The parts that tie a package together (content types, relationships, the workbook part) for the
// sheets xl/worksheets/sheet1.xml... with xl/styles.xml and, where asked, shared strings and a theme.
std::vector<ZipEntry> packageParts(const QStringList& sheetNames, bool sharedStrings, bool theme,
                                   const QString& definedNames);

} // namespace zv::excel
