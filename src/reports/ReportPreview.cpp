/*
 * A top-level window that shows one report run: an outline tree beside a ReportPageView, a toolbar
 * of named actions, and a status bar holding the run's progress and a Cancel button. Its pages,
 * sheet and limit choices arrive through showPages, setSheet and setLimitChoices, and finishWork
 * hides the progress. Until then, closing the window emits cancelRequested. Printing and PDF
 * saving go through write, which waits in a nested event loop for the page server's writeFinished,
 * allows one write at a time, and puts off closing the window until that write ends. A limit
 * chosen in LimitDialog leaves the window as limitRequested.
 */
#include "ReportPreview.h"

#include "FileDialogs.h"
#include "LimitDialog.h"
#include "MessageBoxes.h"
#include "OutputGuard.h"
#include "PageServer.h"
#include "PreviewImages.h"
#include "ReportPageView.h"
#include "SheetWriter.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace korvane::reports
{

ReportPreview::ReportPreview(const QString& title, const PageSetup& setup, const Options& options,
                             widgets::MessageBoxes& messages, widgets::FileDialogs& dialogs, QWidget* owner)
    : QMainWindow(owner, Qt::Window),
      m_messages(messages),
      m_dialogs(dialogs),
      m_folder(options.folder),
      m_project(options.project),
      m_splitter(new QSplitter(Qt::Horizontal, this)),
      m_outline(new QTreeWidget(m_splitter)),
      m_view(new ReportPageView(setup, m_splitter))
{
    setObjectName(QStringLiteral("reportPreview"));
    setWindowTitle(title);
    // Closing the window destroys it, which is why closeEvent holds a close back while a write
    // that uses this window is running.
    setAttribute(Qt::WA_DeleteOnClose);

    m_outline->setObjectName(QStringLiteral("outline"));
    // Column 0 holds the heading and column 1 its page number. The text column takes the spare
    // width while the numbers keep the width they need.
    m_outline->setColumnCount(2);
    m_outline->setHeaderHidden(true);
    m_outline->header()->setStretchLastSection(false);
    m_outline->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_outline->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_outline->setMinimumWidth(160);
    m_outline->setVisible(options.outline);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    // The outline cannot be dragged down to nothing, so it is hidden only through the Outline
    // command.
    m_splitter->setChildrenCollapsible(false);
    // Extra width goes to the page view. The 240 and 900 give only a first split, which
    // showOutline works out again from the splitter's real width.
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({ 240, 900 });
    setCentralWidget(m_splitter);
    // Set before buildToolbar, which reads the view's fit to check the matching fit command.
    m_view->setFit(options.wholePage ? ReportPageView::Fit::WholePage : ReportPageView::Fit::Width);

    buildToolbar();
    // Only possible after buildToolbar has made the action. Checking it also runs showOutline
    // through its toggled signal.
    command(QStringLiteral("showOutline"))->setChecked(options.outline);
    buildProgress();
    showZoom(m_view->zoom());
    // -1 with no pages yet makes the page box show "page –" and disables the page commands.
    showPageNumber(-1);
    updateCommands();

    connect(m_view, &ReportPageView::currentPageChanged, this, &ReportPreview::showPageNumber);
    connect(m_view, &ReportPageView::zoomChanged, this, &ReportPreview::showZoom);
    // fillOutline stores each heading's 0-based page under Qt::UserRole, and both a click and an
    // activation jump to that page.
    connect(m_outline, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { m_view->goToPage(item->data(0, Qt::UserRole).toInt()); });
    connect(m_outline, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { m_view->goToPage(item->data(0, Qt::UserRole).toInt()); });

    // The size it has when it is not maximised.
    const QScreen* screen = owner ? owner->screen() : this->screen();
    const QSize available = screen ? screen->availableSize() : QSize(1280, 800);
    // With 1920 by 1040 available, this gives min(1100, 1728) = 1100 wide and 936 high. When the
    // screen is unknown, 1280 by 800 is assumed.
    resize(std::min(1100, available.width() * 9 / 10), available.height() * 9 / 10);
    m_view->setFocus();
}

ReportPreview::~ReportPreview() = default;

QString ReportPreview::saveFailedMessage(const QString& error)
{
    return QStringLiteral("The file could not be saved: ") + error;
}

QAction* ReportPreview::addCommand(const char* name, const QString& text, const QIcon& icon,
                                   const QList<QKeySequence>& shortcuts)
{
    auto* action = new QAction(icon, text, this);
    action->setObjectName(QLatin1String(name));
    action->setShortcuts(shortcuts);
    // Each command is added to the window itself, so its shortcut works wherever the focus is in
    // this window. closePreview never goes on the toolbar and works only through this.
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
    return action;
}

void ReportPreview::buildToolbar()
{
    QToolBar* bar = addToolBar(QStringLiteral("Report"));
    bar->setObjectName(QStringLiteral("previewToolbar"));
    bar->setMovable(false);
    bar->setIconSize(QSize(20, 20));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    QAction* print = addCommand("print", QStringLiteral("Print…"), PreviewImages::print(), { QKeySequence::Print });
    connect(print, &QAction::triggered, this, &ReportPreview::print);
    QAction* pdf = addCommand("savePdf", QStringLiteral("Save as PDF…"), PreviewImages::pdf(),
                              { QKeySequence(Qt::CTRL | Qt::Key_S) });
    connect(pdf, &QAction::triggered, this, &ReportPreview::saveAsPdf);
    QAction* sheet = addCommand("saveSheet", QStringLiteral("Save as spreadsheet…"), PreviewImages::sheet());
    connect(sheet, &QAction::triggered, this, &ReportPreview::saveAsSheet);
    QAction* limit = addCommand("limitReport", QStringLiteral("Limit to…"), QIcon());
    connect(limit, &QAction::triggered, this, &ReportPreview::limitReport);
    bar->addAction(print);
    bar->addAction(pdf);
    bar->addAction(sheet);
    bar->addAction(limit);
    // Kept hidden until updateCommands finds a sheet or some limit choices.
    sheet->setVisible(false);
    limit->setVisible(false);
    bar->addSeparator();

    // The rest show their pictures only; their names are their tooltips.
    const auto iconOnly = [bar](QAction* action) {
        bar->addAction(action);
        if (QWidget* button = bar->widgetForAction(action))
            static_cast<QToolButton*>(button)->setToolButtonStyle(Qt::ToolButtonIconOnly);
    };
    QAction* outline = addCommand("showOutline", QStringLiteral("Outline"), PreviewImages::outline());
    outline->setCheckable(true);
    connect(outline, &QAction::toggled, this, &ReportPreview::showOutline);
    iconOnly(outline);
    bar->addSeparator();

    QAction* zoomOut
        = addCommand("zoomOut", QStringLiteral("Zoom out"), PreviewImages::zoomOut(), { QKeySequence::ZoomOut });
    connect(zoomOut, &QAction::triggered, m_view, &ReportPageView::zoomOut);
    QAction* zoomIn = addCommand("zoomIn", QStringLiteral("Zoom in"), PreviewImages::zoomIn(),
                                 { QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal) });
    connect(zoomIn, &QAction::triggered, m_view, &ReportPageView::zoomIn);
    QAction* width = addCommand("fitWidth", QStringLiteral("Fit the page width"), PreviewImages::fitWidth());
    QAction* whole = addCommand("fitWholePage", QStringLiteral("Fit the whole page"), PreviewImages::wholePage());
    auto* fits = new QActionGroup(this);
    // ExclusiveOptional lets both fit commands be unchecked while the view is at a zoom of its own
    // choosing (Fit::Zoom).
    fits->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (QAction* fit : { width, whole }) {
        fit->setCheckable(true);
        fits->addAction(fit);
    }
    width->setChecked(m_view->fit() == ReportPageView::Fit::Width);
    whole->setChecked(m_view->fit() == ReportPageView::Fit::WholePage);
    // Clicking the checked member of an ExclusiveOptional group unchecks it. Checking it again
    // keeps the chosen fit shown as checked.
    connect(width, &QAction::triggered, this, [this, width] {
        width->setChecked(true);
        m_view->setFit(ReportPageView::Fit::Width);
    });
    connect(whole, &QAction::triggered, this, [this, whole] {
        whole->setChecked(true);
        m_view->setFit(ReportPageView::Fit::WholePage);
    });
    // After a fit zoom both checks follow the view's fit; after setZoom the fit is Fit::Zoom and
    // both are cleared.
    connect(m_view, &ReportPageView::zoomChanged, this, [this, width, whole] {
        width->setChecked(m_view->fit() == ReportPageView::Fit::Width);
        whole->setChecked(m_view->fit() == ReportPageView::Fit::WholePage);
    });
    for (QAction* a : { zoomOut, zoomIn, width, whole })
        iconOnly(a);
    m_zoom = new QLabel(bar);
    m_zoom->setObjectName(QStringLiteral("zoomLevel"));
    // Room is kept for four digits, so the label keeps its width across the whole zoom range (up
    // to 800 %).
    m_zoom->setMinimumWidth(m_zoom->fontMetrics().horizontalAdvance(QStringLiteral("0000 %")));
    m_zoom->setAlignment(Qt::AlignCenter);
    bar->addWidget(m_zoom);
    bar->addSeparator();

    QAction* first = addCommand("firstPage", QStringLiteral("First page"), PreviewImages::firstPage(),
                                { QKeySequence(Qt::CTRL | Qt::Key_Home) });
    connect(first, &QAction::triggered, this, [this] { m_view->goToPage(0); });
    QAction* previous = addCommand("previousPage", QStringLiteral("Previous page"), PreviewImages::previousPage());
    connect(previous, &QAction::triggered, this, [this] { m_view->goToPage(m_view->currentPage() - 1); });
    QAction* next = addCommand("nextPage", QStringLiteral("Next page"), PreviewImages::nextPage());
    connect(next, &QAction::triggered, this, [this] { m_view->goToPage(m_view->currentPage() + 1); });
    QAction* last = addCommand("lastPage", QStringLiteral("Last page"), PreviewImages::lastPage(),
                               { QKeySequence(Qt::CTRL | Qt::Key_End) });
    connect(last, &QAction::triggered, this, [this] { m_view->goToPage(m_view->pageCount() - 1); });
    iconOnly(first);
    iconOnly(previous);
    m_pageBox = new QSpinBox(bar);
    m_pageBox->setObjectName(QStringLiteral("pageBox"));
    m_pageBox->setPrefix(QStringLiteral("page "));
    // The box moves the view only on Enter or when it loses focus, not on each digit typed.
    m_pageBox->setKeyboardTracking(false);
    m_pageBox->setAlignment(Qt::AlignRight);
    m_pageBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // The box counts from 1 and the view from 0, so a box value of 3 goes to page index 2.
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int page) {
        if (page - 1 != m_view->currentPage())
            m_view->goToPage(page - 1);
    });
    bar->addWidget(m_pageBox);
    iconOnly(next);
    iconOnly(last);

    QAction* close = addCommand("closePreview", QStringLiteral("Close"), QIcon(),
                                { QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W) });
    // Escape and Ctrl+W close through closeEvent, just as the title bar's close does.
    connect(close, &QAction::triggered, this, &QWidget::close);
}

