#pragma once

// Tests build workbooks whose zip headers lie, as a crafted file's may.

#include "excel/internal.h"

#include <QString>
#include <vector>

namespace zv::excel::testing {

// Writes the parts as a workbook whose local and central headers state `statedSize` as the unpacked
// size of the part `name`, whatever it holds.
void writeZipStating(const QString& path, const std::vector<ZipEntry>& entries, const QString& name,
                     quint32 statedSize);

} // namespace zv::excel::testing
