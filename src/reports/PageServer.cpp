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

void PageServer::retire()
{
    m_runCancelled = true;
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
    ReportRunner::Options options;
    options.logoPath = input.logoPath;
    options.cancelled = [this] { return m_runCancelled.load(); };
    ReportError error;
    std::optional<ReportOutput> output
        = ReportRunner::run(input.report, input.projectPath, input.password, options, &error);
    if (m_runCancelled || error.cancelled)
        return;
    if (!output) {
        Q_EMIT failed(error);
        return;
    }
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
}

void PageServer::layOut(const ReportOutput& output, bool complete)
{
    m_document = std::make_unique<ReportDocument>(output, m_setup);
    const int pages = m_document->pageCount();
    if (m_runCancelled)
        return;
    Q_EMIT laidOut(pages, complete, ReportOutline::headings(*m_document), complete ? output.sheet : ReportSheet());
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
