// The "普天" reader library: the whole card in one UTF-16 person record.
#pragma once

#include <cstddef>

namespace zv::cardapi2 {

// The person record: UTF-16LE fields at fixed byte offsets, each zero-padded to its length in
// units (a field that fills its length has no terminator).
constexpr std::size_t kPersonRecordSize = 344;
struct RecordField {
    std::size_t offset; // bytes
    std::size_t units;  // UTF-16 units
};
constexpr RecordField kName{0, 16};
constexpr RecordField kSex{32, 2};
constexpr RecordField kNation{36, 10};
constexpr RecordField kBirthDate{56, 10};
constexpr RecordField kAddress{76, 36};
constexpr RecordField kIdNumber{148, 20};
constexpr RecordField kValidFrom{220, 10};
constexpr RecordField kValidTo{240, 10};
constexpr RecordField kAuthority{264, 4};

// Results of GetPersonMsgW.
enum PersonResult : int { PersonRead = 0, ReaderNotOpen = 1, NoCard = 2 };

// 0: the reader is open. `port` 0 opens the first reader found; `kind` is the vendor's port kind.
int OpenCardReader(int port, int kind);
// Writes the card into `record` (kPersonRecordSize bytes; untouched unless a card was read) and its
// photo to `photoFile` (relative to the reader's photo folder).
int GetPersonMsgW(unsigned char* record, const char* photoFile);
int CloseCardReader();

} // namespace zv::cardapi2
