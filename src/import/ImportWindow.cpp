/*
 * Runs the import of a risk register in one window. chooseFile or loadFile reads a sheet into
 * m_table and matches its headers to register fields in m_fields; showColumns, showPreview and
 * recheck then fill the column table, the preview and the problem list. A change to any column's
 * drop-down rewrites m_fields and calls recheck, which rebuilds m_plan through
 * RegisterImport::check and enables Import only for a ready plan not yet imported. runImport
 * applies that plan to the session's database, locks Import until another file is loaded and emits
 * registerChanged. A change of project rejects the dialog.
 */
#include "ImportWindow.h"

#include "FileDialogs.h"
#include "MessageBoxes.h"
#include "ProjectSession.h"
#include "RegisterColumns.h"
#include "SheetReader.h"
#include "WindowPlacement.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace korvane::import
{

namespace
{

QLabel* captionFor(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

// Singular only for exactly one: counted(1, "row", "rows") gives "1 row", counted(0, ...) gives "0
// rows" and counted(3, ...) gives "3 rows".
QString counted(qsizetype n, const QString& one, const QString& many)
{
    return n == 1 ? QStringLiteral("1 ") + one : QStringLiteral("%1 %2").arg(n).arg(many);
}

} // namespace

ImportWindow::ImportWindow(store::ProjectSession& session, widgets::MessageBoxes& messages,
                           widgets::FileDialogs& dialogs, QWidget* owner)
    : QDialog(owner),
      m_session(session),
      m_messages(messages),
      m_dialogs(dialogs),
      m_file(new QLineEdit(this)),
      m_choose(new QPushButton(QStringLiteral("C&hoose file..."), this)),
      m_columns(new QTableWidget(0, 3, this)),
      m_preview(new QTableView(this)),
      m_previewModel(new QStandardItemModel(this)),
      m_problems(new QListView(this)),
      m_problemModel(new QStringListModel(this)),
      m_summary(new QLabel(this)),
      m_import(new QPushButton(QStringLiteral("&Import"), this)),
      m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    setObjectName(QStringLiteral("importRegister"));
    setWindowTitle(caption());
    m_file->setObjectName(QStringLiteral("importFile"));
    m_file->setReadOnly(true);
    m_file->setPlaceholderText(QStringLiteral("An .xlsx workbook (its first sheet) or a CSV file"));
    m_choose->setObjectName(QStringLiteral("importChoose"));
    m_columns->setObjectName(QStringLiteral("importColumns"));
    m_columns->setHorizontalHeaderLabels(
        { QStringLiteral("Column"), QStringLiteral("Header in the file"), QStringLiteral("Register field") });
    m_columns->verticalHeader()->hide();
    m_columns->horizontalHeader()->setStretchLastSection(true);
    m_columns->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_columns->setSelectionMode(QAbstractItemView::NoSelection);
    m_preview->setObjectName(QStringLiteral("importPreview"));
    m_preview->setModel(m_previewModel);
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_preview->setWordWrap(false);
    m_problems->setObjectName(QStringLiteral("importProblems"));
    m_problems->setModel(m_problemModel);
    m_problems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_problems->setUniformItemSizes(true);
    m_summary->setObjectName(QStringLiteral("importSummary"));
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setWordWrap(true);
    m_import->setObjectName(QStringLiteral("importRun"));
    // Stays disabled until recheck enables it for a ready plan.
    m_import->setEnabled(false);
    m_cancel->setObjectName(QStringLiteral("importCancel"));

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(captionFor(QStringLiteral("&File:"), m_file, this));
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(m_choose);

    // Each part with its caption, the parts in a splitter so that any of them can be given room.
    const auto part = [this](const QString& caption, QWidget* view) {
        auto* box = new QWidget(this);
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(captionFor(caption, view, box));
        layout->addWidget(view, 1);
        return box;
    };
    auto* parts = new QSplitter(Qt::Vertical, this);
    parts->setChildrenCollapsible(false);
    parts->addWidget(part(QStringLiteral("Co&lumns and the register fields they hold:"), m_columns));
    parts->addWidget(part(QStringLiteral("&Preview of the first rows:"), m_preview));
    parts->addWidget(part(QStringLiteral("P&roblems and warnings:"), m_problems));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_summary, 1);
    buttons->addWidget(m_import);
    buttons->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fileRow);
    layout->addWidget(parts, 1);
    layout->addLayout(buttons);

    connect(m_choose, &QPushButton::clicked, this, &ImportWindow::chooseFile);
    connect(m_import, &QPushButton::clicked, this, &ImportWindow::runImport);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // What was checked belongs to the project open now: another project closes the window.
    connect(&m_session, &store::ProjectSession::projectChanged, this, &QDialog::reject);

    // Choose file is the default button until recheck hands that role to Import.
    m_choose->setDefault(true);
    m_summary->setText(QStringLiteral("Choose the file to import."));
    resize(980, 700);
    widgets::WindowPlacement::centreOnOwner(this);
}

