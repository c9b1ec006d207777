/*
 * Turns command-line words into agent settings, and into window changes where an option shows at
 * once. The keyword chain in apply stores plain values itself and leaves the others to a helper
 * for each option. Bad input ends in one of three ways: a returned message that is fatal at once,
 * a refusal that shows a message and asks the lifetime to end while the walk goes on, or a
 * fallback value. Because the words share one settings object, a later -USER= replaces the user
 * that a -CONNECT= token stored, and the other way round.
 */
#include "OptionWalk.h"

#include "CommandWord.h"
#include "FtpHostText.h"
#include "helpers/AppMessage.h"
#include "helpers/NumberText.h"
#include "helpers/TextHelpers.h"
#include "log/SecretWords.h"
#include "log/Trace.h"
#include "path/SpoolPath.h"
#include "platform/HostAddress.h"
#include "platform/NativePath.h"
#include "token/ConnectionToken.h"
#include "token/TokenKey.h"

#include <QFileInfo>
#include <cmath>
#include <exception>
#include <limits>

namespace {

// Seconds as the operator may type them (fractions allowed, empty is 0) to milliseconds.
// Negative values and values beyond the 32-bit millisecond range do not count as seconds.
std::optional<uint32_t> secondsToMilliseconds(const QString& value)
{
    if (!IsNumber(value))
        return std::nullopt;
    if (value.isEmpty())
        return 0u;
    bool ok = false;
    const double seconds = NumberValue(value, &ok);
    // Written as a negated "inside the range", so that a NaN, which fails both comparisons, is
    // refused too. The upper limit times 1000 is 4294967000, which still fits in uint32_t; 2.5
    // seconds become 2500.
    if (!ok || !(seconds >= 0.0 && seconds <= 4294967.0))
        return std::nullopt;
    return static_cast<uint32_t>(std::llround(seconds * 1000.0));
}

// A whole number within 32 bits that passed IsNumber, or nothing.
std::optional<int32_t> wholeNumber(const QString& value)
{
    if (value.isEmpty() || !IsNumber(value))
        return std::nullopt;
    bool ok = false;
    const double number = NumberValue(value, &ok);
    // The range is checked before the cast, because converting a double that does not fit into
    // int32_t is undefined. A double holds every 32-bit integer exactly, so nothing is lost on the
    // way; 1.5 differs from its floor, 1, and is refused.
    if (!ok || !std::isfinite(number) || number != std::floor(number) ||
        number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(number);
}

bool holdsLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

// The line breaks written out, so that the message stays one line wherever it goes.
QString lineBreaksShown(QString text)
{
    return text.replace(QLatin1Char('\r'), QLatin1String("\\r"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

// Surrounding blanks are dropped first, so "100, 200" works for -XY=. Empty text or a fraction
// gives nothing.
std::optional<int> plainInteger(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

OptionWalk::OptionWalk(AgentContext& context) : m_context(context), m_settings(context.settings) {}

bool OptionWalk::folderReady(const QString& folder)
{
    // A folder that already exists ends the test here and is never passed to the call that fills
    // m_madeFolders, so start-up does not open up folders the operator had before.
    const QString native = SpoolPath(folder).native();
    return QFileInfo(native).isDir() || platform::createFolderWithParents(native, &m_madeFolders);
}

std::optional<QString> OptionWalk::apply(const QString& word)
{
    const QString value = CommandWordValue(word);
    // Keywords that need a value carry their "=", which keeps -PASS= apart from -PASSIVE and -FTP=
    // apart from -FTPS, wherever they stand in the chain.
    const auto is = [&word](const char* keyword) { return StartsWithKeyword(word, QLatin1String(keyword)); };
    AgentSettings& s = m_settings;

    if (is("-DEBUG")) {
        s.debug = true;
        Trace::enable(true);
    } else if (is("-SILENT")) {
        s.silent = true;
    } else if (is("-FTP=")) {
        applyFtp(value);
    } else if (is("-CONNECT=")) {
        applyConnect(value);
    } else if (is("-RESTART=")) {
        applyRestart(value);
    } else if (is("-BACKUP=")) {
        s.backupDir = WithTrailingSeparator(SlashesTurned(value));
    } else if (is("-DIR=")) {
        if (acceptedOnOneLine(QStringLiteral("-DIR"), value, lineBreaksShown(value)))
            s.inputDir = SlashesTurned(value);
    } else if (is("-USER=")) {
        if (acceptedOnOneLine(QStringLiteral("-USER"), value, lineBreaksShown(value)))
            s.ftpUser = value;
    } else if (is("-MINIMIZE")) {
        s.minimized = true;
    } else if (is("-PASS=")) {
        // The mask stands in for the password in the refusal, where -USER= and -DIR= show the text
        // itself.
        if (acceptedOnOneLine(QStringLiteral("-PASS"), value, SecretMask))
            s.ftpPassword = value;
    } else if (is("-LOCALIP=")) {
        s.localIp = value;
    } else if (is("-NOMODAL")) {
        s.noModal = true;
    } else if (is("-PREFIX")) {
        // Matched without "=", so a bare -PREFIX also counts as given and leaves the pattern
        // empty.
        s.prefixGiven = true;
        s.filePattern = value;
    } else if (is("-STYLE=")) {
        s.style = AsciiLower(value);
    } else if (is("-PASSIVE")) {
        s.passive = true;
    } else if (is("-QUIT")) {
        s.quitWhenDone = true;
    } else if (is("-PERSISTENT")) {
        s.persistent = true;
    } else if (is("-TEMP=")) {
        applyTemp(value);
    } else if (is("-BINARY")) {
        s.asciiTransfer = false;
        // Records that the operator chose a mode, which asciiTransfer alone cannot tell from its
        // default. With both -BINARY and -ASCII the later word wins.
        s.transferModeGiven = true;
    } else if (is("-ASCII")) {
        s.asciiTransfer = true;
        s.transferModeGiven = true;
    } else if (const auto interval = is("-INTERVAL=") ? secondsToMilliseconds(value) : std::nullopt) {
        // Unusable seconds never get here: the condition is then false and the word falls through
        // to the invalid keyword at the bottom. A value of 0 does get here, because the optional
        // is tested for holding a value, not for being nonzero.
        s.pollInterval = *interval;
    } else if (is("-EXEC=")) {
        s.execCommand = SlashesTurned(value);
    } else if (is("-DLL=")) {
        s.engineDll = TrimControl(value);
    } else if (is("-UNLOAD")) {
        s.unloadAfterEach = true;
    } else if (is("-XY=")) {
        applyWindowPosition(value);
    } else if (is("-START=")) {
        applyStartCount(value);
    } else if (is("-LOGFILE=")) {
        // Of the helpers, only this one and applyErrorDir can return a message, so an unusable
        // folder stops start-up at once.
        return applyLogFile(value);
    } else if (is("-ERRORDIR=")) {
        return applyErrorDir(value);
    } else if (is("-NOCHECK")) {
        s.checkEnabled = false;
    } else if (is("-SORT=")) {
        applySort(word, value);
    } else if (const auto timeout = is("-TIMEOUT=") ? secondsToMilliseconds(value) : std::nullopt) {
        s.engineTimeout = *timeout;
    } else if (is("-FTPS")) {
        s.ftps = true;
    } else if (is("-CAFILE=")) {
        // A certificate to trust is only of use over TLS: never a plain session with it.
        s.caFile = value;
        s.ftps = true;
    } else if (!TrimControl(word).isEmpty()) {
        // Reached by unknown words and by -INTERVAL= or -TIMEOUT= with unusable seconds. A word
        // that TrimControl leaves empty is skipped in silence.
        return QStringLiteral("Invalid keyword '") + word + QLatin1Char('\'');
    }
    return std::nullopt;
}

void OptionWalk::applyFtp(const QString& value)
{
    const FtpHostText text = FtpHostText::split(value);
    m_settings.ftpHostName = text.host;
    // A dot marks a full name or a numeric address, which is used as written. A name without one,
    // such as "files", is resolved here.
    if (text.host.contains(QLatin1Char('.'))) {
        m_settings.ftpHost = text.host;
        m_context.view.setHost(value);
    } else {
        m_context.view.setStatus(QStringLiteral("getIP"));
        m_settings.ftpHost = platform::ResolveHostAddress(text.host);
        // A failed lookup leaves ftpHost empty; the address shown and the label below then stay
        // empty too, instead of holding a lone ":2121".
        const QString address =
            m_settings.ftpHost.isEmpty() ? QString() : m_settings.ftpHost + text.portSuffix();
        m_context.view.setHost(value + QStringLiteral(" / ") + address);
    }
    m_settings.ftpPort = text.port;
    m_settings.hostLabel = m_settings.ftpHost.isEmpty() ? QString() : m_settings.ftpHost + text.portSuffix();
}

void OptionWalk::applyConnect(const QString& value)
{
    // An empty token holds no connection text: nothing to set, and no key needed to read it.
    if (value.isEmpty())
        return;
    token::ConnectionFields fields;
    try {
        const token::TokenKey key = token::ReadTokenKey(m_context.programFolder);
        if (key.key.size() != 16) {
            // Said as the encoder says it, so the operator knows where to put the key.
            const QString where = key.key.isEmpty()
                                      ? QStringLiteral("No token key in ") + key.source + QStringLiteral(". ")
                                      : QStringLiteral("The token key in ") + key.source +
                                            QStringLiteral(" is refused (it must be 16 characters). ");
            Trace::error(QStringLiteral("No usable token key: ") + key.source);
            m_context.messages.note(where + token::TokenKeyHelpText());
            // Caught just below, so a missing key is refused in the same way as a token that
            // cannot be decrypted. The note above has already told the operator where the key
            // belongs.
            throw token::TokenError("no usable token key");
        }
        fields = token::ParseConnectionText(token::DecryptConnectionToken(value, key.key));
    } catch (const std::exception&) {
        refuseParameter(QStringLiteral("-CONNECT"), value);
        return;
    }
    // Checked before the first field is stored, so a refused token leaves the settings untouched.
    // The refusal shows the token as typed, not the decrypted text.
    if ((fields.user && holdsLineBreak(*fields.user)) ||
        (fields.password && holdsLineBreak(*fields.password))) {
        refuseParameter(QStringLiteral("-CONNECT"), value);
        return;
    }
    // A field missing from the token is not an error: the setting keeps what the default or an
    // earlier word gave it.
    if (fields.host)
        applyTokenHost(*fields.host);
    if (fields.user)
        m_settings.ftpUser = *fields.user;
    if (fields.password)
        m_settings.ftpPassword = *fields.password;
}

void OptionWalk::applyTokenHost(const QString& hostText)
{
    // The real server never shows in the window or the tray.
    const FtpHostText text = FtpHostText::split(hostText);
    m_settings.ftpHostName = text.host;
    if (text.host.contains(QLatin1Char('.'))) {
        m_settings.ftpHost = text.host;
        m_context.view.setHost(QStringLiteral("*FTP* (*.*.*.*)"));
    } else {
        m_settings.ftpHost = platform::ResolveHostAddress(text.host);
        m_context.view.setHost(QStringLiteral("*FTP*"));
    }
    m_settings.ftpPort = text.port;
    // Set whether or not the lookup succeeded, and without the port, so neither can be read from
    // the label. An empty ftpHost is the only trace of a failed lookup.
    m_settings.hostLabel = QStringLiteral("*FTP*");
}

void OptionWalk::applyRestart(const QString& value)
{
    if (const auto count = wholeNumber(value)) {
        m_settings.restartAfter = *count;
        return;
    }
    refuseParameter(QStringLiteral("-RESTART"), value);
}

bool OptionWalk::acceptedOnOneLine(const QString& option, const QString& value, const QString& shown)
{
    if (!holdsLineBreak(value))
        return true;
    refuseParameter(option, shown);
    return false;
}

void OptionWalk::refuseParameter(const QString& option, const QString& shown)
{
    // The walk is not stopped here: apply still returns nothing for the word, so several bad
    // parameters can each show their message.
    showMessage(QStringLiteral("Invalid parameter for ") + option + QStringLiteral(" (") + shown +
                QStringLiteral(")\n"));
    m_context.lifetime.requestEnd(AgentLifetime::ExitCode::StartUpFailed);
}

void OptionWalk::applyTemp(const QString& value)
{
    QString folder = SlashesTurned(TrimControl(value));
    // Quotes can still be present, because CommandWordValue removes them only from a value that
    // begins with one, and TrimControl may just have uncovered them. A missing closing quote is
    // accepted.
    if (folder.startsWith(QLatin1Char('"'))) {
        folder.remove(0, 1);
        if (folder.endsWith(QLatin1Char('"')))
            folder.chop(1);
    }
    // Must come before the separator is added, which would turn an empty folder into a lone
    // backslash. The earlier tempDir stays.
    if (folder.isEmpty())
        return;
    folder = WithTrailingSeparator(folder);
    // A work folder that cannot be made falls back to the system's, without a message.
    m_settings.tempDir = folderReady(folder) ? folder : QString();
}

void OptionWalk::applyWindowPosition(const QString& value)
{
    const auto left = plainInteger(ExtractField(value, 1, QLatin1Char(',')));
    const auto top = plainInteger(ExtractField(value, 2, QLatin1Char(',')));
    // Both numbers are needed; with one missing or malformed the window stays where it is, without
    // a message.
    if (left && top)
        m_context.view.placeWindow(*left, *top);
}

void OptionWalk::applyStartCount(const QString& value)
{
    const int count = plainInteger(value).value_or(0);
    m_settings.filesProcessed = count;
    // The same count goes into both fields, so that growth since the start can be told later. With
    // -START=40 and -RESTART=20, 40 is a multiple but has not grown, so the next restart is due at
    // 60.
    m_settings.startCount = count;
    m_context.view.setFilesProcessed(count);
}

std::optional<QString> OptionWalk::applyLogFile(const QString& value)
{
    m_settings.logFile = SlashesTurned(value);
    // Looking for the backslash alone is enough, since every "/" has just been turned.
    const qsizetype lastSeparator = m_settings.logFile.lastIndexOf(QLatin1Char('\\'));
    if (lastSeparator < 0)
        return std::nullopt; // a file in the current folder
    // For "\agent.txt" the separator is at 0 and left(0) would be empty, so the root is named
    // outright. "logs\agent.txt" gives "logs".
    const QString folder = lastSeparator == 0 ? QStringLiteral("\\") : m_settings.logFile.left(lastSeparator);
    if (folderReady(folder))
        return std::nullopt;
    return QStringLiteral("Invalid directory specified for -LOGFILE \"") +
           SpoolPath(m_settings.logFile).shown() + QLatin1Char('"');
}

std::optional<QString> OptionWalk::applyErrorDir(const QString& value)
{
    m_settings.errorDir = SlashesTurned(value);
    if (m_settings.errorDir.isEmpty())
        return std::nullopt; // no error folder
    if (!folderReady(m_settings.errorDir))
        return QStringLiteral("Invalid directory specified for -ERRORDIR \"") +
               SpoolPath(m_settings.errorDir).shown() + QLatin1Char('"');
    // Added only after the folder is known to be usable; the test and the message above work on
    // the path without it.
    m_settings.errorDir = WithTrailingSeparator(m_settings.errorDir);
    return std::nullopt;
}

void OptionWalk::applySort(const QString& word, const QString& value)
{
    const QString order = AsciiUpper(value);
    if (order == QLatin1String("NAME")) {
        m_settings.sortOrder = QLatin1Char('N');
    } else if (order == QLatin1String("TIME")) {
        m_settings.sortOrder = QLatin1Char('T');
    } else {
        // Only a warning: the blank sort order replaces any earlier choice and start-up continues.
        showMessage(QStringLiteral("Invalid sort order \"") + word + QLatin1Char('"'));
        m_settings.sortOrder = QLatin1Char(' ');
    }
}

void OptionWalk::showMessage(const QString& text)
{
    ShowAppMessage(m_context.messages, text, MessageFlags::Ok);
}
