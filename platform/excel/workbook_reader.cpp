/*
 * Reads an .xlsx package of the kind WorkbookWriter saves. WorkbookReader loads the shared strings
 * and the sheet list, and pairs each sheet with the row record that save left in the hidden
 * defined names. It then hands out SheetRows to walk one sheet's rows. SheetRows starts with a
 * RowScanner; once the scanner answers Unsure, it reopens the part and replays the rows already
 * given with QXmlStreamReader, so callers see one unbroken sequence. check hashes the chosen sheet
 * parts, each with the shared strings, into per-sheet digests.
 */
#include "internal.h"

#include <QDir>

namespace zv::excel {
namespace {

// No token of a sheet's XML, a cell with its text included, comes near this; a part that holds one
// is no workbook, and reading it would take its whole size in memory.
constexpr qint64 kCellBytes = 4 << 20;
// The parts held in memory: the shared strings (packed) and the small parts that list the sheets.
constexpr qint64 kHeldPartBytes = 256 << 20;

// The row clause is added only for a row above 0, so a failure before the first row (number still
// 0) names just the file and the sheet.
std::string damagedSheet(const QString& path, const QString& sheet, int row) {
    const QString where = row > 0 ? QString("（第%1行）").arg(row) : QString();
    return ("Excel文件“" + path + "”中的工作表“" + sheet + "”已损坏" + where + "。").toStdString();
}

// The record "rows;checksum;size" in quotes that WorkbookWriter::save writes of a sheet: its rows,
// and whether the part still holds just what was written.
struct RowRecord {
    int rows = 0;
    bool unchanged = false;
};

// Parses a record such as "\"120;3735928559;40960\"" into 120 rows. It gives nullopt unless the
// text is quoted and holds exactly three fields that each parse, so an absent record (the empty
// QString that QHash::value returns) gives nullopt too. unchanged asks the zip whether the part
// still has that CRC and size.
std::optional<RowRecord> rowRecord(const QString& record, const ZipReader& zip, const QString& part) {
    if (record.size() < 2 || !record.startsWith('"') || !record.endsWith('"'))
        return std::nullopt;
    const QStringList figures = record.sliced(1, record.size() - 2).split(';');
    bool rowsOk = false, crcOk = false, sizeOk = false;
    const int rows = figures.size() == 3 ? figures[0].toInt(&rowsOk) : 0;
    const quint32 crc = figures.size() == 3 ? figures[1].toUInt(&crcOk) : 0;
    const qint64 size = figures.size() == 3 ? figures[2].toLongLong(&sizeOk) : 0;
    if (!rowsOk || !crcOk || !sizeOk)
        return std::nullopt;
    return RowRecord{rows, zip.holds(part, crc, size)};
}

} // namespace

struct SheetRows::State {
    QString path;
    QString sheet;
    // Borrowed from the WorkbookReader, as strings is, so that reader must outlive these rows.
    ZipReader* zip;
    QString partName;
    std::unique_ptr<PartReader> part;
    std::unique_ptr<RowScanner> scanner; // until it is unsure of the markup
    qint64 scanned = 0;                  // rows it gave
    QXmlStreamReader reader;
    const SharedStrings* strings;
    Row row;
    // The current row's number, taken from its r attribute or one past the previous row.
    int number = 0;
    // Set once the XML reader is inside sheetData, so enterData runs only on the first readRow.
    bool inData = false;
    // Set when the rows run out; next then returns false without reading.
    bool ended = false;

    void open() {
        part = zip->open(partName);
        if (!part)
            throw Error(("Excel中找不到页面：" + sheet).toStdString());
    }
    // Reads the sheet again with QXmlStreamReader up to where the scanner stopped.
    void leaveScanner() {
        // The scanner is dropped and the part opened anew because the scanner has already consumed
        // part of it. number restarts at 0 so the replay recomputes row numbers as readRow does.
        scanner.reset();
        open();
        reader.setDevice(part.get());
        reader.setNamespaceProcessing(false);
        number = 0;
        // Replays exactly the scanned rows. If the XML reader runs out sooner, the two readings
        // disagree and the sheet counts as damaged. After this, the readRow call in next yields
        // row scanned+1.
        for (qint64 i = 0; i < scanned; ++i)
            if (!readRow())
                throw Error(damagedSheet(path, sheet, number));
    }
    bool readRow();

