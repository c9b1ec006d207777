// A small real engine for the demo: it renders the job's text into the PDF that the job's
// "<pdf-output=PATH>" tag names. It needs the host process to run a QGuiApplication.
#include "JobText.h"
#include "PdfRender.h"
#include "engines/TolvexApi.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMutex>
#include <QString>
#include <cstring>

namespace {

QMutex traceMutex;
QString traceFile; // the engine trace, named by vDebug(1, file); empty when off

void traceLine(const QString& line)
{
    QMutexLocker lock(&traceMutex);
    if (traceFile.isEmpty())
        return;
    QFile out(traceFile);
    if (out.open(QIODevice::WriteOnly | QIODevice::Append))
        out.write(line.toLocal8Bit() + '\n');
}

} // namespace

TOLVEX_EXPORT int32_t printFileStat(const char* path, int32_t* status)
{
    if (!path || !status)
        return -1;
    // Fonts and the PDF writer need the application's font database.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return -2;
    const JobText job = JobText::read(QByteArray(path));
    if (!job.readable) {
        traceLine(QStringLiteral("cannot read ") + QString::fromLocal8Bit(path));
        return -3;
    }
    *status = TolvexDone;
    if (!job.pdfOutput.isEmpty() && !renderPdf(job.text, job.title, job.pdfOutput))
        *status = TolvexMissingOutput;
    traceLine(QStringLiteral("job ") + job.title + QStringLiteral(" status ") + QString::number(*status));
    return 0;
}

TOLVEX_EXPORT int32_t printFile(const char* path)
{
    int32_t status = 0;
    return printFileStat(path, &status);
}

TOLVEX_EXPORT int32_t TolvexVersion(char* buffer51)
{
    if (!buffer51)
        return -1;
    static const char version[] = "10.20a";
    std::memset(buffer51, 0, 51);
    std::memcpy(buffer51, version, sizeof version);
    return 0;
}

TOLVEX_EXPORT int32_t vDebug(int32_t mode, const char* file)
{
    const QString named = (mode == 1 && file)
                              ? QString::fromLocal8Bit(file).replace(QLatin1Char('\\'), QLatin1Char('/'))
                              : QString();
    if (!named.isEmpty()) {
        QFile out(named);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return -1;
        out.write("sample engine trace\n");
    }
    QMutexLocker lock(&traceMutex);
    traceFile = named;
    return 0;
}

TOLVEX_EXPORT int32_t getRetry(void)
{
    return 0;
}

TOLVEX_EXPORT int32_t setStyle(const char*)
{
    return 0;
}
