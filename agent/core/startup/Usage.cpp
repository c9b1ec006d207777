/*
 * Holds the texts for the two information requests, help and version. The main function prints one
 * of them to standard output and returns before the application object is made, so neither
 * function may depend on a running Qt application or on settings read from the words.
 */
#include "Usage.h"

#include "AgentSettings.h"

// The text is fixed and takes nothing from the option code: the defaults, such as 2 seconds and
// 100 files, and the exit codes are repeated by hand. A change to an option, a default or an exit
// code has to be made here as well.
QString UsageText()
{
    // The pieces join into one string, so each needs its own \n; without it two options would run
    // together on one line.
    return QStringLiteral(
        "Usage: pellax -DIR=folder [option...]\n"
        "       pellax -FTP=host[:port] -DIR=folder [-USER=name -PASS=password | -CONNECT=token] "
        "[option...]\n"
        "\n"
        "Polls a drop folder (or a folder on an FTP server), hands print jobs to the print engine,\n"
        "extracts zip archives, runs batch files, opens other files, keeps backup and error copies\n"
        "and writes a session log. Options are matched by their start, in any case:\n"
        "\n"
        "  -DIR=folder         input folder (local, or on the server with -FTP=)\n"
        "  -PREFIX[=pattern]   file pattern (INV gives INV*.*; default: the local address)\n"
        "  -BACKUP=folder      copy of every handled print job\n"
        "  -ERRORDIR=folder    copy of every failed file\n"
        "  -LOGFILE=file       the session log\n"
        "  -TEMP=folder        work folder for downloads\n"
        "  -DLL=file           the engine library (default Tolvex.dll)\n"
        "  -NOMODAL            run without the engine\n"
        "  -EXEC=program       hand every non-archive file to this program\n"
        "  -UNLOAD             release the engine after each job\n"
        "  -TIMEOUT=seconds    log a line while one engine job takes longer\n"
        "  -NOCHECK            process files that still seem to be in use\n"
        "  -SORT=NAME|TIME     take files by name or oldest first\n"
        "  -INTERVAL=seconds   poll interval (default 2)\n"
        "  -RESTART=n          start a fresh copy after every n files (default 100)\n"
        "  -START=n            the count to start from\n"
        "  -FTP=host[:port]    poll an FTP server\n"
        "  -USER=name          FTP user\n"
        "  -PASS=password      FTP password (never logged)\n"
        "  -CONNECT=token      host, user and password from a varnel token\n"
        "  -PASSIVE            passive FTP data connections\n"
        "  -FTPS               FTP over TLS, the certificate verified against the host\n"
        "  -CAFILE=file        trust these certificates instead of the system's (TLS on)\n"
        "  -PERSISTENT         keep the FTP session open between files\n"
        "  -ASCII, -BINARY     FTP transfer type for files other than .TLX/.TXT\n"
        "  -LOCALIP=address    the address the default pattern is built from\n"
        "  -STYLE=word         window style (dark); also handed to the engine\n"
        "  -SILENT             no window, no tray icon\n"
        "  -MINIMIZE           start in the tray\n"
        "  -XY=left,top        window position\n"
        "  -QUIT               close without asking\n"
        "  -DEBUG              the trace, on standard error\n"
        "  --help, -h, -?      this text\n"
        "  --version           the version\n"
        "\n"
        "Exit codes: 0 closed as asked, 1 no input folder or the root, 2 start-up error,\n"
        "3 FTP host given up.\n");
}

// Gives the same trimmed caption that main puts before its warning about a display that does not
// answer.
QString VersionText()
{
    // Blanks around the caption are dropped, and the line end is added because the caller prints
    // with fputs, which adds none.
    return AppCaption.trimmed() + QLatin1Char('\n');
}