ImportWindow::~ImportWindow() = default;

void ImportWindow::chooseFile()
{
    // The dialog opens in the folder of the file last loaded, or in the home folder before any
    // file has been loaded.
    const QString folder = m_file->text().isEmpty() ? QDir::homePath() : QFileInfo(m_file->text()).absolutePath();
    const QString path = m_dialogs.openFileName(this, caption(), folder,
                                                QStringLiteral("Risk registers (*.xlsx *.csv);;All files (*)"));
    if (!path.isEmpty())
        loadFile(path);
}

bool ImportWindow::loadFile(const QString& path)
{
    QString error;
    // On a read failure only the message is shown: the previous table, mappings, plan and imported
    // flag stay as they were.
    std::optional<SheetTable> table = SheetReader::read(path, &error);
    if (!table) {
        m_messages.show(
            this, QMessageBox::Critical,
            widgets::failureMessage(QStringLiteral("%1 cannot be imported").arg(QDir::toNativeSeparators(path)), error),
            QMessageBox::Ok);
        return false;
    }
    m_file->setText(QDir::toNativeSeparators(path));
    m_table = std::move(table);
    // A new file can be imported even after the previous one was: this resets the flag, and the
    // next line resets the Close caption that runImport set.
    m_imported = false;
    m_cancel->setText(QStringLiteral("Cancel"));
    // match gives one field per header. Columns beyond the header row are padded with None (left
    // out), so a file with 3 headers and 5 columns gets [f0, f1, f2, None, None], and m_fields
    // then has an entry for every column.
    m_fields = RegisterColumns::match(m_table->headers);
    while (m_fields.size() < m_table->columnCount())
        m_fields << RegisterColumns::None;
    showColumns();
    showPreview();
    recheck();
    return true;
}

QComboBox* ImportWindow::fieldBox(int column) const
{
    // Column 2 holds the drop-downs made by showColumns; a row with no widget there yields
    // nullptr.
    return qobject_cast<QComboBox*>(m_columns->cellWidget(column, 2));
}

void ImportWindow::showColumns()
{
    // Setting the count to 0 first drops every row of the previous file before the new rows are
    // made.
    m_columns->setRowCount(0);
    m_columns->setRowCount(static_cast<int>(m_fields.size()));
    for (int column = 0; column < m_fields.size(); ++column) {
        m_columns->setItem(column, 0, new QTableWidgetItem(SheetTable::columnLetters(column)));
        m_columns->setItem(column, 1, new QTableWidgetItem(m_table->headers.value(column)));
        auto* box = new QComboBox(m_columns);
        box->setObjectName(QStringLiteral("importField%1").arg(SheetTable::columnLetters(column)));
        box->addItem(QStringLiteral("(left out)"), RegisterColumns::None);
        for (const int field : RegisterColumns::importableFields())
            box->addItem(RegisterColumns::title(field), field);
        // The current entry is set before the connect below, so building the boxes triggers no
        // recheck. findData finds the entry whose data is the column's field, and "(left out)"
        // when that field is None.
        box->setCurrentIndex(box->findData(m_fields.at(column)));
        // The lambda captures the row index. The index stays valid because m_fields keeps its size
        // until the next load rebuilds both the list and these boxes.
        connect(box, &QComboBox::currentIndexChanged, this, [this, column, box] {
            m_fields[column] = box->currentData().toInt();
            recheck();
        });
        m_columns->setCellWidget(column, 2, box);
    }
    m_columns->resizeColumnsToContents();
}

