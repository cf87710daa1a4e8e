#pragma once

#include "ReportDocument.h"
#include "ReportOutline.h"
#include "ReportPreview.h"
#include "ReportTemplate.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class QThread;
class QWidget;

namespace korvane::widgets
{
class FileDialogs;
class MessageBoxes;
} // namespace korvane::widgets

namespace korvane::reports
{

class PageServer;

// The program's report engine: one for the whole program, owned by the main window, used by every
// report command. A command sends it settings, each known by its member number, and then the action
// that runs the report into a preview window. Settings stay as they were sent until a command sends
// them again, so a command that leaves one out runs with what the previous report left.
//
// A run loads the template at once (a template that is missing or broken fails before anything
// opens), then reads the project and lays out the pages in a thread of its own while the preview
// shows its progress; the pages stay in that thread, which paints them for the preview until it is
// closed. A long report shows its first pages while the whole of it is laid out in a second thread.
class ReportEngine : public QObject
{
    Q_OBJECT
public:
    enum Member {
        ReportFileName = 3,
        Action = 17,
        Password = 23,
        DataFiles = 32,
        WindowState = 67,
        PreviewOutline = 119, // the preview shows its outline pane
        PreviewWholePage = 120, // the preview opens fitted to the whole page (false: to its width)
    };
    enum PreviewWindowState { Normal = 0, Minimised = 1, Maximised = 2 };
    enum ActionKind { RunToPreview = 1 };
    // Called, in the GUI thread, with why a run failed. A cancelled run does not fail.
    using FailureHandler = std::function<void(const ReportError&)>;

    // A long report first shows the pages laid out from about this many characters of its HTML.
    static constexpr int LeadingChars = 120000;

    ReportEngine(widgets::MessageBoxes& messages, widgets::FileDialogs& dialogs, QWidget* owner);
    ~ReportEngine() override;

    void setWindowState(int state);
    void setDataFile(int index, const QString& path);
    void setPreviewOutline(bool shown);
    void setPreviewWholePage(bool wholePage);
    // The template's path; backslashes stand for folder separators.
    void setReportFileName(const QString& fileName);
    // The database password after a line feed, as the commands send it.
    void setPassword(const QString& value);
    // RunToPreview runs the report with the settings held now; onFailure hears of a failure.
    void setAction(int action, const FailureHandler& onFailure = {});

    int windowState() const { return m_windowState; }
    QString dataFile(int index) const { return m_dataFiles.value(index); }
    bool previewOutline() const { return m_previewOutline; }
    bool previewWholePage() const { return m_previewWholePage; }
    QString reportFileName() const { return m_reportFileName; }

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
    // Each setting as it is sent: the seam through which tests see what a command sent.
    void settingSent(int member, const QVariant& value);
    // A run's preview has opened; its pages follow.
    void previewOpened(korvane::reports::ReportPreview* preview);
    // A run has begun to read the project and make its report, in its thread.
    void runStarted();
    // The last running run has finished.
    void idle();

private:
    struct Job;

    void run(const FailureHandler& onFailure);
    ReportPreview* openPreview(const QString& title, const PageSetup& setup);
    PageServer* startServer(const Job& job);
    void laidOut(int id, PageServer* server, int pages, bool complete, const QList<ReportOutline::Heading>& headings,
                 const ReportSheet& sheet);
    void layOutWhole(int id, const ReportOutput& output);
    void fail(int id, const ReportError& error);
    // The run is over (its report shown, failed or cancelled).
    void finish(int id);
    // The preview has gone: its servers go too.
    void forget(int id);
    Job* job(int id) const;

    widgets::MessageBoxes& m_messages;
    widgets::FileDialogs& m_dialogs;
    QWidget* m_owner;

    int m_windowState = Normal;
    QHash<int, QString> m_dataFiles;
    bool m_previewOutline = true;
    bool m_previewWholePage = true;
    QString m_reportFileName;
    QString m_password;

    int m_nextJob = 1;
    std::vector<std::unique_ptr<Job>> m_jobs; // one for each preview, oldest first
};

} // namespace korvane::reports
