#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>

// The fixed caption of every message box, the status bar, the tray texts and the log header.
inline const QString AppCaption = QStringLiteral("  Pellax - Version 6.6");
// The maker's web address where the texts name it.
inline const QString MakerWebAddress = QStringLiteral("www.norrad.example");

// Process-wide settings, one field per command-line option, filled by start-up. Later only
// filesProcessed (raised per finished file, with startCount when the count starts again) and
// quitWhenDone (set by a restart) change.
struct AgentSettings {
    QString ftpHost;
    quint16 ftpPort = 21;
    QString hostLabel;
    QString ftpHostName; // the host as the operator wrote it: the name a TLS certificate must bear
    bool ftps = false;   // explicit FTP over TLS ("-FTPS", "-CAFILE=")
    QString caFile;      // the certificates to trust instead of the system's ("-CAFILE=")
    QString ftpUser;
    QString ftpPassword;
    QString localIp;
    QString inputDir;
    QString tempDir;
    QString filePattern;
    QString scanMask;
    QString backupDir;
    QString errorDir;
    QString logFile;
    QString execCommand = QStringLiteral("AUTO");
    QString engineDll = QStringLiteral("Tolvex.dll");
    QString style;
    QChar sortOrder = QLatin1Char(' ');
    int32_t restartAfter = 100;
    int32_t filesProcessed = 0;
    int32_t startCount = 0;    // the "-START=" value this copy was given
    QString relaunchParams;    // kept words, each followed by one blank (the log shows this)
    QStringList relaunchWords; // the same words whole, handed to a new copy as arguments
    bool silent = false;
    bool minimized = false;
    bool noModal = false;
    bool prefixGiven = false;
    bool quitWhenDone = false;
    bool persistent = false;
    bool asciiTransfer = true;
    bool transferModeGiven = false;
    bool unloadAfterEach = false;
    bool checkEnabled = true;
    uint32_t pollInterval = 2000;
    uint32_t engineTimeout = 0;
    bool debug = false;
    bool passive = false;
};
