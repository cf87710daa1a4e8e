#pragma once

#include "BodyPipe.h"
#include "ReportDocument.h"
#include "ReportOutline.h"
#include "ReportOutput.h"
#include "ReportRunner.h"
#include "ReportTemplate.h"

#include <QImage>
#include <QObject>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <thread>

class QPrinter;
class QThread;

namespace korvane::reports
{

// A report laid out in a thread of its own, where it stays: its pages are painted there on request,
// and written there to a PDF file or a printer. Qt's fonts belong to the thread that uses them, so a
// laid-out document is never handed to another thread; what leaves this one are page pictures.
//
// The request...() calls and cancel() are made from the GUI thread and return at once; answers come
// as signals. retire() ends the server: it goes with its thread once what it is doing is done.
class PageServer : public QObject
{
    Q_OBJECT
public:
    struct RunInput {
        ReportTemplate report;
        QString projectPath;
        QString password;
        std::shared_ptr<const store::SealingKey> key; // of the open project; may be null
        QString logoPath;
        ReportLimit limit;
    };

    // A server in a new thread; owner keeps the thread until it has ended.
    static PageServer* start(const PageSetup& setup, QObject* owner);
    ~PageServer() override;

    // Reads the project and hands the body on through pipe as the run makes it; a report longer than
    // leadingChars of HTML is laid out here in its leading part, as soon as the run has made it. A
    // server makes one run.
    void requestRun(const RunInput& input, int leadingChars, std::shared_ptr<BodyPipe> pipe);
    // Lays out the whole of a report as another server's run hands it on through pipe.
    void requestLayOut(std::shared_ptr<BodyPipe> pipe);
    // Paints page index at scale pixels per point, for a screen of that pixel ratio; totalPages 0 while
    // the footers cannot yet tell the number of pages.
    void requestPage(int index, qreal scale, qreal ratio, int totalPages, int serial);
    // A PDF file or a printout is a write: each request returns the id that its writeProgress and
    // writeFinished carry, so that whoever waits for one write is not answered by another.
    int requestPdf(const QString& path);
    // Paints pages from to (from 0) onto printer, which stays alive until the write has finished.
    int requestPrint(QPrinter* printer, int from, int to);
    // Stops a run (interrupting the statement under way) or a layout; or the PDF or printing of that id.
    void cancelRun();
    void cancelWrite(int write) { m_cancelledWrite = write; }
    void retire();

Q_SIGNALS:
    // The run has begun: it reads the project and makes the report.
    void runStarted();
    void failed(const korvane::reports::ReportError& error);
    // The assets and owners of the project the report could be limited to, once the project is read.
    void choicesRead(const korvane::reports::LimitChoices& choices);
    void laidOut(int pages, bool complete, const QList<korvane::reports::ReportOutline::Heading>& headings,
                 const korvane::reports::ReportSheet& sheet);
    void pageRendered(int index, int serial, const QImage& image);
    void writeProgress(int write, int done, int total);
    void writeFinished(int write, bool ok, const QString& error);

private:
    explicit PageServer(const PageSetup& setup);
    void run(const RunInput& input, int leadingChars);
    void runInOwnThread(const RunInput& input, int leadingChars);
    // The run has ended: choices when it made its report, error when it did not.
    void runEnded(const std::optional<LimitChoices>& choices, const ReportError& error);
    // Stops the run under way, if any, and waits for its thread.
    void endRun();
    // Lays out the leading part of a report.
    void layOutLeading(const ReportOutput& output);
    void layOutFromPipe();
    // Keeps document, laid out from output, and tells of its pages; or tells why it was not laid out.
    void adopt(std::unique_ptr<ReportDocument> document, const ReportOutput& output, bool complete);
    // A run or layout that threw fails with what it threw.
    void failWith(const QString& templatePath, const QString& what);
    void render(int index, qreal scale, qreal ratio, int totalPages, int serial);
    void print(int write, QPrinter* printer, int from, int to);
    bool writeCancelled(int write) const { return m_writeCancelled || m_cancelledWrite == write; }

    PageSetup m_setup;
    std::unique_ptr<ReportDocument> m_document;
    // The body on its way from the run to the layout: set before either starts, in the thread that
    // makes the requests.
    std::shared_ptr<BodyPipe> m_pipe;
    std::atomic<bool> m_runCancelled{ false };
    std::thread m_runner;
    ReportCancel m_runCancel;
    std::atomic<bool> m_writeCancelled{ false }; // every write: the server is retired
    std::atomic<int> m_cancelledWrite{ 0 };
    int m_lastWrite = 0; // in the thread that makes the requests
};

} // namespace korvane::reports
