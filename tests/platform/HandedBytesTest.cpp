// Bytes handed to a started program in a sealed memory file: what the receiver takes, what it
// refuses (and leaves alone), and which starts inherit the descriptor.
#include "platform/HandedBytes.h"

#include "EnvironmentGuard.h"
#include "TempFolder.h"

#include <QFile>
#include <QProcess>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr char Variable[] = "PELLAX_HANDED_TEST";

// F_GETFD only reads the descriptor's flags, so asking changes nothing; it fails with -1 when the
// number is not open.
bool isOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) >= 0;
}

// Ask this of an open descriptor only: for a closed one fcntl gives -1, which has every bit set,
// and the answer would be true.
bool closedAtStart(int fd)
{
    return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0;
}

// The receiver is given a descriptor of its own: taking it closes that one.
int duplicateOf(int fd)
{
    // F_DUPFD picks the lowest free number from 10 up, which keeps the copy clear of the standard
    // streams 0 to 2.
    return ::fcntl(fd, F_DUPFD, 10);
}

void offer(int fd)
{
    qputenv(Variable, QByteArray::number(fd));
}

TEST(HandedBytesTest, TheReceiverTakesTheBytesTheVariableAndTheDescriptor)
{
    const EnvironmentGuard guard{Variable};
    // 11 + 100000 bytes: far below the bound of 1 << 20 (1048576) used here, yet more than one
    // page, so a receiver that stopped after a short read would be noticed.
    const QByteArray bytes = QByteArray("the memory\n") + QByteArray(100000, 'm');
    const platform::SealedBytes sealed(bytes);
    ASSERT_TRUE(sealed.isOpen()) << sealed.error().toStdString();
    EXPECT_TRUE(closedAtStart(sealed.descriptor()));
    // Sealed: neither side can change what was handed.
    EXPECT_LT(::write(sealed.descriptor(), "x", 1), 0);
    EXPECT_NE(::ftruncate(sealed.descriptor(), 1), 0);

    const int received = duplicateOf(sealed.descriptor());
    ASSERT_GE(received, 0);
    offer(received);
    const platform::HandedBytes handed = platform::takeHandedBytes(Variable, 1 << 20);
    EXPECT_TRUE(handed.offered);
    ASSERT_TRUE(handed.bytes) << handed.problem.toStdString();
    EXPECT_EQ(*handed.bytes, bytes);
    EXPECT_FALSE(qEnvironmentVariableIsSet(Variable)) << "no program started later sees it";
    EXPECT_FALSE(isOpen(received));
    // Closing a duplicate leaves the other descriptors of the same memory file open, so the sender
    // keeps its own.
    EXPECT_TRUE(isOpen(sealed.descriptor()));

    // The first call removed the variable, so this one has nothing to look at. That is "not
    // offered", which differs from an offer that was refused: there offered is true and problem
    // says why.
    const platform::HandedBytes again = platform::takeHandedBytes(Variable, 1 << 20);
    EXPECT_FALSE(again.offered);
    EXPECT_FALSE(again.bytes);
}

TEST(HandedBytesTest, MoreThanTheBoundIsRefusedAndClosed)
{
    const EnvironmentGuard guard{Variable};
    // One byte over the bound of 4096 passed below.
    const platform::SealedBytes sealed(QByteArray(4097, 'm'));
    ASSERT_TRUE(sealed.isOpen());
    const int received = duplicateOf(sealed.descriptor());
    offer(received);
    const platform::HandedBytes handed = platform::takeHandedBytes(Variable, 4096);
    EXPECT_TRUE(handed.offered);
    EXPECT_FALSE(handed.bytes);
    EXPECT_FALSE(handed.problem.isEmpty());
    // A sealed memory file that is too large is still one meant for the receiver, so it is closed
    // even though its bytes are refused. The foreign descriptors below are left open instead.
    EXPECT_FALSE(isOpen(received));
}

// One row of the refusal table: the text put into the variable, and what the test opens first so
// that "{fd}" can name a real descriptor. Rows of kind None open nothing and offer their value as
// it stands.
struct ForeignCase {
    const char* name;
    const char* value; // "{fd}" for the descriptor the row opens
    enum class Kind { None, Pipe, RegularFile, UnsealedMemory } kind;
};

class ForeignDescriptor : public ::testing::TestWithParam<ForeignCase> {};