void ImportWindow::showPreview()
{
    // clear() also drops the header data, so headers from a previous file with more columns do not
    // linger.
    m_previewModel->clear();
    const int columns = m_table->columnCount();
    m_previewModel->setColumnCount(columns);
    for (int column = 0; column < columns; ++column)
        m_previewModel->setHeaderData(column, Qt::Horizontal,
                                      SheetTable::columnLetters(column) + QStringLiteral(": ")
                                          + m_table->headers.value(column).simplified());
    // The preview is capped: a sheet of 250 rows shows its first 100 (PreviewRows).
    const int rows = std::min(PreviewRows, static_cast<int>(m_table->rows.size()));
    m_previewModel->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        const SheetRow& row = m_table->rows[static_cast<size_t>(r)];
        // Each row is labelled with its own line value rather than its position in the preview.
        m_previewModel->setHeaderData(r, Qt::Vertical, row.line);
        // A row with fewer cells than the table has columns leaves its trailing cells empty.
        for (int column = 0; column < row.cells.size(); ++column) {
            // A cell shows its first line; the whole text is its tooltip.
            const QString& text = row.cells.at(column);
            auto* item = new QStandardItem(text.section(QLatin1Char('\n'), 0, 0));
            if (text.contains(QLatin1Char('\n')))
                item->setToolTip(text.toHtmlEscaped());
            m_previewModel->setItem(r, column, item);
        }
    }
}

void ImportWindow::recheck()
{
    // Re-run on each load and each drop-down change, so the plan matches the current mapping.
    m_plan = RegisterImport::check(m_session.database(), *m_table, m_fields);
    QStringList lines;
    lines.reserve(m_plan.problems.size() + m_plan.warnings.size());
    // Problems are listed before warnings, so a blocking one is at the top.
    for (const RegisterImport::Note& note : std::as_const(m_plan.problems))
        lines << note.line();
    for (const RegisterImport::Note& note : std::as_const(m_plan.warnings))
        lines << QStringLiteral("warning: ") + note.line();
    m_problemModel->setStringList(lines);
    const QString rows = counted(m_plan.rowsRead, QStringLiteral("row"), QStringLiteral("rows"));
    if (!m_plan.problems.isEmpty())
        m_summary->setText(
            QStringLiteral("%1, %2: nothing can be imported until every problem is mended.")
                .arg(rows, counted(m_plan.problems.size(), QStringLiteral("problem"), QStringLiteral("problems"))));
    else
        m_summary->setText(QStringLiteral("%1, no problem: ready to import.").arg(rows));
    // Import stays off after a successful import even when the plan is ready. It becomes the
    // default button only when enabled; otherwise the default stays where it was.
    m_import->setEnabled(m_plan.ready() && !m_imported);
    if (m_import->isEnabled())
        m_import->setDefault(true);
}

void ImportWindow::runImport()
{
    // Checked again because runImport is public and can be called without the button.
    if (!m_plan.ready() || m_imported)
        return;
    const RegisterImport::Result result = RegisterImport::apply(m_session.database(), m_plan);
    if (!result.stored) {
        // On failure nothing in the window changes, so the same plan can be tried again.
        m_messages.show(this, QMessageBox::Critical,
                        widgets::failureMessage(QStringLiteral("Nothing was imported"), result.error), QMessageBox::Ok);
        return;
    }
    // The flag blocks a second import of the same plan; loadFile clears it.
    m_imported = true;
    m_import->setEnabled(false);
    m_cancel->setText(QStringLiteral("&Close"));
    m_cancel->setDefault(true);
    QStringList summary = RegisterImport::summary(m_plan, result.imported);
    // The first line of RegisterImport's summary is replaced with a count phrased here: 1 gives "1
    // row came in." and 12 gives "12 rows came in.".
    summary.first() = result.imported == 1 ? QStringLiteral("1 row came in.")
                                           : QStringLiteral("%1 rows came in.").arg(result.imported);
    m_summary->setText(summary.join(QLatin1Char(' ')));
    // Emitted only after a stored import, and last, once the summary is already shown.
    Q_EMIT registerChanged();
}

} // namespace korvane::import
