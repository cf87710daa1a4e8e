#include "PageServer.h"

#include "ReportRunner.h"

#include <QPainter>
#include <QPrinter>
#include <QThread>

namespace korvane::reports
{

PageServer* PageServer::start(const PageSetup& setup, QObject* owner)
{
    auto* thread = new QThread(owner);
    thread->setObjectName(QStringLiteral("report pages"));
    auto* server = new PageServer(setup);
    server->moveToThread(thread);
    // The thread deletes what is left to delete as it ends, then goes itself.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return server;
}

PageServer::PageServer(const PageSetup& setup) : m_setup(setup) { }

PageServer::~PageServer()
{
    // The run's thread hands on to this server: it ends first.
    endRun();
}

void PageServer::cancelRun()
{
    m_runCancelled = true;
    m_runCancel.cancel();
    if (m_pipe)
        m_pipe->cancel();
}

void PageServer::retire()
{
    cancelRun();
    m_writeCancelled = true;
    QThread* thread = this->thread();
    deleteLater();
    thread->quit();
}

void PageServer::requestRun(const RunInput& input, int leadingChars, std::shared_ptr<BodyPipe> pipe)
{
    m_pipe = std::move(pipe);
    QMetaObject::invokeMethod(
        this, [this, input, leadingChars] { run(input, leadingChars); }, Qt::QueuedConnection);
}

void PageServer::requestLayOut(std::shared_ptr<BodyPipe> pipe)
{
    m_pipe = std::move(pipe);
    QMetaObject::invokeMethod(
        this, [this] { layOutFromPipe(); }, Qt::QueuedConnection);
}

void PageServer::requestPage(int index, qreal scale, qreal ratio, int totalPages, int serial)
{
    QMetaObject::invokeMethod(
        this, [=, this] { render(index, scale, ratio, totalPages, serial); }, Qt::QueuedConnection);
}

int PageServer::requestPdf(const QString& path)
{
    const int write = ++m_lastWrite;
    QMetaObject::invokeMethod(
        this,
        [this, write, path] {
            QString error;
            const bool ok = m_document && m_document->writePdf(path, &error, [this, write](int done, int total) {
                Q_EMIT writeProgress(write, done, total);
                return !writeCancelled(write);
            });
            Q_EMIT writeFinished(write, ok, error);
        },
        Qt::QueuedConnection);
    return write;
}

int PageServer::requestPrint(QPrinter* printer, int from, int to)
{
    const int write = ++m_lastWrite;
    QMetaObject::invokeMethod(
        this, [=, this] { print(write, printer, from, to); }, Qt::QueuedConnection);
    return write;
}

void PageServer::run(const RunInput& input, int leadingChars)
{
    // A server makes one run.
    if (m_runner.joinable())
        return;
    Q_EMIT runStarted();
    // The run reads the project in a thread of its own, which lays nothing out: the body goes through
    // the pipe to the server that lays it out whole, and this one lays out the start of a long report
    // as soon as the run hands it on, and paints its first pages while the run goes on.
    m_runner = std::thread([this, input, leadingChars] { runInOwnThread(input, leadingChars); });
}

void PageServer::endRun()
{
    if (!m_runner.joinable())
        return;
    cancelRun();
    m_runner.join();
}

void PageServer::runInOwnThread(const RunInput& input, int leadingChars)
{
    // Nothing of a run leaves its thread but its output or why there is none: not even an exception,
    // such as running out of memory. What it hands on is taken up in the server's thread.
    try {
        ReportRunner::Options options;
        options.logoPath = input.logoPath;
        options.cancel = &m_runCancel;
        options.key = input.key;
        options.limit = input.limit;
        options.collectChoices = true;
        options.leadingChars = leadingChars;
        options.leading = [this](const ReportOutput& leading) {
            QMetaObject::invokeMethod(
                this,
                [this, leading] {
                    if (!m_runCancelled)
                        layOutLeading(leading);
                },
                Qt::QueuedConnection);
        };
        options.bodyTaker = m_pipe.get();
        ReportError error;
        std::optional<ReportOutput> output
            = ReportRunner::run(input.report, input.projectPath, input.password, options, &error);
        // The output goes on to the layout; this server needs only what the project offers to limit to.
        std::optional<LimitChoices> choices;
        if (output)
            choices = output->choices;
        m_pipe->close(std::move(output));
        QMetaObject::invokeMethod(
            this, [this, choices, error] { runEnded(choices, error); }, Qt::QueuedConnection);
    } catch (const std::exception& e) {
        m_pipe->close(std::nullopt);
        const QString reason = QString::fromLocal8Bit(e.what());
        const QString path = input.report.path;
        QMetaObject::invokeMethod(
            this, [this, path, reason] { failWith(path, reason); }, Qt::QueuedConnection);
    } catch (...) {
        m_pipe->close(std::nullopt);
        const QString path = input.report.path;
        QMetaObject::invokeMethod(
            this, [this, path] { failWith(path, QStringLiteral("an unknown failure")); }, Qt::QueuedConnection);
    }
}

void PageServer::runEnded(const std::optional<LimitChoices>& choices, const ReportError& error)
{
    if (m_runCancelled || error.cancelled)
        return;
    if (!choices) {
        Q_EMIT failed(error);
        return;
    }
    // The whole report is laid out by the server at the other end of the pipe.
    Q_EMIT choicesRead(*choices);
}

void PageServer::layOutLeading(const ReportOutput& output)
{
    try {
        adopt(std::make_unique<ReportDocument>(output, m_setup, [this] { return m_runCancelled.load(); }), output,
              false);
    } catch (const std::exception& e) {
        m_document.reset();
        failWith(output.templateName, QString::fromLocal8Bit(e.what()));
    }
}

void PageServer::layOutFromPipe()
{
    QString templateName;
    try {
        ReportDocument::Reader reader(m_setup, [this] { return m_runCancelled.load(); });
        bool refused = false;
        BodyPipe::Item item;
        while (m_pipe->take(&item)) {
            if (item.kind == BodyPipe::Item::Head) {
                templateName = item.output->templateName;
                reader.begin(*item.output);
            } else if (item.kind == BodyPipe::Item::Piece) {
                // The run hears of a fault at its next piece, and fails with it.
                if (!refused && !reader.add(item.piece, {})) {
                    refused = true;
                    m_pipe->refuse(reader.fault(), reader.faultOffset(), reader.faultNewlines());
                }
            } else {
                // The run has ended: without its output it has failed, and says why; with it, a fault
                // the run did not hear of is told here.
                if (!item.output || m_runCancelled)
                    return;
                if (refused) {
                    ReportError fault = reader.fault();
                    fault.line = item.output->bodyLines.lineAt(reader.faultOffset(), reader.faultNewlines());
                    if (!fault.reason.isEmpty())
                        Q_EMIT failed(fault);
                    return;
                }
                adopt(std::make_unique<ReportDocument>(*item.output, std::move(reader)), *item.output, true);
                return;
            }
        }
    } catch (const std::exception& e) {
        m_pipe->cancel();
        m_document.reset();
        failWith(templateName, QString::fromLocal8Bit(e.what()));
    }
}

void PageServer::adopt(std::unique_ptr<ReportDocument> document, const ReportOutput& output, bool complete)
{
    m_document = std::move(document);
    if (m_runCancelled || !m_document->isLaidOut()) {
        const ReportError why = m_document->layoutFault();
        // What it took goes now, not when the preview closes.
        m_document.reset();
        if (!m_runCancelled && !why.reason.isEmpty())
            Q_EMIT failed(why);
        return;
    }
    const int pages = m_document->pageCount();
    Q_EMIT laidOut(pages, complete, ReportOutline::headings(*m_document), complete ? output.sheet : ReportSheet());
}

void PageServer::failWith(const QString& templatePath, const QString& what)
{
    if (!m_runCancelled)
        Q_EMIT failed(ReportError{ templatePath, 0, QStringLiteral("the report could not be made (%1)").arg(what) });
}

void PageServer::render(int index, qreal scale, qreal ratio, int totalPages, int serial)
{
    if (!m_document || index < 0 || index >= m_document->pageCount())
        return;
    const QSizeF paper = m_setup.paperSize();
    QImage image(QSize(qRound(paper.width() * scale * ratio), qRound(paper.height() * scale * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        painter.scale(scale, scale);
        m_document->paintPage(&painter, index, totalPages);
    }
    Q_EMIT pageRendered(index, serial, image);
}

void PageServer::print(int write, QPrinter* printer, int from, int to)
{
    if (!m_document) {
        Q_EMIT writeFinished(write, false, QStringLiteral("the report is not laid out"));
        return;
    }
    QPainter painter;
    if (!painter.begin(printer)) {
        Q_EMIT writeFinished(write, false, QStringLiteral("the printer did not start"));
        return;
    }
    const int pages = m_document->pageCount();
    const qreal scale = printer->resolution() / 72.0;
    for (int i = from; i <= to; ++i) {
        if (i > from)
            printer->newPage();
        painter.save();
        painter.scale(scale, scale);
        m_document->paintPage(&painter, i, pages);
        painter.restore();
        Q_EMIT writeProgress(write, i - from + 1, to - from + 1);
        if (writeCancelled(write)) {
            printer->abort();
            painter.end();
            Q_EMIT writeFinished(write, false, QStringLiteral("cancelled"));
            return;
        }
    }
    const bool ok = painter.end();
    Q_EMIT writeFinished(write, ok, ok ? QString() : QStringLiteral("the printer did not finish"));
}

} // namespace korvane::reports
