#pragma once

#include "ReportDocument.h"
#include "ReportOutline.h"
#include "ReportOutput.h"
#include "ReportTemplate.h"

#include <QMainWindow>
#include <functional>

class QAction;
class QLabel;
class QPagedPaintDevice;
class QPrinter;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTreeWidget;

namespace korvane::widgets
{
class FileDialogs;
class MessageBoxes;
} // namespace korvane::widgets

namespace korvane::reports
{

class PageServer;
class ReportPageView;

// The window a report runs into: its pages, an outline of its headings, and the commands to print
// it and save it as a PDF or, for a tabular report, as a spreadsheet. It opens while the report is
// still being made and shows the progress with a "Cancel" that stops the run; closing it does too.
// A top-level window of its owner, not modal; it goes when it is closed.
//
// It prints or writes its PDF file one at a time: while one is being written the commands that
// write are off, and closing the window cancels the writing and closes it once that has stopped.
class ReportPreview : public QMainWindow
{
    Q_OBJECT
public:
    struct Options {
        bool outline = true; // the outline pane shows
        bool wholePage = true; // fitted to the whole page; false: to the page's width
        QString folder; // where the save dialogs open
        QString project; // the project the report was made from: no file is saved over it
    };

    ReportPreview(const QString& title, const PageSetup& setup, const Options& options, widgets::MessageBoxes& messages,
                  widgets::FileDialogs& dialogs, QWidget* owner);
    ~ReportPreview() override;

    static QString pdfFilter() { return QStringLiteral("PDF file (*.pdf)"); }
    static QString sheetFilter() { return QStringLiteral("Excel workbook (*.xlsx);;CSV file (*.csv)"); }
    static QString saveFailedMessage(const QString& error);

    // The pages the server holds; complete false: the first pages, while the rest is laid out.
    void showPages(PageServer* server, int pages, bool complete, const QList<ReportOutline::Heading>& headings);
    void setSheet(const ReportSheet& sheet);
    const ReportSheet& sheet() const { return m_sheet; }
    // The assets and owners the report may be limited to; none: the limit command does not show.
    void setLimitChoices(const LimitChoices& choices);
    const LimitChoices& limitChoices() const { return m_choices; }
    // Tells the user why a report this window asked for could not be made.
    void showFailure(const ReportError& error);
    // The run is over: the progress goes, and what needs the whole report becomes available.
    void finishWork();

    bool isWorking() const { return m_working; }
    // A print or a PDF file is being written.
    bool isWriting() const { return m_writing; }
    bool isComplete() const { return m_complete; }
    int pageCount() const;
    int currentPage() const;
    ReportPageView* pageView() const { return m_view; }
    QAction* command(const QString& objectName) const;

    // The commands of the toolbar.
    void print();
    bool saveAsPdf();
    bool saveAsSheet();
    // Asks which one asset or owner to limit the report to and, once one is chosen, asks for the
    // report again, limited to it (limitRequested); false when nothing was chosen.
    bool limitReport();
    // Paints the pages the printer's range asks for (all when it asks for none); false when cancelled,
    // when the printer would not start, or while another print or PDF file is being written.
    bool printTo(QPrinter* printer);
    // Writes the PDF file; false, with error set unless cancelled, when it is not written (also while
    // another print or PDF file is being written).
    bool writePdf(const QString& path, QString* error);

Q_SIGNALS:
    // "Cancel", or the window closed, while the report was still being made.
    void cancelRequested();
    void documentShown(int pages, bool complete);
    // The report is wanted again, limited to one asset or owner.
    void limitRequested(const korvane::reports::ReportLimit& limit);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QAction* addCommand(const char* name, const QString& text, const QIcon& icon,
                        const QList<QKeySequence>& shortcuts = {});
    void buildToolbar();
    void buildProgress();
    void showOutline(bool shown);
    void fillOutline(const QList<ReportOutline::Heading>& headings);
    void showPageNumber(int index);
    void showZoom(qreal zoom);
    void updateCommands();
    void saveFailed(const QString& error);
    // True, with the refusal shown, when a file must not be saved at path (the project, a project
    // open in Korvane, a lock file).
    bool refusedTarget(const QString& path);
    // Has the server write (start asks it to and returns the write's id), showing the progress in a
    // dialog that can cancel it, and returns once that writing has finished.
    bool write(const QString& label, const std::function<int()>& start, QString* error, bool* cancelled);

    widgets::MessageBoxes& m_messages;
    widgets::FileDialogs& m_dialogs;
    QString m_folder;
    QString m_project;
    PageServer* m_server = nullptr;
    ReportSheet m_sheet;
    LimitChoices m_choices;
    bool m_working = true;
    bool m_complete = false;
    bool m_writing = false;
    int m_write = 0; // the id of the write under way
    bool m_closeAfterWrite = false;

    QSplitter* m_splitter;
    QTreeWidget* m_outline;
    ReportPageView* m_view;
    QSpinBox* m_pageBox = nullptr;
    QLabel* m_zoom = nullptr;
    QLabel* m_progressText = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace korvane::reports
