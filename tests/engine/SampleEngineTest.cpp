// The demo engine renders the job's text into the announced PDF, on the engine thread of a
// process with a QGuiApplication, as the agent runs it.
#include "EngineFixture.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace {

class SampleEngine : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        context.settings.engineDll = QStringLiteral(SAMPLE_ENGINE);
        binding.loadTolvex();
        ASSERT_TRUE(binding.engineLoaded());
    }
    EngineBinding binding{context};
};

} // namespace

TEST_F(SampleEngine, WritesThePdfNamedByTheTag)
{
    QString output = folder.file(QStringLiteral("Invoice 7.pdf"));
    output.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QByteArray path = job(QStringLiteral("invoice.tlx"),
                                "<Pdf-Output=" + output.toLocal8Bit() + ">\nInvoice 7\nTotal: 12.50\n");
    EXPECT_EQ(binding.printFileStat(path), 0);
    const QByteArray pdf = folder.read(QStringLiteral("Invoice 7.pdf"));
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_TRUE(pdf.contains("%%EOF"));
    EXPECT_TRUE(pdf.contains("/Type /Page"));
    EXPECT_EQ(view.lumeth, QStringLiteral("Lumeth version 10.20a"));
}

TEST_F(SampleEngine, UnwritableTargetAnswersMissingOutput)
{
    // Targets that cannot be written whoever runs the test: a missing folder, a file standing
    // where the folder should be, and a folder standing where the PDF should be.
    folder.write(QStringLiteral("plain-file"), "keep\n");
    QDir().mkpath(folder.file(QStringLiteral("a-folder.pdf")));
    const QString cases[] = {folder.file(QStringLiteral("no/such/folder/out.pdf")),
                             folder.file(QStringLiteral("plain-file/out.pdf")),
                             folder.file(QStringLiteral("a-folder.pdf"))};
    for (const QString& target : cases) {
        SCOPED_TRACE(target.toStdString());
        const QByteArray path =
            job(QStringLiteral("bad.tlx"), "<pdf-output=" + target.toLocal8Bit() + ">\ntext\n");
        EXPECT_EQ(binding.printFileStat(path), 99);
        EXPECT_FALSE(QFileInfo(target).isFile());
    }
    EXPECT_EQ(folder.read(QStringLiteral("plain-file")), QByteArray("keep\n"));
}

TEST_F(SampleEngine, JobWithoutTagIsDoneWithoutOutput)
{
    const QByteArray path = job(QStringLiteral("plain.tlx"), "just text\n");
    EXPECT_EQ(binding.printFileStat(path), 0);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).filter(QStringLiteral(".pdf")), QStringList());
}

TEST_F(SampleEngine, JobNamedWithBytesThatAreNoTextIsRendered)
{
    // A Latin-1 name from an old client: the engine is handed the file system's bytes.
    const QString output = folder.file(QStringLiteral("latin.pdf"));
    const QByteArray path = QFile::encodeName(folder.file(QString())) + "/caf\xE9.tlx";
    FILE* stream = std::fopen(path.constData(), "wb");
    ASSERT_NE(stream, nullptr);
    const QByteArray text = "<pdf-output=" + output.toLocal8Bit() + ">\nLatin\n";
    std::fwrite(text.constData(), 1, size_t(text.size()), stream);
    std::fclose(stream);
    EXPECT_EQ(binding.printFileStat(path), 0);
    EXPECT_TRUE(folder.read(QStringLiteral("latin.pdf")).startsWith("%PDF"));
}
