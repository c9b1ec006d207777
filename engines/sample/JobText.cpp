#include "JobText.h"

#include <QFile>
#include <QFileInfo>

namespace {

QString taggedOutput(const QString& text)
{
    static const QString tag = QStringLiteral("<pdf-output=");
    const qsizetype at = text.indexOf(tag, 0, Qt::CaseInsensitive);
    if (at < 0)
        return {};
    const qsizetype close = text.indexOf(QLatin1Char('>'), at);
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), at);
    if (close < 0 || (lineEnd >= 0 && close > lineEnd))
        return {};
    const qsizetype start = at + tag.size();
    return text.mid(start, close - start).trimmed().replace(QLatin1Char('\\'), QLatin1Char('/'));
}

} // namespace

JobText JobText::read(const QString& path)
{
    JobText job;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!path.contains(QLatin1Char('\\')))
            return job;
        file.setFileName(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')));
        if (!file.open(QIODevice::ReadOnly))
            return job;
    }
    job.readable = true;
    job.title = QFileInfo(file.fileName()).fileName();
    job.text = QString::fromLocal8Bit(file.readAll());
    job.pdfOutput = taggedOutput(job.text);
    return job;
}
