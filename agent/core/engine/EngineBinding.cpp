#include "engine/EngineBinding.h"

#include "AgentError.h"
#include "engines/TolvexApi.h"
#include "helpers/TextHelpers.h"
#include "log/FormatNow.h"
#include "log/Trace.h"
#include "platform/Programs.h"

#include <QFileInfo>
#include <QLibrary>
#include <QScopeGuard>
#include <algorithm>
#include <climits>

// The library and its bound entry points. Created, used and released on the engine thread
// only; the window thread reads the pointers while it waits for no call.
struct EngineBinding::Library {
    std::unique_ptr<QLibrary> library;
    TolvexPrintFile printFile = nullptr;
    TolvexPrintFileStat printFileStat = nullptr;
    TolvexVersionFn version = nullptr;
    TolvexVDebug vDebug = nullptr;
    TolvexGetRetry getRetry = nullptr;
    TolvexSetStyle setStyle = nullptr;
};

namespace {

// Every engine call lets the window work meanwhile, except the release at teardown.
using Wait = BlockingWorker::Wait;

// What the engine thread found while loading, traced afterwards on the window thread.
struct LoadOutcome {
    QString fileName;
    QStringList loaderErrors; // one per path really tried, naming it
    QString foundError;       // the loader's reason for a library that is there but did not load
    bool printFileMissing = false;
    bool printFileStatMissing = false;
};

template <class Fn> Fn bound(QLibrary& library, const char* name)
{
    return reinterpret_cast<Fn>(library.resolve(name));
}

QString failureText(const char* entryPoint, int32_t result)
{
    return QString::fromLatin1(entryPoint) + QStringLiteral(" returned ") + QString::number(result);
}

// A negative result is a failure; -12 means the engine ran out of memory.
void raiseOnFailure(const char* entryPoint, int32_t result)
{
    if (result == -12)
        throw OutOfMemoryError(failureText(entryPoint, result) + QStringLiteral(" (out of memory)"));
    if (result < 0)
        throw EngineError(failureText(entryPoint, result));
}

const QString OrdinalVDebugMinimum = QStringLiteral("10.10a");

} // namespace

EngineBinding::EngineBinding(AgentContext& context)
    : m_context(context), m_thread(std::make_unique<BlockingWorker>(QStringLiteral("engine")))
{
    syncTimerInterval();
    QObject::connect(&m_timerTolvex, &QTimer::timeout, &m_timerTolvex, [this] { Timer_TolvexTimer(); });
}

EngineBinding::~EngineBinding()
{
    m_timerTolvex.stop();
    if (handleHeld())
        releaseLibrary(Wait::WithoutEvents);
}

bool EngineBinding::handleHeld() const
{
    return m_library != nullptr;
}

QTimer& EngineBinding::Timer_Tolvex()
{
    syncTimerInterval();
    return m_timerTolvex;
}

void EngineBinding::syncTimerInterval()
{
    const int interval = static_cast<int>(std::min<uint32_t>(m_context.settings.engineTimeout, INT_MAX));
    // Setting the interval restarts a running timer, so only a real change is applied.
    if (m_timerTolvex.interval() != interval)
        m_timerTolvex.setInterval(interval);
}

void EngineBinding::Timer_TolvexTimer()
{
    m_context.log.LogLine(
        QStringLiteral(" *time-out ") + FormatNow(QStringLiteral("hh:mm:ss")) + QStringLiteral("*"), false);
}

