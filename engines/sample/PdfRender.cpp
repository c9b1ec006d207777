#include "PdfRender.h"

#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

bool renderPdf(const QString& text, const QString& title, const QString& pdfPath)
{
    // Written under a temporary name and renamed at the end, so a reader never sees half a PDF.
    QSaveFile file(pdfPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    {
        QPdfWriter writer(&file);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("sample print engine"));
        writer.setPageSize(QPageSize(QPageSize::A4));
        QTextDocument document;
        document.setPlainText(text);
        document.print(&writer);
    }
    return file.commit();
}
