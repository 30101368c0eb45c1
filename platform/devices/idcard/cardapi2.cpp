/*
 * Implements the person-record reader library on top of the simulated reader. Each call is
 * recorded, and GetPersonMsgW packs the current card into the fixed UTF-16LE layout.
 */
#include "cardapi2.h"

#include "card_reader.h"

#include <QString>
#include <algorithm>
#include <cstring>
#include <string>

namespace zv::cardapi2 {
namespace {

void put(unsigned char* record, RecordField field, const std::string& utf8) {
    // Converts UTF-8 to UTF-16 through QString and writes at most field.units units, low byte
    // first. "张三" in kName fills bytes 0 to 3, and the rest of the field stays zero from the
    // memset.
    const std::u16string text = QString::fromStdString(utf8).toStdU16String();
    const std::size_t units = std::min(text.size(), field.units);
    for (std::size_t i = 0; i < units; ++i) {
        record[field.offset + 2 * i] = static_cast<unsigned char>(text[i] & 0xFF);
        record[field.offset + 2 * i + 1] = static_cast<unsigned char>(text[i] >> 8);
    }
}

} // namespace

int OpenCardReader(int port, int kind) {
    auto& reader = idcard::simulatedReader();
    reader.record("OpenCardReader(" + std::to_string(port) + "," + std::to_string(kind) + ")");
    return reader.open(port) ? 0 : 1;
}

int GetPersonMsgW(unsigned char* record, const char* photoFile) {
    auto& reader = idcard::simulatedReader();
    reader.record(std::string("GetPersonMsgW(") + (photoFile ? photoFile : "") + ")");
    if (!reader.isOpen())
        return ReaderNotOpen;
    const auto card = reader.card();
    if (!card)
        return NoCard;
    // Zeroing first gives every field its padding and drops the text of an earlier card.
    std::memset(record, 0, kPersonRecordSize);
    put(record, kName, card->name);
    put(record, kSex, card->sex);
    put(record, kNation, card->nation);
    put(record, kBirthDate, card->birthDate);
    put(record, kAddress, card->address);
    put(record, kIdNumber, card->idNumber);
    put(record, kValidFrom, card->validFrom);
    put(record, kValidTo, card->validTo);
    put(record, kAuthority, card->authority);
    // A photo that cannot be written does not change the result.
    if (photoFile)
        reader.writePhoto(*card, photoFile);
    return PersonRead;
}

int CloseCardReader() {
    auto& reader = idcard::simulatedReader();
    reader.record("CloseCardReader()");
    reader.close();
    return 0;
}

} // namespace zv::cardapi2
