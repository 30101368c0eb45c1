// Stamping the weighing snapshots with the time and a caption (the work of TfmWait.StampPhoto).
#pragma once

#include <QFont>
#include <QString>
#include <filesystem>

namespace hestova {

// The font of the stamp: the system's "宋体 " at 18 points, mapped to an installed CJK font.
QFont stampFont();

// Draws `timeText` at (10, 10) and `caption` at (10, height - 30) in white, without a background, and
// writes the picture back over the JPEG file. A missing file is left alone; a file that cannot be
// read or written throws zv::DeviceError, and the file then keeps its old content.
void stampPhoto(const std::filesystem::path& path, const QString& caption, const QString& timeText);

} // namespace hestova
