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

PageServer::~PageServer() = default;

void PageServer::cancelRun()
{
    m_runCancelled = true;
    m_runCancel.cancel();
}

void PageServer::retire()
{
    cancelRun();
    m_writeCancelled = true;
    QThread* thread = this->thread();
    deleteLater();
    thread->quit();
}

void PageServer::requestRun(const RunInput& input, int leadingChars)
{
    QMetaObject::invokeMethod(
        this, [this, input, leadingChars] { run(input, leadingChars); }, Qt::QueuedConnection);
}

void PageServer::requestLayOut(const ReportOutput& output)
{
    QMetaObject::invokeMethod(
        this, [this, output] { layOut(output, true); }, Qt::QueuedConnection);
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
    Q_EMIT runStarted();
    // Nothing of a run leaves this thread but its pages or why there are none: not even an exception,
    // such as running out of memory.
    try {
        ReportRunner::Options options;
        options.logoPath = input.logoPath;
        options.cancel = &m_runCancel;
        options.key = input.key;
        options.limit = input.limit;
        options.collectChoices = true;
        ReportError error;
        std::optional<ReportOutput> output
            = ReportRunner::run(input.report, input.projectPath, input.password, options, &error);
        if (m_runCancelled || error.cancelled)
            return;
        if (!output) {
            Q_EMIT failed(error);
            return;
        }
        Q_EMIT choicesRead(output->choices);
        const QString leading = ReportDocument::leadingPart(output->html, leadingChars);
        if (leading.size() == output->html.size()) {
            layOut(*output, true);
            return;
        }
        Q_EMIT wholeReportRead(*output);
        // The whole report has gone with the signal; what is left becomes its leading part.
        output->html = leading;
        output->sheet = {};
        layOut(*output, false);
    } catch (const std::exception& e) {
        failWith(input.report.path, e);
    }
}

void PageServer::layOut(const ReportOutput& output, bool complete)
{
    try {
        m_document.reset();
        m_document = std::make_unique<ReportDocument>(output, m_setup, [this] { return m_runCancelled.load(); });
        if (m_runCancelled || !m_document->isLaidOut()) {
            const QString why = m_document->layoutError();
            // What it took goes now, not when the preview closes.
            m_document.reset();
            if (!m_runCancelled && !why.isEmpty())
                Q_EMIT failed(ReportError{ output.templateName, 0, why });
            return;
        }
        const int pages = m_document->pageCount();
        Q_EMIT laidOut(pages, complete, ReportOutline::headings(*m_document), complete ? output.sheet : ReportSheet());
    } catch (const std::exception& e) {
        m_document.reset();
        failWith(output.templateName, e);
    }
}

void PageServer::failWith(const QString& templatePath, const std::exception& e)
{
    if (!m_runCancelled)
        Q_EMIT failed(
            ReportError{ templatePath, 0,
                         QStringLiteral("the report could not be made (%1)").arg(QString::fromLocal8Bit(e.what())) });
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