// What names no sealed memory file is none of the receiver's: refused, said why, and a
// descriptor that is open stays open, as it was.
TEST_P(ForeignDescriptor, IsRefusedAndLeftAlone)
{
    const EnvironmentGuard guard{Variable};
    const ForeignCase& c = GetParam();
    TestFolder folder;
    // Stays -1 for rows of kind None, which tells the end of the test that there is nothing to
    // check or close.
    int fd = -1;
    int pipeEnds[2] = {-1, -1};
    switch (c.kind) {
    case ForeignCase::Kind::None:
        break;
    case ForeignCase::Kind::Pipe:
        ASSERT_EQ(::pipe(pipeEnds), 0);
        fd = pipeEnds[0];
        break;
    case ForeignCase::Kind::RegularFile:
        fd = ::open(QFile::encodeName(folder.write(QStringLiteral("f"), "bytes")).constData(), O_RDONLY);
        break;
    case ForeignCase::Kind::UnsealedMemory:
        // MFD_ALLOW_SEALING only permits seals to be added later. None is added here, so the
        // content could still change under the receiver, and being a memory file is not enough to
        // be accepted.
        fd = ::memfd_create("unsealed", MFD_ALLOW_SEALING);
        ASSERT_EQ(::write(fd, "bytes", 5), 5);
        break;
    }
    QByteArray value(c.value);
    value.replace("{fd}", QByteArray::number(fd));
    qputenv(Variable, value);

    const platform::HandedBytes handed = platform::takeHandedBytes(Variable, 1 << 20);
    EXPECT_TRUE(handed.offered);
    EXPECT_FALSE(handed.bytes);
    EXPECT_FALSE(handed.problem.isEmpty());
    EXPECT_FALSE(qEnvironmentVariableIsSet(Variable));
    if (fd >= 0) {
        EXPECT_TRUE(isOpen(fd)) << "not the receiver's to close";
        ::close(fd);
    }
    if (pipeEnds[1] >= 0)
        ::close(pipeEnds[1]);
    // Matters most for the row that offers "0": that descriptor is open, but it is the test's own
    // standard input and must survive the refusal.
    EXPECT_TRUE(isOpen(STDIN_FILENO));
}

// The name of each row becomes part of its test's name, so it must be unique and made of letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Rows, ForeignDescriptor,
    ::testing::Values(ForeignCase{"Empty", "", ForeignCase::Kind::None},
                      ForeignCase{"NoNumber", "abc", ForeignCase::Kind::None},
                      ForeignCase{"Negative", "-3", ForeignCase::Kind::None},
                      ForeignCase{"WithABlank", " 7", ForeignCase::Kind::None},
                      ForeignCase{"Overlong", "12345678901234567890", ForeignCase::Kind::None},
                      ForeignCase{"StandardInput", "0", ForeignCase::Kind::None},
                      ForeignCase{"StandardError", "2", ForeignCase::Kind::None},
                      ForeignCase{"NotOpen", "999999", ForeignCase::Kind::None},
                      ForeignCase{"APipe", "{fd}", ForeignCase::Kind::Pipe},
                      ForeignCase{"ARegularFile", "{fd}", ForeignCase::Kind::RegularFile},
                      ForeignCase{"AnUnsealedMemoryFile", "{fd}", ForeignCase::Kind::UnsealedMemory}),
    [](const auto& info) { return std::string(info.param.name); });

// Whether a program started now has the descriptor open.
bool childHas(int fd)
{
    // The shell looks up its own entry under /proc, where $$ is its process id, and exits with 0
    // when the descriptor is there. A start that fails, crashes or takes over 30 seconds also
    // answers false, so a false answer means something only beside a true one from the same check.
    QProcess child;
    child.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("test -e /proc/$$/fd/%1").arg(fd)});
    return child.waitForFinished(30000) && child.exitStatus() == QProcess::NormalExit &&
           child.exitCode() == 0;
}

TEST(HandedBytesTest, OnlyAStartMadeWhileInheritedGetsTheDescriptor)
{
    const platform::SealedBytes sealed("the memory");
    ASSERT_TRUE(sealed.isOpen());
    // The check itself sees what a child inherits: the shell's own output is there.
    ASSERT_TRUE(childHas(STDOUT_FILENO));
    EXPECT_FALSE(childHas(sealed.descriptor()));
    {
        // The close-on-exec flag is off only while this object lives. The flag belongs to the
        // descriptor and not to one start, so any program started within this block inherits it.
        const platform::InheritedBytes inherited(sealed);
        EXPECT_FALSE(closedAtStart(sealed.descriptor()));
        EXPECT_TRUE(childHas(sealed.descriptor()));
    }
    EXPECT_TRUE(closedAtStart(sealed.descriptor()));
    EXPECT_FALSE(childHas(sealed.descriptor()));
}

} // namespace
