// Draws prepared pages onto paged devices (PDF writer, printer, preview).
#pragma once

#include "report/prepared_report.h"

class QPagedPaintDevice;
class QPainter;
class QRectF;

namespace zv::report {

// Draws the sides of a text object's frame (FrameSide bits) with the painter's pen.
void drawFrameSides(QPainter& painter, const QRectF& box, unsigned frame);

// Sets the device's page layout to the first page (paper corner as origin, no margins).
void setUpFirstPage(const PreparedReport& report, QPagedPaintDevice& device);

// Paints every page; the painter must be active on device, which starts on the first page.
void paintPages(const PreparedReport& report, QPagedPaintDevice& device, QPainter& painter);

} // namespace zv::report