void EngineBinding::loadTolvex()
{
    const AgentSettings& settings = m_context.settings;
    syncTimerInterval();
    // Window events run while the engine thread loads: a load asked for meanwhile finds the
    // first one under way and leaves it to finish.
    if (settings.noModal || handleHeld() || m_loading)
        return;
    m_loading = true;
    const auto loadingDone = qScopeGuard([this] { m_loading = false; });
    Trace::enterMethod(QStringLiteral("Load Tolvex"));
    m_engineLoaded = false;

    const QStringList candidates = platform::engineLibraryCandidates(
        settings.engineDll, platform::engineLibraryFolders(m_context.programFolder));
    LoadOutcome outcome;
    const auto load = [&candidates, &outcome] {
        auto library = std::make_unique<QLibrary>();
        for (const QString& candidate : candidates) {
            // A name with a folder is taken as given: made absolute, the loader tries it first.
            // One that holds no file is not tried, so the trace names only what was.
            const bool hasFolder = candidate.contains(QLatin1Char('/'));
            const QString name = hasFolder ? QFileInfo(candidate).absoluteFilePath() : candidate;
            if (hasFolder && !QFileInfo::exists(name))
                continue;
            library->setFileName(name);
            if (library->load()) {
                outcome.fileName = library->fileName();
                break;
            }
            const QString error = library->errorString();
            outcome.loaderErrors << QStringLiteral("engine library ") + name + QStringLiteral(" tried: ") +
                                        error;
            // A bare name the loader's search did not find is as missing as a path with no file.
            if (outcome.foundError.isEmpty() && (hasFolder || !error.contains(QLatin1String("No such file"))))
                outcome.foundError = error;
        }
        if (!library->isLoaded())
            return std::unique_ptr<Library>();

        auto bindings = std::make_unique<Library>();
        bindings->printFile = bound<TolvexPrintFile>(*library, "printFile");
        bindings->printFileStat = bound<TolvexPrintFileStat>(*library, "printFileStat");
        if (!bindings->printFile || !bindings->printFileStat) {
            outcome.fileName = library->fileName();
            outcome.printFileMissing = !bindings->printFile;
            outcome.printFileStatMissing = !outcome.printFileMissing;
            library->unload();
            return std::unique_ptr<Library>();
        }
        bindings->version = bound<TolvexVersionFn>(*library, "TolvexVersion");
        bindings->vDebug = bound<TolvexVDebug>(*library, "vDebug");
        bindings->getRetry = bound<TolvexGetRetry>(*library, "getRetry");
        bindings->setStyle = bound<TolvexSetStyle>(*library, "setStyle");
        bindings->library = std::move(library);
        return bindings;
    };
    std::unique_ptr<Library> loaded = m_thread->call<std::unique_ptr<Library>>(load, Wait::RunningEvents);

    if (!loaded) {
        for (const QString& error : outcome.loaderErrors)
            Trace::message(error);
        if (outcome.printFileMissing || outcome.printFileStatMissing) {
            m_loadFailure = LoadFailure::NotAnEngine;
            m_loadFailureDetail = outcome.fileName;
            Trace::error(outcome.printFileMissing ? QStringLiteral("printFile PB")
                                                  : QStringLiteral("printFileStat PB"));
        } else if (!outcome.foundError.isEmpty()) {
            m_loadFailure = LoadFailure::NotLoadable;
            m_loadFailureDetail = outcome.foundError;
            Trace::error(QStringLiteral("Tolvex.dll NOT LOADABLE"));
        } else {
            m_loadFailure = LoadFailure::NotFound;
            m_loadFailureDetail.clear();
            Trace::error(QStringLiteral("Tolvex.dll NOT FOUND"));
        }
        return;
    }
    m_library = std::move(loaded);
    m_loadFailure = LoadFailure::None;
    m_loadFailureDetail.clear();
    Trace::message(QStringLiteral("Tolvex loaded from ") + outcome.fileName);
    if (m_loadTrouble.recovered()) {
        // Said beside the line of the job that asked for the load, never inside it.
        const QString text =
            QStringLiteral("Engine library ") + outcome.fileName + QStringLiteral(" is loaded.");
        m_context.log.LogAside(text);
        m_context.messages.note(text);
    }

    if (!m_versionRead)
        readVersion();

    // The engine trace exists from version 10.10a on; the version text is compared character by
    // character, so a "9.x" would pass without the leading "1".
    m_vDebugAvailable = StartsWithKeyword(m_engineVersion, QStringLiteral("1")) &&
                        m_engineVersion.compare(OrdinalVDebugMinimum, Qt::CaseSensitive) >= 0 &&
                        m_library->vDebug != nullptr;
    if (!m_library->vDebug)
        Trace::message(QStringLiteral("vDebug is not exported by the engine"));
    if (!m_library->getRetry)
        Trace::message(QStringLiteral("getRetry is not exported by the engine"));

    if (m_library->setStyle) {
        const TolvexSetStyle setStyle = m_library->setStyle;
        const QByteArray style = settings.style.toLocal8Bit();
        const int32_t result = m_thread->call<int32_t>(
            [setStyle, &style] { return setStyle(style.constData()); }, Wait::RunningEvents);
        raiseOnFailure("setStyle", result);
    } else {
        Trace::message(QStringLiteral("setStyle is not exported by the engine"));
    }

    m_engineLoaded = true;
    Trace::exitMethod(QStringLiteral("Load Tolvex OK"));
}

void EngineBinding::readVersion()
{
    const TolvexVersionFn version = m_library->version;
    if (!version) {
        // An engine without a version call still prints; it only lacks the engine trace.
        Trace::message(QStringLiteral("TolvexVersion is not exported by the engine"));
        m_engineVersion.clear();
        m_versionRead = true;
        m_context.view.setLumeth(QStringLiteral("Lumeth version ?"));
        return;
    }
    char buffer[51] = {};
    const int32_t result =
        m_thread->call<int32_t>([version, &buffer] { return version(buffer); }, Wait::RunningEvents);
    raiseOnFailure("TolvexVersion", result);
    const auto length = std::find(buffer, buffer + sizeof buffer, '\0') - buffer;
    m_engineVersion = QString::fromLocal8Bit(buffer, length);
    m_versionRead = true;
    m_context.view.setLumeth(QStringLiteral("Lumeth version ") + m_engineVersion);
}

void EngineBinding::unloadTolvex(BlockingWorker::Wait wait)
{
    if (m_context.settings.noModal)
        return;
    if (handleHeld())
        releaseLibrary(wait);
}

void EngineBinding::releaseLibrary(BlockingWorker::Wait wait)
{
    std::unique_ptr<Library> library = std::move(m_library);
    m_thread->run(
        [&library] {
            library->library->unload();
            library.reset();
        },
        wait);
}

int32_t EngineBinding::printFileStat(const QByteArray& ansiPath)
{
    if (!handleHeld())
        throw EngineError(QStringLiteral("the print engine is not loaded"));
    const TolvexPrintFileStat printFileStat = m_library->printFileStat;
    int32_t status = 0;
    const int32_t result = m_thread->call<int32_t>(
        [printFileStat, &ansiPath, &status] { return printFileStat(ansiPath.constData(), &status); },
        Wait::RunningEvents);
    raiseOnFailure("printFileStat", result);
    return status;
}

void EngineBinding::vDebug(int32_t mode, const QByteArray& ansiPath)
{
    if (!handleHeld() || !m_library->vDebug)
        throw EngineError(QStringLiteral("the engine trace is not available"));
    const TolvexVDebug vDebug = m_library->vDebug;
    const int32_t result = m_thread->call<int32_t>(
        [vDebug, mode, &ansiPath] { return vDebug(mode, ansiPath.constData()); }, Wait::RunningEvents);
    raiseOnFailure("vDebug", result);
}
