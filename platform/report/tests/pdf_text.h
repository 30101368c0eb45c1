// Reading PDF files back in tests (poppler-utils).
#pragma once

#include <QString>

// The text of the PDF (pdftotext -layout); pages are separated by form feeds.
QString pdfText(const QString& path);
// The output of pdfinfo.
QString pdfInfo(const QString& path);
