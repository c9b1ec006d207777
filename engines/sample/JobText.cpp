/*
 * Loads a job file in one go: the file is opened by its raw bytes, decoded whole in the locale's
 * encoding, and the decoded text is then searched for the output tag.
 */
#include "JobText.h"

#include <QFile>
#include <cstdio>

namespace {

QString taggedOutput(const QString& text)
{
    static const QString tag = QStringLiteral("<pdf-output=");
    const qsizetype at = text.indexOf(tag, 0, Qt::CaseInsensitive);
    if (at < 0)
        return {};
    const qsizetype close = text.indexOf(QLatin1Char('>'), at);
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), at);
    // The tag must close on its own line; a '>' that first appears after the next line break is
    // not taken as its end.
    if (close < 0 || (lineEnd >= 0 && close > lineEnd))
        return {};
    const qsizetype start = at + tag.size();
    return text.mid(start, close - start).trimmed().replace(QLatin1Char('\\'), QLatin1Char('/'));
}

} // namespace

JobText JobText::read(const QByteArray& path)
{
    JobText job;
    // Opened by its bytes: a file name conversion would lose a name that is no valid text.
    QByteArray opened = path;
    std::FILE* stream = std::fopen(opened.constData(), "rb");
    if (!stream && path.contains('\\')) {
        opened.replace('\\', '/');
        stream = std::fopen(opened.constData(), "rb");
    }
    QFile file;
    if (!stream || !file.open(stream, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (stream)
            std::fclose(stream);
        return job;
    }
    job.readable = true;
    // With no slash, lastIndexOf gives -1 and the whole name is kept; "jobs/a.txt" gives "a.txt".
    job.title = QString::fromLocal8Bit(opened.mid(opened.lastIndexOf('/') + 1));
    job.text = QString::fromLocal8Bit(file.readAll());
    job.pdfOutput = taggedOutput(job.text);
    return job;
}
