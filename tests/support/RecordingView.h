/*
 * Stores what the core sends to the view in public fields that a test reads afterwards. Some
 * fields also feed the core: statusFile(), windowPosition() and isWindowVisible() return what
 * setStatusFile(), placeWindow() and setMainWindowShown() last stored, so the core reads back its
 * own writes. A test steers the core by setting hasTray, windowVisible or onClose before the run.
 * Counters and flags start at zero or false and are not reset, so a fresh object is needed for a
 * fresh count.
 */
#pragma once
#include "StatusView.h"

#include <QPoint>
#include <QStringList>
#include <functional>

// A status view that keeps what the core showed, for tests. Every status and status-file text
// and every count is kept in order (statusHistory, statusFileHistory, filesHistory).
class RecordingView : public StatusView {
public:
    void setHost(const QString& t) override { host = t; }
    void setInputDir(const QString& t) override { inputDir = t; }
    void setFilter(const QString& t) override { filter = t; }
    void setLocalIp(const QString& t) override { localIp = t; }
    void setOpsys(const QString& t) override { opsys = t; }
    void setStatus(const QString& t) override
    {
        status = t;
        statusHistory << t;
    }
    void setStatusFile(const QString& t) override
    {
        statusFileText = t;
        statusFileHistory << t;
    }
    QString statusFile() const override { return statusFileText; }
    void setFilesProcessed(int c) override
    {
        files = c;
        filesHistory << c;
    }
    void setLumeth(const QString& t) override { lumeth = t; }
    void showInfo64() override
    {
        info64Shown = true;
        ++info64Shows;
    }
    void setStatusBarCaption(const QString& t) override { statusBar = t; }
    void applyStyle(bool d) override
    {
        dark = d;
        styleApplied = true;
    }
    void placeWindow(int l, int t) override
    {
        position = QPoint(l, t);
        placed = true;
    }
    QPoint windowPosition() const override { return position; }
    bool isWindowVisible() const override { return windowVisible; }
    void repaintWindow() override { ++repaints; }
    void closeWindow() override
    {
        // Counted before the callback runs, so onClose already sees this call in closeCalls.
        ++closeCalls;
        // Calling an empty std::function throws, and a test need not set one.
        if (onClose)
            onClose();
    }
    void setTrayHint(const QString& t) override { trayHint = t; }
    void showBalloon(const QString& title, const QString& text, int timeout) override
    {
        balloonTitle = title;
        balloonText = text;
        balloonTimeout = timeout;
        ++balloons;
    }
    void setTrayIconVisible(bool v) override { trayVisible = v; }
    void startTrayAnimation() override
    {
        animating = true;
        ++animationStarts;
    }
    // animationStarts is left alone: after one start and one stop, animating is false but the
    // count is still 1.
    void stopTrayAnimation() override { animating = false; }
    void setMainWindowShown(bool shown) override { windowVisible = shown; }
    bool trayAvailable() const override { return hasTray; }

    QString host, inputDir, filter, localIp, opsys, status, statusFileText, lumeth, statusBar;
    QStringList statusHistory, statusFileHistory;
    // -1 means that no count was ever shown, which differs from a shown count of 0.
    int files = -1;
    QList<int> filesHistory;
    int info64Shows = 0;
    bool info64Shown = false, dark = false, styleApplied = false, placed = false;
    // Starts as (0, 0), so only placed tells a move to (0, 0) from no move.
    QPoint position;
    bool windowVisible = true;
    int repaints = 0, closeCalls = 0;
    std::function<void()> onClose;
    QString trayHint, balloonTitle, balloonText;
    int balloonTimeout = 0, balloons = 0;
    bool trayVisible = false, animating = false;
    int animationStarts = 0;
    bool hasTray = true;
};
