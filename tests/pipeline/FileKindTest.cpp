// The one decision of what a file is: the kinds in the order ProcessFile tries them.
#include "pipeline/FileKind.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

namespace {

using FileKind::Kind;

// The settings and the file name that go into classify(), and the kind that must come out.
struct KindRow {
    const char* title;
    const char* execCommand;
    bool noModal;
    const char* name;
    // Handed to classify() as an argument. The test never creates the file, so a look at the disk
    // would give the wrong kind in the rows where this is true.
    bool present; // the file lies on the disk
    Kind kind;
};

// Order matters where several kinds fit. A zip is an archive under a program command, but goes to
// the engine when the engine is the command, unless noModal is set. A job that is gone falls
// through to a program. "auto" and "a.ZIP" show that case is ignored.
const KindRow kindRows[] = {
    {"auto_job", "AUTO", false, "a.tlx", true, Kind::EngineJob},
    {"auto_archive", "auto", false, "a.ZIP", true, Kind::Archive},
    {"auto_batch", "AUTO", false, "run.bat", true, Kind::BatchFile},
    {"auto_other", "AUTO", false, "a.pdf", true, Kind::AssociatedProgram},
    {"auto_job_gone", "AUTO", false, "a.tlx", false, Kind::AssociatedProgram},
    {"engine_takes_archives_too", "TOLVEX", false, "a.zip", true, Kind::EngineJob},
    {"engine_takes_batch_files_too", "", false, "a.bat", true, Kind::EngineJob},
    {"engine_no_modal_archive", "", true, "a.zip", true, Kind::Archive},
    {"engine_no_modal_job_to_program", "", true, "a.tlx", true, Kind::ExecProgram},
    {"engine_gone_to_program", "TOLVEX", false, "a.tlx", false, Kind::ExecProgram},
    {"program_job", "/usr/bin/viewer", false, "a.tlx", true, Kind::ExecProgram},
    {"program_batch", "/usr/bin/viewer", false, "a.bat", true, Kind::ExecProgram},
    {"program_archive", "/usr/bin/viewer", false, "a.zip", true, Kind::Archive},
};

class FileKindClassify : public ::testing::TestWithParam<KindRow> {};

TEST_P(FileKindClassify, FirstKindThatFits)
{
    const KindRow& row = GetParam();
    TestFolder folder;
    AgentSettings settings;
    settings.execCommand = QString::fromLatin1(row.execCommand);
    settings.noModal = row.noModal;
    // Judged on what the caller saw: the disk is not asked again.
    EXPECT_EQ(
        FileKind::classify(settings, SpoolPath(folder.file(QString::fromLatin1(row.name))), row.present),
        row.kind);
}

// The titles become test names as they stand, so they may hold letters, digits and underscores and
// must differ.
INSTANTIATE_TEST_SUITE_P(Rows, FileKindClassify, ::testing::ValuesIn(kindRows),
                         [](const auto& info) { return std::string(info.param.title); });

// The name has to end in "qzv.ini", in either case. With ".tlx" after it, it is no leftover.
TEST(FileKind, PrinterSetupLeftoverByNameAlone)
{
    EXPECT_TRUE(FileKind::isPrinterSetupLeftover(QStringLiteral("printer_QZV.ini")));
    EXPECT_TRUE(FileKind::isPrinterSetupLeftover(QStringLiteral("qzv.ini")));
    EXPECT_FALSE(FileKind::isPrinterSetupLeftover(QStringLiteral("qzv.ini.tlx")));
}

} // namespace
