#pragma once

#include "devices/idcard/cardapi2.h"

#include <QString>
#include <array>

namespace hestova {

using PersonRecord = std::array<unsigned char, zv::cardapi2::kPersonRecordSize>;

// A field of the cardapi2 person record, up to its length or its first zero unit.
QString personField(const PersonRecord& record, zv::cardapi2::RecordField field);

// A termb text getter called with a zero-filled buffer one byte longer than `length`; `text` is the
// buffer up to its first zero. Returns the getter's result.
using TermbGetter = int (*)(char*, int);
int termbText(TermbGetter getter, int length, QString& text);

// Sets up the simulated reader: the card file HESTOVA_IDCARD_FILE or qz/idcard/card.txt, readers on
// the ports of HESTOVA_IDCARD_PORTS ("1001,3"; default 1001), photos written into qz/pic.
void setUpIdCardReader();

} // namespace hestova