void ReportPreview::buildProgress()
{
    m_progressText = new QLabel(QStringLiteral("Reading the project…"), this);
    m_progressText->setObjectName(QStringLiteral("progressText"));
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    // A range of 0 to 0 makes the bar a busy indicator.
    m_progressBar->setRange(0, 0); // how long a run takes is not known beforehand
    m_progressBar->setMaximumWidth(240);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("Cancel"));
    m_cancel->setAutoDefault(false);
    // Cancel only closes the window. closeEvent turns that into cancelRequested while the run is
    // still working.
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
    statusBar()->addWidget(m_progressText, 1);
    statusBar()->addPermanentWidget(m_progressBar);
    statusBar()->addPermanentWidget(m_cancel);
    statusBar()->setSizeGripEnabled(false);
}

void ReportPreview::showPages(PageServer* server, int pages, bool complete,
                              const QList<ReportOutline::Heading>& headings)
{
    // The server is kept for later prints and PDF files. m_complete decides whether writing and
    // limiting are allowed.
    m_server = server;
    m_complete = complete;
    m_view->setPages(server, pages, complete);
    if (!complete)
        m_progressText->setText(QStringLiteral("Laying out the remaining pages…"));
    fillOutline(headings);
    showPageNumber(m_view->currentPage());
    updateCommands();
    Q_EMIT documentShown(pages, complete);
}

