#pragma once

#include "ReportDocument.h"
#include "ReportOutline.h"
#include "ReportPreview.h"
#include "ReportRequest.h"
#include "ReportTemplate.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QThread;

namespace korvane::reports
{

class PageServer;

// The program's report engine: one for the whole program, owned by the main window, used by every
// report command. A command hands it a request: the template, the project and its password, and
// how the preview opens. The preview's two options stay as the last request that gave them left
// them, so a request without them runs with what the previous report left.
//
// A run loads the template at once (a template that is missing or broken fails before anything
// opens), then reads the project in a thread of its own and hands the body, as it makes it, to a
// second thread that lays out the pages while the preview shows its progress; the pages stay in that
// thread, which paints them for the preview until it is closed. A long report shows its first pages,
// laid out from the start of its body in a third thread, while the whole of it is laid out.
//
// The preview windows are opened by whoever owns the program's windows, through the function the
// engine is given; the engine feeds each its pages and follows it until it is closed.
class ReportEngine : public QObject
{
    Q_OBJECT
public:
    // The preview a run asks for: opened, placed and shown by the preview function.
    struct PreviewWindow {
        QString title;
        PageSetup setup;
        ReportPreview::Options options;
        ReportRequest::WindowState windowState = ReportRequest::WindowState::Maximised;
    };
    // Opens the preview window of a run, or returns null when it cannot.
    using PreviewFunction = std::function<ReportPreview*(const PreviewWindow&)>;
    // Called, in the GUI thread, with why a run failed. A cancelled run does not fail.
    using FailureHandler = std::function<void(const ReportError&)>;

    // A long report first shows the pages laid out from about this many characters of its HTML.
    static constexpr int LeadingChars = 120000;

    ReportEngine(PreviewFunction openPreview, QObject* owner);
    ~ReportEngine() override;

    // Runs the report the request asks for into a preview; onFailure hears of a failure.
    void run(const ReportRequest& request, const FailureHandler& onFailure = {});

    // The options the next preview opens with when its request gives none.
    PreviewOptions previewOptions() const { return m_previewOptions; }

    // Whether a run is still reading or laying out.
    bool isBusy() const;
    // Returns once every run has finished, handling events meanwhile; false when that took longer
    // than timeoutMs.
    bool waitForIdle(int timeoutMs);
    // The preview windows open now, oldest first.
    QList<ReportPreview*> previews() const;
    // The threads that run reports and hold their pages. A thread ends, and goes with its server
    // and the server's pages, once its run is over and its preview has closed, or at once when the
    // run is cancelled.
    QList<QThread*> reportThreads() const;
    // How many report threads let go by engines that have gone are still at work (see the
    // destructor). The program ends without closing the application under them.
    static int threadsLetGo();

Q_SIGNALS:
    // Each request as it comes, before it runs: the seam through which tests see what a command asked.
    void requested(const korvane::reports::ReportRequest& request);
    // A run's preview has opened; its pages follow.
    void previewOpened(korvane::reports::ReportPreview* preview);
    // A run has begun to read the project and make its report, in its thread.
    void runStarted();
    // The last running run has finished.
    void idle();

private:
    struct Job;

    PageServer* startServer(const Job& job);
    void laidOut(int id, PageServer* server, int pages, bool complete, const QList<ReportOutline::Heading>& headings,
                 const ReportSheet& sheet);
    // Runs the report of that preview again, limited; a failure is told in that preview.
    void runLimited(int id, const ReportLimit& limit);
    void fail(int id, const ReportError& error);
    // The run is over (its report shown, failed or cancelled).
    void finish(int id);
    // The preview has gone: its servers go too.
    void forget(int id);
    Job* job(int id) const;

    PreviewFunction m_openPreview;
    PreviewOptions m_previewOptions;

    int m_nextJob = 1;
    std::vector<std::unique_ptr<Job>> m_jobs; // one for each preview, oldest first
};

} // namespace korvane::reports
