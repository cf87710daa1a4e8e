#include "ReportEngine.h"

#include "PageServer.h"
#include "ReportPreview.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QThread>
#include <QTimer>
#include <atomic>

namespace korvane::reports
{

namespace
{

// How long the engine, as it goes, waits for its threads to stop.
constexpr int QuitWaitMs = 800;

std::atomic<int> lettingGo{ 0 };

} // namespace

// One run and then its preview: the server that reads the report and lays out the leading part of a
// long one, and the one that lays out the whole report as the run hands it on.
struct ReportEngine::Job {
    int id = 0;
    ReportRequest request;
    PageSetup setup;
    FailureHandler onFailure;
    QPointer<ReportPreview> preview;
    PageServer* first = nullptr;
    PageServer* whole = nullptr;
    bool running = true;
    bool complete = false;
};

ReportEngine::ReportEngine(PreviewFunction openPreview, QObject* owner)
    : QObject(owner), m_openPreview(std::move(openPreview))
{
    setObjectName(QStringLiteral("CrystalReport2"));
}

ReportEngine::~ReportEngine()
{
    while (!m_jobs.empty())
        forget(m_jobs.front()->id);
    // The servers have been cancelled: a statement under way is interrupted, and reading rows,
    // filling in the body and laying out pages stop at their next check, all within moments. The one
    // step that cannot be cut short is Qt's reading of a long report's HTML; a thread still in it
    // after the wait is let go rather than waited for. It holds nothing of the engine's, and its
    // server and the thread go by themselves once it is through.
    const QDeadlineTimer deadline(QuitWaitMs);
    for (QThread* thread : reportThreads()) {
        if (thread->wait(deadline))
            continue;
        thread->setParent(nullptr);
        ++lettingGo;
        connect(
            thread, &QThread::finished, thread, [] { --lettingGo; }, Qt::DirectConnection);
    }
}

int ReportEngine::threadsLetGo()
{
    return lettingGo.load();
}

bool ReportEngine::waitForIdle(int timeoutMs)
{
    if (!isBusy())
        return true;
    QEventLoop loop;
    connect(this, &ReportEngine::idle, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return !isBusy();
}

QList<QThread*> ReportEngine::reportThreads() const
{
    return findChildren<QThread*>(Qt::FindDirectChildrenOnly);
}

QList<ReportPreview*> ReportEngine::previews() const
{
    QList<ReportPreview*> open;
    for (const auto& job : m_jobs) {
        if (job->preview)
            open.append(job->preview);
    }
    return open;
}

bool ReportEngine::isBusy() const
{
    for (const auto& job : m_jobs) {
        if (job->running)
            return true;
    }
    return false;
}

void ReportEngine::run(const ReportRequest& request, const FailureHandler& onFailure)
{
    Q_EMIT requested(request);
    if (request.previewOptions)
        m_previewOptions = *request.previewOptions;
    const QString& path = request.templatePath;
    ReportError error;
    std::optional<ReportTemplate> report = ReportTemplate::load(path, &error);
    if (!report) {
        if (onFailure)
            onFailure(error);
        return;
    }

    PreviewWindow window;
    window.title = report->title.isEmpty() ? QFileInfo(path).fileName() : report->title;
    if (request.limit.isSet())
        window.title += QStringLiteral(" (%1)").arg(request.limit.caption());
    window.setup = PageSetup::forLocale(QLocale(), report->orientation);
    window.options.outline = m_previewOptions.outline;
    window.options.wholePage = m_previewOptions.wholePage;
    window.options.folder = request.projectPath.isEmpty() ? QString() : QFileInfo(request.projectPath).absolutePath();
    window.options.project = request.projectPath;
    window.windowState = request.windowState;
    ReportPreview* preview = m_openPreview ? m_openPreview(window) : nullptr;
    if (!preview) {
        error.file = path;
        error.reason = QStringLiteral("the preview window could not be opened");
        if (onFailure)
            onFailure(error);
        return;
    }

    auto created = std::make_unique<Job>();
    Job* fresh = created.get();
    const int id = fresh->id = m_nextJob++;
    fresh->request = request;
    fresh->onFailure = onFailure;
    fresh->setup = window.setup;
    m_jobs.push_back(std::move(created));
    fresh->preview = preview;
    connect(preview, &ReportPreview::cancelRequested, this, [this, id] { finish(id); });
    connect(preview, &QObject::destroyed, this, [this, id] { forget(id); });
    connect(preview, &ReportPreview::limitRequested, this,
            [this, id](const ReportLimit& limit) { runLimited(id, limit); });

    PageServer::RunInput input;
    input.report = std::move(*report);
    input.projectPath = request.projectPath;
    input.password = request.password;
    input.key = request.key;
    input.logoPath = QFileInfo(path).dir().filePath(QStringLiteral("logo.gif"));
    input.limit = request.limit;
    fresh->first = startServer(*fresh);
    connect(fresh->first, &PageServer::choicesRead, this, [this, id](const LimitChoices& choices) {
        if (Job* running = job(id); running && running->preview)
            running->preview->setLimitChoices(choices);
    });
    // The whole report is laid out as the run makes it, in a thread of its own; the run's server lays
    // out the leading part of a long one, for the first pages.
    auto pipe = std::make_shared<BodyPipe>();
    fresh->whole = startServer(*fresh);
    fresh->whole->requestLayOut(pipe);
    fresh->first->requestRun(input, LeadingChars, pipe);
    Q_EMIT previewOpened(preview);
}

PageServer* ReportEngine::startServer(const Job& job)
{
    const int id = job.id;
    PageServer* server = PageServer::start(job.setup, this);
    connect(server, &PageServer::runStarted, this, &ReportEngine::runStarted);
    connect(server, &PageServer::failed, this, [this, id](const ReportError& error) { fail(id, error); });
    connect(server, &PageServer::laidOut, this,
            [this, id, server](int pages, bool complete, const QList<ReportOutline::Heading>& headings,
                               const ReportSheet& sheet) { laidOut(id, server, pages, complete, headings, sheet); });
    return server;
}

ReportEngine::Job* ReportEngine::job(int id) const
{
    for (const auto& job : m_jobs) {
        if (job->id == id)
            return job.get();
    }
    return nullptr;
}

void ReportEngine::runLimited(int id, const ReportLimit& limit)
{
    const Job* from = job(id);
    if (!from)
        return;
    ReportRequest request = from->request;
    request.limit = limit;
    // The new preview opens as the one it is asked from stands now.
    request.previewOptions.reset();
    // The user asked for it there: a failure is told there, whatever the report's own command does.
    const QPointer<ReportPreview> asking = from->preview;
    const FailureHandler fallback = from->onFailure;
    run(request, [asking, fallback](const ReportError& error) {
        if (asking)
            asking->showFailure(error);
        else if (fallback)
            fallback(error);
    });
}

void ReportEngine::laidOut(int id, PageServer* server, int pages, bool complete,
                           const QList<ReportOutline::Heading>& headings, const ReportSheet& sheet)
{
    Job* running = job(id);
    // The leading part, when the whole report is there before it, has nothing to add.
    if (!running || !running->running || !running->preview || running->complete)
        return;
    running->preview->showPages(server, pages, complete, headings);
    if (!complete)
        return;
    running->complete = true;
    running->preview->setSheet(sheet);
    running->preview->finishWork();
    if (running->first && running->first != server) {
        running->first->retire();
        running->first = nullptr;
    }
    finish(id);
}

void ReportEngine::fail(int id, const ReportError& error)
{
    Job* running = job(id);
    if (!running || !running->running)
        return;
    const FailureHandler onFailure = running->onFailure;
    if (ReportPreview* preview = running->preview) {
        preview->finishWork();
        preview->close(); // and the job goes with it
    }
    if (onFailure)
        onFailure(error);
    finish(id);
}

void ReportEngine::finish(int id)
{
    Job* running = job(id);
    if (!running || !running->running)
        return;
    running->running = false;
    if (!running->complete) {
        for (PageServer* server : { running->first, running->whole }) {
            if (server)
                server->cancelRun();
        }
    }
    if (!isBusy())
        Q_EMIT idle();
}

void ReportEngine::forget(int id)
{
    for (auto it = m_jobs.begin(); it != m_jobs.end(); ++it) {
        Job* gone = it->get();
        if (gone->id != id)
            continue;
        const bool wasRunning = gone->running;
        for (PageServer* server : { gone->first, gone->whole }) {
            if (server)
                server->retire();
        }
        m_jobs.erase(it);
        if (wasRunning && !isBusy())
            Q_EMIT idle();
        return;
    }
}

} // namespace korvane::reports