void ReportPreview::setSheet(const ReportSheet& sheet)
{
    m_sheet = sheet;
    updateCommands();
}

void ReportPreview::setLimitChoices(const LimitChoices& choices)
{
    m_choices = choices;
    updateCommands();
}

void ReportPreview::showFailure(const ReportError& error)
{
    m_messages.show(this, QMessageBox::Critical, QStringLiteral("The report could not be made: ") + error.message(),
                    QMessageBox::Ok);
}

bool ReportPreview::limitReport()
{
    // True only when a limit was chosen and emitted. It returns false when there is nothing to
    // limit to, the layout is unfinished, a write is running, the dialog is cancelled or no limit
    // is set.
    if (m_choices.isEmpty() || !m_complete || m_writing)
        return false;
    LimitDialog dialog(m_choices, this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const ReportLimit limit = dialog.limit();
    if (!limit.isSet())
        return false;
    Q_EMIT limitRequested(limit);
    return true;
}

void ReportPreview::finishWork()
{
    m_working = false;
    // The whole status bar goes, Cancel with it, so closing from now on emits nothing.
    statusBar()->hide();
    updateCommands();
}

int ReportPreview::pageCount() const
{
    return m_view->pageCount();
}

int ReportPreview::currentPage() const
{
    return m_view->currentPage();
}

QAction* ReportPreview::command(const QString& objectName) const
{
    // Looks up a command by the object name addCommand gave it.
    return findChild<QAction*>(objectName);
}

void ReportPreview::updateCommands()
{
    // Writing needs a server, finished pages and no write already running. The spreadsheet also
    // needs a sheet, and limiting needs choices but no server.
    const bool writable = m_server && m_complete && !m_writing;
    command(QStringLiteral("print"))->setEnabled(writable);
    command(QStringLiteral("savePdf"))->setEnabled(writable);
    QAction* sheet = command(QStringLiteral("saveSheet"));
    sheet->setVisible(!m_sheet.isEmpty());
    sheet->setEnabled(writable && !m_sheet.isEmpty());
    QAction* limit = command(QStringLiteral("limitReport"));
    limit->setVisible(!m_choices.isEmpty());
    limit->setEnabled(m_complete && !m_writing && !m_choices.isEmpty());
}

void ReportPreview::fillOutline(const QList<ReportOutline::Heading>& headings)
{
    m_outline->clear();
    // Each heading goes under the nearest heading before it of a higher rank.
    QList<QPair<int, QTreeWidgetItem*>> open;
    for (const ReportOutline::Heading& heading : headings) {
        while (!open.isEmpty() && open.last().first >= heading.level)
            open.removeLast();
        // Shown counting from 1, stored counting from 0.
        const QStringList texts = { heading.text, QString::number(heading.page + 1) };
        auto* item
            = open.isEmpty() ? new QTreeWidgetItem(m_outline, texts) : new QTreeWidgetItem(open.last().second, texts);
        item->setData(0, Qt::UserRole, heading.page);
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        open.append({ heading.level, item });
    }
    m_outline->expandAll();
}

void ReportPreview::showOutline(bool shown)
{
    m_outline->setVisible(shown);
    if (shown) {
        const int total = m_splitter->width();
        // On a splitter 1000 wide the outline gets min(280, 250) = 250 and the pages get 750.
        const int width = std::min(280, total / 4);
        m_splitter->setSizes({ width, total - width });
    }
}

void ReportPreview::showPageNumber(int index)
{
    // With its signals blocked, setting the box does not send the view to a page of its own.
    const QSignalBlocker quiet(m_pageBox);
    const int pages = pageCount();
    m_pageBox->setEnabled(pages > 0);
    // With no pages, the range is 0 to 0 and index -1 sets the value 0, which shows the special
    // text "page –".
    m_pageBox->setRange(pages == 0 ? 0 : 1, pages);
    // Before the first pages are there the box tells so rather than showing a page 0.
    m_pageBox->setSpecialValueText(pages == 0 ? QStringLiteral("page –") : QString());
    // The total is shown only once layout is complete: "page 3 of 12" against "page 3 of …".
    m_pageBox->setSuffix(m_complete ? QStringLiteral(" of %1").arg(pages) : QStringLiteral(" of …"));
    m_pageBox->setValue(index + 1);
    for (const char* name : { "firstPage", "previousPage", "nextPage", "lastPage" })
        command(QLatin1String(name))->setEnabled(pages > 0);
}

void ReportPreview::showZoom(qreal zoom)
{
    // Shown as a rounded percentage: 1.25 becomes "125 %".
    m_zoom->setText(QStringLiteral("%1 %").arg(qRound(zoom * 100)));
}

void ReportPreview::closeEvent(QCloseEvent* event)
{
    // The write in hand refers to this window: it stops first, and the window closes after it.
    if (m_writing) {
        // write sees this flag when its loop ends and calls close again. m_writing is false by
        // then, so that second close goes on to the running-run check.
        m_closeAfterWrite = true;
        m_server->cancelWrite(m_write);
        event->ignore();
        return;
    }
    if (m_working) {
        // Cleared before emitting, so a second close does not send a second cancellation.
        m_working = false;
        Q_EMIT cancelRequested();
    }
    event->accept();
}

bool ReportPreview::write(const QString& label, const std::function<int()>& start, QString* error, bool* cancelled)
{
    *cancelled = false;
    if (m_writing || !m_server) {
        *error = QStringLiteral("a print or a PDF file of this report is being written");
        return false;
    }
    m_writing = true;
    m_closeAfterWrite = false;
    updateCommands();
    PageServer* server = m_server;
    bool written = false;
    {
        // The maximum is at least 1, so an empty report gives no busy bar. The dialog shows only
        // for writes longer than 400 ms, and with auto close and reset off, wasCanceled can still
        // be read after the loop.
        QProgressDialog progress(label, QStringLiteral("Cancel"), 0, std::max(1, pageCount()), this);
        progress.setObjectName(QStringLiteral("progress"));
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(400);
        progress.setAutoClose(false);
        progress.setAutoReset(false);
        // Cancelling only asks the server to stop. The loop goes on until the server reports
        // writeFinished for this write.
        connect(&progress, &QProgressDialog::canceled, this, [this, server] { server->cancelWrite(m_write); });
        // Each write has its own id from start, and progress or endings of other writes are
        // ignored.
        connect(server, &PageServer::writeProgress, &progress, [this, &progress](int write, int done, int total) {
            if (write != m_write)
                return;
            progress.setMaximum(std::max(1, total));
            progress.setValue(done);
        });
        // The window stays live while waiting, and closeEvent can run inside this loop.
        QEventLoop loop;
        connect(server, &PageServer::writeFinished, &loop, [&](int write, bool ok, const QString& why) {
            if (write != m_write)
                return;
            written = ok;
            *error = why;
            loop.quit();
        });
        // start hands the job to the server and returns its id, which the handlers above compare
        // with m_write.
        m_write = start();
        loop.exec();
        *cancelled = progress.wasCanceled() || m_closeAfterWrite;
    }
    // The dialog and its connections are gone by now. Clearing m_write makes late signals from
    // this write fail the id checks.
    m_writing = false;
    m_write = 0;
    updateCommands();
    if (m_closeAfterWrite)
        close();
    return written;
}

void ReportPreview::print()
{
    if (!m_server || !m_complete || m_writing)
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(windowTitle());
    const PageSetup& setup = m_view->pageSetup();
    printer.setPageLayout(QPageLayout(setup.size, setup.orientation, QMarginsF()));
    printer.setFullPage(true);
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("printDialog"));
    dialog.setMinMax(1, pageCount());
    if (dialog.exec() != QDialog::Accepted)
        return;
    printTo(&printer);
}

