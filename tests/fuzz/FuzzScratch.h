#pragma once
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

// Shared by the fuzz targets: a broken invariant is a finding, and each target keeps its
// files in a fenced folder under its working folder: "fence" holds only "inner", and
// everything the code under test may write stays inside "inner". Anything else that appears
// in "fence" escaped from "inner".
namespace FuzzScratch {

inline void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

// The agent's parts expect an application object (event pumps, locale, file names).
inline void startApplication()
{
    static int argc = 1;
    static char name[] = "pellax-fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    // Trace lines and Qt warnings would only slow the fuzzer down.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

inline QString fence()
{
    return QDir::currentPath() + QStringLiteral("/fence");
}

// The inner folder, emptied and made again.
inline QString freshInner()
{
    const QString inner = fence() + QStringLiteral("/inner");
    QDir(inner).removeRecursively();
    check(QDir().mkpath(inner), "inner folder can be made");
    return inner;
}

// Nothing but "inner" (and the names in also) may lie in the fence.
inline void checkFence(const QStringList& also = {})
{
    const QStringList entries =
        QDir(fence()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& entry : entries)
        check(entry == QLatin1String("inner") || also.contains(entry),
              "nothing written beside the inner folder");
}

inline void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "scratch file can be written");
    check(file.write(content) == content.size(), "scratch file written whole");
}

} // namespace FuzzScratch
