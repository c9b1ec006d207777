// What one handled file costs in session log lines and status texts, the agent's way against
// the plain way, in one run with the two taking turns round by round:
// - the log lines of a file (the held "File #" and date fragments released before the engine
//   call, then the seconds taken) written write by write, one open each, or in one burst;
// - the status texts of a file (its name, the cleared name, the count) drawn into a status
//   window that is not shown, or kept by the status keeper until it is.
// Usage: file_lines [FILES (default 20000)] [ROUNDS (default 5)] [FOLDER for the log (default
// the temporary folder)]
#include "StatusKeeper.h"
#include "TForm1.h"
#include "log/SessionLog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

double usPerFile(const QElapsedTimer& t, int files)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e3 / files;
}

double logLines(SessionLog& log, int files, bool burst)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < files; ++i) {
        std::optional<SessionLog::Burst> lines;
        if (burst)
            lines.emplace(log);
        log.holdLine();
        log.LogText(QStringLiteral("File #%1 JOB%1.TLX ").arg(i + 1), true);
        log.LogText(QStringLiteral("(18 Dec 2026 17:20:32) "), false);
        log.releaseLine();
        log.LogLine(QStringLiteral("*0.0s"), false);
    }
    return usPerFile(t, files);
}

double statusTexts(StatusView& view, int files)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < files; ++i) {
        view.setStatusFile(QStringLiteral("JOB%1.TLX").arg(i + 1));
        view.setStatusFile(QString());
        view.setFilesProcessed(i + 1);
    }
    return usPerFile(t, files);
}

struct Spread {
    double median, min, max;
};

Spread spread(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return {n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2, values.front(), values.back()};
}

} // namespace

int main(int argc, char** argv)
{
    const int files = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    static char name[] = "file_lines";
    static char* args[] = {name, nullptr};
    int one = 1;
    QApplication app(one, args);
    QTemporaryDir folder(argc > 3 ? QString::fromLocal8Bit(argv[3]) + QStringLiteral("/file-lines.XXXXXX")
                                  : QDir::tempPath() + QStringLiteral("/file-lines.XXXXXX"));
    if (!folder.isValid()) {
        std::fprintf(stderr, "no folder for the log\n");
        return 2;
    }
    SessionLog log(folder.filePath(QStringLiteral("agent.log")));
    TForm1 window; // never shown, as with -SILENT, headless or in the tray
    StatusKeeper keeper(window);

    logLines(log, 1000, false); // warm-up
    logLines(log, 1000, true);
    statusTexts(window, 1000);
    statusTexts(keeper, 1000);

    std::printf("%d files per round, %d rounds, log in %s\n", files, rounds, qPrintable(folder.path()));
    std::vector<double> writeByWrite, inABurst, drawn, kept, logRatio, statusRatio;
    for (int r = 1; r <= rounds; ++r) {
        QFile::remove(log.logFile());
        const double a = logLines(log, files, false);
        QFile::remove(log.logFile());
        const double b = logLines(log, files, true);
        const double c = statusTexts(window, files);
        const double d = statusTexts(keeper, files);
        std::printf("round %d: log lines %.2f us write by write, %.2f us in a burst (%.3f); "
                    "status %.2f us drawn hidden, %.2f us kept (%.3f)\n",
                    r, a, b, b / a, c, d, d / c);
        writeByWrite.push_back(a);
        inABurst.push_back(b);
        drawn.push_back(c);
        kept.push_back(d);
        logRatio.push_back(b / a);
        statusRatio.push_back(d / c);
    }
    const auto line = [](const char* what, const std::vector<double>& values, const char* unit) {
        const Spread s = spread(values);
        std::printf("%-34s median %8.3f%s  min %8.3f  max %8.3f\n", what, s.median, unit, s.min, s.max);
    };
    line("log lines, write by write", writeByWrite, " us");
    line("log lines, in a burst", inABurst, " us");
    line("burst / write by write", logRatio, "   ");
    line("status, drawn into a hidden window", drawn, " us");
    line("status, kept while hidden", kept, " us");
    line("kept / drawn", statusRatio, "   ");
    return 0;
}