bool ReportPreview::printTo(QPrinter* printer)
{
    if (!m_server || !m_complete)
        return false;
    const int pages = pageCount();
    // QPrinter counts from 1 and uses 0 for no range. A range of 2 to 5 of 12 pages gives 1 to 4,
    // and a range up to 20 stops at index 11.
    const int from = printer->fromPage() > 0 ? printer->fromPage() - 1 : 0;
    const int to = printer->toPage() > 0 ? std::min(printer->toPage(), pages) - 1 : pages - 1;
    QString error;
    bool cancelled = false;
    const bool printed = write(
        QStringLiteral("Printing…"), [&] { return m_server->requestPrint(printer, from, to); }, &error, &cancelled);
    // A cancelled print shows no message.
    if (!printed && !cancelled)
        m_messages.show(this, QMessageBox::Critical, QStringLiteral("The report could not be printed: ") + error,
                        QMessageBox::Ok);
    return printed;
}

bool ReportPreview::writePdf(const QString& path, QString* error)
{
    bool cancelled = false;
    const bool written = write(
        QStringLiteral("Writing the PDF file…"), [&] { return m_server->requestPdf(path); }, error, &cancelled);
    // Clearing the reason tells saveAsPdf to show nothing for a cancelled write.
    if (cancelled)
        error->clear();
    return written;
}

