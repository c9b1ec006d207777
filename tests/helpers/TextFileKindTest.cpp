/*
 * Writes small files into a temporary folder and checks the number TypeOfTextFile returns for
 * each. Marks and signatures at the start decide first, a <utf-8> header counts only when the
 * bytes read after it are valid, and files that are very short or cannot be examined count as
 * UTF-8. The last test listens to the trace output through a Qt message handler to see the steps
 * behind a verdict.
 */
#include "helpers/TextFileKind.h"
#include "log/Trace.h"

#include "SpoolTextBytes.h"
#include "TempFolder.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

struct KindCase {
    const char* label;
    QByteArray content;
    // As the rows use it: 0 plain 8-bit text, 1 UTF-8, 2 and 3 UTF-16 little and big endian, 4
    // RTF, 5 OLE.
    int expected;
};

TEST(TypeOfTextFile, SignaturesHeadersAndShortFiles)
{
    // 4095 ASCII bytes then a two-byte letter: the block of 4096 ends inside it.
    const QByteArray cutAtBlockEnd = QByteArray("<utf-8>") + QByteArray(4088, 'a') + "\xc3\xa4 tail";
    // 7 + 5000 ASCII bytes put the invalid ff beyond the first 4096, so it does not change the
    // verdict.
    const QByteArray invalidAfterBlock = QByteArray("<utf-8>") + QByteArray(5000, 'a') + "\xff";

    // The two UTF-16 marks need a zero byte in the text behind them; without one the file stays 0.
    // A letter cut by the end of the file makes the header invalid, whereas one cut by the end of
    // the block does not.
    const KindCase cases[] = {
        {"utf-8 mark", bytes({0xEF, 0xBB, 0xBF, 'a', 'b', 'c', 'd', 'e'}), 1},
        {"utf-8 mark only", bytes({0xEF, 0xBB, 0xBF}), 1},
        {"utf-16 le", bytes({0xFF, 0xFE, 'a', 0x00, 'b', 0x00, 'c', 0x00}), 2},
        {"ff fe without 00", bytes({0xFF, 0xFE, 'a', 'b', 'c', 'd', 'e', 'f'}), 0},
        {"utf-16 be", bytes({0xFE, 0xFF, 0x00, 'a', 0x00, 'b', 0x00, 'c'}), 3},
        {"fe ff without 00", bytes({0xFE, 0xFF, 'a', 'b', 'c', 'd', 'e', 'f'}), 0},
        {"rtf", QByteArray("{\\rtf1\\ansi hello}"), 4},
        {"rtf upper case is no rtf", QByteArray("{\\RTF1\\ansi hello}"), 0},
        {"ole", bytes({0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}), 5},
        {"plain", QByteArray("<pdf-output=x.pdf>\r\nhello\r\n"), 0},
        {"plain 8-bit", QByteArray("caf\xe9 cr\xe8me\r\n"), 0},
        {"utf-8 header valid", QByteArray("<utf-8>\r\ncaf\xc3\xa9 \xe2\x82\xac\r\n"), 1},
        {"utf-8 header upper case", QByteArray("<UTF-8>\r\ncaf\xc3\xa9\r\n"), 1},
        {"utf-8 header invalid", QByteArray("<UTF-8>\r\ncaf\xe9 cr\xe8me\r\n"), 0},
        {"utf-8 header overlong", QByteArray("<utf-8>\xc0\xaf"), 0},
        {"utf-8 header cut at end of file", QByteArray("<utf-8>ab\xc3"), 0},
        {"utf-8 letter cut by the block end", cutAtBlockEnd, 1},
        {"invalid only after the first block", invalidAfterBlock, 1},
        {"five bytes", QByteArray("abcde"), 1},
        {"empty", QByteArray(), 1},
        {"seven bytes", QByteArray("abcdefg"), 0},
        {"header alone", QByteArray("<utf-8>"), 1},
    };
    TestFolder folder;
    // Numbers the files, so no case overwrites the file of another.
    int n = 0;
    for (const KindCase& c : cases) {
        const QString path = folder.write(QStringLiteral("f%1.txt").arg(n++), c.content);
        EXPECT_EQ(TypeOfTextFile(SpoolPath(path)), c.expected) << c.label;
    }
}

TEST(TypeOfTextFile, WhatCannotBeExaminedCountsAsUtf8)
{
    TestFolder folder;
    EXPECT_EQ(TypeOfTextFile(SpoolPath(folder.file(QStringLiteral("missing.txt")))), 1);
    // A folder exists but cannot be read as a file, and gets the same answer as a missing one.
    EXPECT_EQ(TypeOfTextFile(SpoolPath(folder.path())), 1);
    // Backslashes as the operator writes them reach the same file.
    const QString path = folder.write(QStringLiteral("rtf.txt"), QByteArray("{\\rtf1}"));
    // Expecting 4 proves the file was really read: a path that led nowhere would give 1.
    EXPECT_EQ(TypeOfTextFile(SpoolPath(QString(path).replace(QLatin1Char('/'), QLatin1Char('\\')))), 4);
}

// Global because a Qt message handler is a plain function and cannot capture a local list.
QStringList g_traceLines;
void recordTrace(QtMsgType, const QMessageLogContext& context, const QString& text)
{
    // The category can be null, and messages of other categories must not shift the line positions
    // checked below.
    if (context.category && QByteArray(context.category) == "pellax.trace")
        g_traceLines << text;
}

TEST(TypeOfTextFile, TracesTheVerdict)
{
    TestFolder folder;
    // The bytes ff fe after the header are not valid UTF-8, which leads to verdict 0 and its trace
    // line.
    const QString ansi = folder.write(QStringLiteral("a.txt"), QByteArray("<utf-8>\xff\xfe"));
    Trace::enable(true);
    g_traceLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordTrace);
    const int kind = TypeOfTextFile(SpoolPath(ansi));
    // The handler serves the whole process, so the earlier one goes back before any expectation
    // can report.
    qInstallMessageHandler(previous);
    Trace::enable(false);

    EXPECT_EQ(kind, 0);
    EXPECT_EQ(g_traceLines.value(0), QStringLiteral("> TypeOfTextFile"));
    EXPECT_TRUE(g_traceLines.contains(QStringLiteral("File opened")));
    EXPECT_TRUE(g_traceLines.contains(QStringLiteral("Check UTF header")));
    EXPECT_TRUE(g_traceLines.contains(QStringLiteral("Try to read the header...")));
    EXPECT_TRUE(g_traceLines.contains(QStringLiteral("<UTF-8> on a ANSI file!")));
    // value() yields an empty string for an index outside the list, so an empty trace fails the
    // test instead of crashing it.
    EXPECT_EQ(g_traceLines.value(g_traceLines.size() - 1), QStringLiteral("< TypeOfTextFile"));
}

} // namespace