    void fail() {
        // The part gets to throw its own failure before the general damaged-sheet error.
        part->throwIfFailed();
        throw Error(damagedSheet(path, sheet, number));
    }
    // Moves into <sheetData>; false when the sheet has none.
    bool enterData() {
        // The first start element is the root (worksheet). Its children are then read, and each
        // one that is not sheetData, such as sheetViews or cols, is skipped.
        if (!reader.readNextStartElement())
            return false;
        while (reader.readNextStartElement()) {
            if (localName(reader) == u"sheetData")
                return true;
            reader.skipCurrentElement();
        }
        return false;
    }
};

SheetRows::SheetRows(std::unique_ptr<State> state) : state_(std::move(state)) {}
SheetRows::~SheetRows() = default;
SheetRows::SheetRows(SheetRows&&) noexcept = default;

bool SheetRows::next() {
    State& s = *state_;
    // Once ended, this keeps returning false without touching the part.
    if (s.ended)
        return false;
    if (s.scanner) {
        switch (s.scanner->next(s.row, s.number, *s.strings)) {
        case RowScanner::Result::Row:
            // Counted so leaveScanner knows how many rows to replay.
            ++s.scanned;
            return true;
        case RowScanner::Result::End:
            s.ended = true;
            return false;
        case RowScanner::Result::Unsure:
            // Only the switch is left here, so the readRow below reads the row the scanner was
            // unsure of.
            s.leaveScanner();
            break;
        }
    }
    return s.readRow();
}

bool SheetRows::State::readRow() {
    State& s = *this;
    // A sheet without sheetData ends with no rows, unless the XML was in error.
    if (!s.inData && !(s.inData = s.enterData())) {
        if (s.reader.hasError())
            s.fail();
        s.ended = true;
        return false;
    }
    for (;;) {
        // The part is marked with kCellBytes before each element is read, and the mark is lifted
        // (-1) once the rows end.
        s.part->markFor(kCellBytes);
        if (!s.reader.readNextStartElement()) {
            if (s.reader.hasError())
                s.fail();
            s.ended = true;
            s.part->markFor(-1);
            return false;
        }
        // Children of sheetData other than row are skipped. The end of sheetData ends the sheet.
        if (localName(s.reader) == u"row")
            break;
        s.reader.skipCurrentElement();
    }
    const auto attributes = s.reader.attributes();
    // A row without r takes the number after the previous one: r="3" followed by a row with no r
    // gives 3 and then 4.
    s.number = attributes.hasAttribute("r") ? attributes.value("r").toInt() : s.number + 1;
    s.row.cells.clear();
    // Column numbering restarts at 1 for each row and is passed on to readCell for every c
    // element.
    int column = 1;
    for (;;) {
        s.part->markFor(kCellBytes);
        // This is false at the end of the row or on an XML error, which is checked after the loop.
        if (!s.reader.readNextStartElement())
            break;
        if (localName(s.reader) == u"c")
            readCell(s.reader, s.row, s.number, column, *s.strings);
        else
            s.reader.skipCurrentElement();
    }
    if (s.reader.hasError())
        s.fail();
    return true;
}

int SheetRows::row() const {
    return state_->number;
}

CellKind SheetRows::kind(int column) const {
    // cells is keyed by column, so a missing column reads as Empty here and as an empty QString in
    // cellText.
    const auto found = state_->row.cells.find(column);
    return found == state_->row.cells.end() ? CellKind::Empty : found->second.kind;
}

QString SheetRows::cellText(int column) const {
    const auto found = state_->row.cells.find(column);
    return found == state_->row.cells.end() ? QString() : cellTextOf(found->second);
}

int SheetRows::lastColumn() const {
    // The highest column held; 0 for a row with no cells.
    return state_->row.cells.empty() ? 0 : state_->row.cells.rbegin()->first;
}

int SheetRows::percentRead() const {
    if (state_->ended)
        return 100;
    const PartReader& part = *state_->part;
    // Packed bytes read over packed size: 30 of 120 gives 25. max keeps an empty part from
    // dividing by zero.
    return static_cast<int>(part.packedRead() * 100 / std::max<qint64>(part.packedSize(), 1));
}

WorkbookReader::WorkbookReader(const QString& path)
    : zip_(std::make_unique<ZipReader>(path)), strings_(std::make_unique<SharedStrings>()) {
    // Both parts must be present before anything is read; otherwise the file is not taken as
    // .xlsx.
    if (!zip_->contains("xl/workbook.xml") || !zip_->contains("xl/_rels/workbook.xml.rels"))
        throw Error("Excel文件“" + path.toStdString() + "”已损坏或不是.xlsx格式。");
    const QHash<QString, QString> targets =
        readRelationships(zip_->readAll("xl/_rels/workbook.xml.rels", kHeldPartBytes), "xl/");
    for (const QString& target : targets) {
        // Every target whose name ends in sharedStrings.xml, in any case, is read into the one
        // SharedStrings. A part that cannot be opened is passed over.
        if (!target.endsWith("sharedStrings.xml", Qt::CaseInsensitive))
            continue;
        if (const std::unique_ptr<PartReader> part = zip_->open(target, kHeldPartBytes)) {
            QXmlStreamReader reader(part.get());
            reader.setNamespaceProcessing(false);
            strings_->read(reader);
            part->throwIfFailed();
        }
    }
    QXmlStreamReader reader(zip_->readAll("xl/workbook.xml", kHeldPartBytes));
    reader.setNamespaceProcessing(false);
    // Steps into the root element so that the loop reads its children.
    reader.readNextStartElement();
    std::vector<SheetPart> listed;           // every sheet, in the order the defined names count them
    QHash<int, QString> written, writtenFor; // records and the names of their sheets by sheet number
    while (reader.readNextStartElement()) {
        const QStringView name = localName(reader);
        if (name == u"sheets") {
            while (reader.readNextStartElement()) {
                const auto a = reader.attributes();
                listed.push_back(
                    {a.value("name").toString(), targets.value(a.value("r:id").toString()), {}, false, {}});
                reader.skipCurrentElement();
            }
        } else if (name == u"definedNames") {
            while (reader.readNextStartElement()) {
                const auto a = reader.attributes();
                const QStringView name = a.value("name");
                // A definedName without localSheetId reads as sheet 0.
                const int sheet = a.value("localSheetId").toInt();
                const QString text = elementText(reader);
                // Only the two hidden names that save writes are kept, each mapping a sheet index
                // to its text.
                if (name == QLatin1String(kWrittenSheetName))
                    written.insert(sheet, text);
                else if (name == QLatin1String(kRecordedSheetName))
                    writtenFor.insert(sheet, text);
            }
        } else {
            reader.skipCurrentElement();
        }
    }
    if (reader.hasError())
        throw Error("Excel文件“" + path.toStdString() + "”已损坏。");
    for (std::size_t i = 0; i < listed.size(); ++i) {
        SheetPart& sheet = listed[i];
        if (sheet.part.isEmpty() || !zip_->contains(sheet.part)) // not chart sheets and missing parts
            continue;
        // Programs that remove a sheet may leave the others' numbers as they were: a record is the
        // sheet's that it names. One without a name (an older backup's) only while the part is as written.
        const QList<int> naming = writtenFor.keys(formulaText(sheet.name));
        const int id = naming.size() == 1 ? naming.front() : static_cast<int>(i);
        // A sheet's own index is tried only when no name record matches and none exists at that
        // index, and then the record is kept only while the part is unchanged. More than one
        // match, or an index whose name record names another sheet, gives no record.
        const auto record = naming.size() == 1 || (naming.isEmpty() && !writtenFor.contains(id))
                                ? rowRecord(written.value(id), *zip_, sheet.part)
                                : std::nullopt;
        if (record && (naming.size() == 1 || record->unchanged)) {
            sheet.rowsRecorded = record->rows;
            sheet.unchanged = record->unchanged;
        }
        // Only sheets whose part is present are kept, in workbook order.
        sheets_.push_back(std::move(sheet));
    }
}

WorkbookReader::~WorkbookReader() = default;

const WorkbookReader::SheetPart* WorkbookReader::sheetPart(const QString& sheetName) const {
    // The first case-insensitive match wins.
    for (const SheetPart& sheet : sheets_)
        if (sheet.name.compare(sheetName, Qt::CaseInsensitive) == 0)
            return &sheet;
    return nullptr;
}

QString WorkbookReader::partOf(const QString& sheetName) const {
    const SheetPart* sheet = sheetPart(sheetName);
    return sheet ? sheet->part : QString();
}

std::optional<int> WorkbookReader::rowsWritten(const QString& sheetName) const {
    const SheetPart* sheet = sheetPart(sheetName);
    // The count is trusted here only while the part is unchanged; rowsRecorded returns it whatever
    // the part now holds.
    return sheet && sheet->unchanged ? sheet->rowsRecorded : std::nullopt;
}

std::optional<int> WorkbookReader::rowsRecorded(const QString& sheetName) const {
    const SheetPart* sheet = sheetPart(sheetName);
    return sheet ? sheet->rowsRecorded : std::nullopt;
}

QString WorkbookReader::sheetDigest(const QString& sheetName) const {
    const SheetPart* sheet = sheetPart(sheetName);
    return sheet ? sheet->digest : QString();
}

bool WorkbookReader::hasSheet(const QString& name) const {
    // True only for a listed sheet with a present part, since no other sheet enters sheets_.
    return !partOf(name).isEmpty();
}

void WorkbookReader::check(const QStringList& sheetNames,
                           const std::function<void(qint64, qint64)>& progress) {
    QStringList parts;
    qint64 total = 0;
    // Unknown names are skipped, and sheets that share a part are read once. total sums their
    // packed sizes for progress.
    for (const QString& name : sheetNames)
        if (const QString part = partOf(name); !part.isEmpty() && !parts.contains(part)) {
            parts.append(part);
            total += zip_->packedSize(part);
        }
    qint64 done = 0;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (const QString& name : parts) {
        const std::unique_ptr<PartReader> part = zip_->open(name);
        Sha256 digest;
        // The shared strings go into each digest first, so the same sheet bytes with other strings
        // give another digest.
        strings_->addTo(digest);
        for (int piece = 0;; ++piece) {
            const qint64 read = part->readSome(buffer.data(), buffer.size());
            if (read <= 0)
                break;
            digest.add(std::string_view(buffer.data(), static_cast<std::size_t>(read)));
            // Progress is reported every 256 reads (at most 16 MiB at 64 KiB a read), in packed
            // bytes so that it matches total.
            if (progress && piece % 256 == 0)
                progress(done + part->packedRead(), total);
        }
        // done moves on by the whole packed size, whatever the last progress call reported.
        done += part->packedSize();
        const QString hex = QString::fromStdString(digest.hex());
        // Every sheet that points at this part gets the digest, including sheets not named in
        // sheetNames.
        for (SheetPart& sheet : sheets_)
            if (sheet.part == name)
                sheet.digest = hex;
    }
    if (progress)
        progress(total, total);
}

SheetRows WorkbookReader::rows(const QString& sheetName) {
    auto state = std::make_unique<SheetRows::State>();
    state->path = zip_->path();
    state->sheet = sheetName;
    state->zip = zip_.get();
    state->partName = partOf(sheetName);
    // The part is opened before the scanner is built on it, and this throws if the part cannot be
    // opened. The scanner reads first; the XML reader takes over only in leaveScanner.
    state->open();
    state->scanner = std::make_unique<RowScanner>(*state->part);
    state->strings = strings_.get();
    return SheetRows(std::move(state));
}

} // namespace zv::excel