bool ReportPreview::saveAsPdf()
{
    if (!m_server || !m_complete || m_writing)
        return false;
    QString path = m_dialogs.saveFileName(this, QStringLiteral("Save as PDF"), m_folder, pdfFilter());
    if (path.isEmpty())
        return false;
    // Only a path without any suffix gets ".pdf": "report" becomes "report.pdf", while
    // "report.txt" stays as it is.
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1String(".pdf");
    if (refusedTarget(path))
        return false;
    QString error;
    // The file holds what the project does: it is no more widely readable than the project file.
    const store::OutputMask mask(m_project);
    const bool saved = writePdf(path, &error);
    if (!saved && !error.isEmpty())
        saveFailed(error);
    return saved;
}

bool ReportPreview::saveAsSheet()
{
    if (m_sheet.isEmpty() || !m_complete || m_writing)
        return false;
    QString path = m_dialogs.saveFileName(this, QStringLiteral("Save as spreadsheet"), m_folder, sheetFilter());
    if (path.isEmpty())
        return false;
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The suffix is compared in lower case, so "Data.CSV" writes CSV. Any suffix but csv or xlsx
    // gets ".xlsx" added, so "data.txt" becomes "data.txt.xlsx".
    const bool csv = suffix == QLatin1String("csv");
    if (!csv && suffix != QLatin1String("xlsx"))
        path += QLatin1String(".xlsx");
    if (refusedTarget(path))
        return false;
    QString error;
    QStringList cutCells;
    // The mask lasts for this scope, so it covers the write of either format.
    const store::OutputMask mask(m_project);
    const bool saved
        = csv ? SheetWriter::writeCsv(m_sheet, path, &error) : SheetWriter::writeXlsx(m_sheet, path, &error, &cutCells);
    if (!saved)
        saveFailed(error);
    else if (!cutCells.isEmpty())
        m_messages.show(this, QMessageBox::Warning, SheetWriter::cutCellsWarning(cutCells), QMessageBox::Ok);
    return saved;
}

bool ReportPreview::refusedTarget(const QString& path)
{
    // An empty refusal allows the write. Anything else is shown as a failed save and stops it.
    const QString refusal = store::refusalToOverwrite(path, m_project, QStringLiteral("report"));
    if (refusal.isEmpty())
        return false;
    saveFailed(refusal);
    return true;
}

void ReportPreview::saveFailed(const QString& error)
{
    m_messages.show(this, QMessageBox::Critical, saveFailedMessage(error), QMessageBox::Ok);
}

} // namespace korvane::reports
