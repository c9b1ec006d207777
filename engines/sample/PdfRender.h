#pragma once
#include <QString>

// Writes the text as a paged PDF at pdfPath, complete or not at all. False when the file
// cannot be written.
bool renderPdf(const QString& text, const QString& title, const QString& pdfPath);
