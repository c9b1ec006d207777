/*
 * Holds the latest value of each status field and decides whether it is drawn now or later. The
 * text setters share keep, which takes the StatusView method to draw with; the file count and the
 * info64 call carry their own owed flags. While the window is hidden a new value replaces the old
 * one and marks it owed, and setWindowShown pays these debts once.
 */
#include "StatusKeeper.h"

#include "log/Trace.h"

#include <utility>

// Takes over the text without marking it owed, since the window already shows it.
StatusKeeper::StatusKeeper(StatusView& window) : m_window(window)
{
    // The in-use wait builds on what the field shows, also before the first file.
    m_statusFile.text = window.statusFile();
}

void StatusKeeper::keep(Kept& field, const QString& text, void (StatusView::*draw)(const QString&))
{
    // Stored in both cases, so statusFile and statusText answer with the newest text even while
    // nothing is drawn.
    field.text = text;
    if (m_shown)
        (m_window.*draw)(text);
    else
        field.owed = true;
}

void StatusKeeper::setWindowShown(bool shown)
{
    if (shown == m_shown)
        return;
    // Set before the drawing below, so a setter called from within it reaches the window directly.
    m_shown = shown;
    if (!shown)
        return;
    const auto drawOwed = [this](Kept& field, void (StatusView::*draw)(const QString&)) {
        if (!field.owed)
            return;
        // Cleared before the draw: a text marked owed during it is not lost.
        field.owed = false;
        (m_window.*draw)(field.text);
    };
    drawOwed(m_host, &StatusView::setHost);
    drawOwed(m_inputDir, &StatusView::setInputDir);
    drawOwed(m_filter, &StatusView::setFilter);
    drawOwed(m_localIp, &StatusView::setLocalIp);
    drawOwed(m_opsys, &StatusView::setOpsys);
    drawOwed(m_status, &StatusView::setStatus);
    drawOwed(m_statusFile, &StatusView::setStatusFile);
    // Counts 1 to 5 set while hidden give a single draw of 5.
    if (std::exchange(m_filesOwed, false))
        m_window.setFilesProcessed(m_files);
    drawOwed(m_lumeth, &StatusView::setLumeth);
    if (std::exchange(m_info64Owed, false))
        m_window.showInfo64();
    drawOwed(m_statusBar, &StatusView::setStatusBarCaption);
}

void StatusKeeper::setHost(const QString& text)
{
    keep(m_host, text, &StatusView::setHost);
}

void StatusKeeper::setInputDir(const QString& text)
{
    keep(m_inputDir, text, &StatusView::setInputDir);
}

void StatusKeeper::setFilter(const QString& text)
{
    keep(m_filter, text, &StatusView::setFilter);
}

void StatusKeeper::setLocalIp(const QString& text)
{
    keep(m_localIp, text, &StatusView::setLocalIp);
}

void StatusKeeper::setOpsys(const QString& text)
{
    keep(m_opsys, text, &StatusView::setOpsys);
}

void StatusKeeper::setStatus(const QString& text)
{
    Trace::message(QStringLiteral("Status: ") + text);
    keep(m_status, text, &StatusView::setStatus);
    // Runs after the text is stored, so a listener that reads statusText gets the new one.
    if (onStatus)
        onStatus(text);
}

void StatusKeeper::setStatusFile(const QString& text)
{
    Trace::message(QStringLiteral("StatusFile: ") + text);
    keep(m_statusFile, text, &StatusView::setStatusFile);
}

void StatusKeeper::setFilesProcessed(int count)
{
    m_files = count;
    if (m_shown)
        m_window.setFilesProcessed(count);
    else
        m_filesOwed = true;
}

void StatusKeeper::setLumeth(const QString& text)
{
    keep(m_lumeth, text, &StatusView::setLumeth);
}

void StatusKeeper::showInfo64()
{
    // There is no text to keep, so several calls while hidden become one at the next showing.
    if (m_shown)
        m_window.showInfo64();
    else
        m_info64Owed = true;
}

void StatusKeeper::setStatusBarCaption(const QString& text)
{
    keep(m_statusBar, text, &StatusView::setStatusBarCaption);
}

void StatusKeeper::repaintWindow()
{
    // A window nobody sees has nothing to paint; it paints itself in full when shown.
    if (m_shown)
        m_window.repaintWindow();
}
