/*
 * Benchmarks the traceability register against a project seeded with a chosen number of trace
 * records. It times opening the register window, and saving the document-details editor in add and
 * in edit mode. A save counts together with the grid rebuild and the project-tree reload that its
 * saved signal sets off. TraceProject writes the records once, before any timing, in one
 * transaction, and gives them document names read from docu_details in turn. main selects Qt's
 * offscreen platform before the QApplication exists, so every window can be built and shown
 * without a display.
 */
#include "BenchSupport.h"
#include "DocumentDetailsEditor.h"
#include "FileDialogs.h"
#include "MessageBoxes.h"
#include "ProjectTree.h"
#include "RegisterGrid.h"
#include "TraceRecord.h"
#include "TraceabilityRegister.h"
#include "Workbench.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

using namespace korvane;

namespace
{

// A project whose traceability register holds rows records, spread over the catalogue's documents.
class TraceProject : public bench::BenchProject
{
public:
    explicit TraceProject(int rows) : bench::BenchProject(0)
    {
        QStringList documents;
        for (store::Recordset rs(db(), QStringLiteral("select * from docu_details ")); !rs.Eof(); rs.MoveNext())
            documents << rs.text(1);
        // All rows go in under one transaction, which is committed after the loop, so the table is
        // either fully seeded or the run stops.
        store::Transaction tx(db());
        store::Recordset trace(db(), QStringLiteral("select * from trace "));
        for (int i = 0; i < rows; ++i) {
            trace.AddNew();
            trace.setField(1, QStringLiteral("5.2:Policy"));
            trace.setField(2, QStringLiteral("A.5.1:Policies for information security"));
            // Record i takes document i modulo the number of documents, so with 4 documents record
            // 5 gets the second one.
            trace.setField(3, documents[i % documents.size()]);
            // The key and the file path carry i, so each record is distinct, for example DOC-7 and
            // doc-7.pdf.
            trace.setField(4, QStringLiteral("DOC-%1").arg(i));
            trace.setField(5, QStringLiteral("Information security manager"));
            trace.setField(6, QStringLiteral("Internal audit results"));
            trace.setField(7, QStringLiteral("Electronic"));
            trace.setField(8, QStringLiteral("/srv/isms/documents/doc-%1.pdf").arg(i));
            // The two flags vary by record: the first is false for records 0, 3, 6 and so on, and
            // the second is true for even records.
            trace.setField(9, i % 3 != 0);
            trace.setField(10, QStringLiteral("Reviewed at the management review."));
            trace.setField(11, i % 2 == 0);
            trace.setField(12, QStringLiteral("Seen during the internal audit."));
            // A failed Update or commit ends the process with qFatal, so no benchmark is timed
            // over a partly seeded table.
            if (!trace.Update())
                qFatal("cannot add a trace record");
        }
        if (!tx.commit())
            qFatal("cannot store the trace records");
    }
};

// Opening the register: the window, and the grid over every record.
void BM_OpenTraceRegister(benchmark::State& state)
{
    // The project is built outside the timed loop; each iteration times only the window's
    // construction, its show and the read of the grid's row count.
    TraceProject project(static_cast<int>(state.range(0)));
    widgets::ScriptedMessageBoxes messages;
    widgets::ScriptedFileDialogs dialogs;
    for (auto _ : state) {
        trace::TraceabilityRegister window(project.session, messages, dialogs);
        window.show();
        benchmark::DoNotOptimize(window.grid()->rows());
    }
}
// Each benchmark here runs with 1000 and 10000 records and reports in milliseconds.
BENCHMARK(BM_OpenTraceRegister)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// "&Save" of an editor from the click to the end: the record and its document stored and saved to
// the file, the register's grid rebuilt, the project tree reloaded.
void saveEndToEnd(benchmark::State& state, trace::DocumentDetailsEditor::Kind kind)
{
    using trace::DocumentDetailsEditor;
    TraceProject project(static_cast<int>(state.range(0)));
    widgets::ScriptedMessageBoxes messages;
    widgets::ScriptedFileDialogs dialogs;
    shell::Workbench workbench(project.session, messages, dialogs, QStringLiteral(KORVANE_PROGRAM_DIR));
    workbench.projectTree().showModeless();
    trace::TraceabilityRegister window(project.session, messages, dialogs);
    window.show();
    // One row is picked once, and its key and document are reused in every iteration, so Edit
    // saves the same record each time.
    window.grid()->enterCell(2, 1);
    const qint64 key = window.grid()->pickedKey();
    const QString document = window.grid()->cellText(2, 1);
    // n numbers the text of each save, BENCH-1, BENCH-2 and so on, so no two saves write the same
    // value.
    int n = 0;
    for (auto _ : state) {
        // Building the editor, connecting it and filling its fields stay outside the timing. Only
        // editor.save() is measured, and the connected handler runs inside it whenever save()
        // emits saved, because the connection is direct within this thread.
        state.PauseTiming();
        DocumentDetailsEditor editor(kind, project.session, messages, dialogs, key, document, &window);
        QObject::connect(&editor, &DocumentDetailsEditor::saved, &window, [&] {
            window.cleargrid();
            window.addtogri();
            workbench.projectTree().reloadAfterChange();
        });
        // Each name is tried first as a combo box and then as a line edit.
        const auto set = [&](const char* name, const QString& text) {
            if (auto* box = editor.findChild<QComboBox*>(QLatin1String(name)))
                box->setCurrentText(text);
            else
                editor.findChild<QLineEdit*>(QLatin1String(name))->setText(text);
        };
        set("Combo1", QStringLiteral("5.2:Policy"));
        set("Combo2", QStringLiteral("A.5.1:Policies for information security"));
        // Combo4 is chosen by index 0, not by text.
        editor.findChild<QComboBox*>(QStringLiteral("Combo4"))->setCurrentIndex(0);
        set("Combo5", document);
        set("Text2", QStringLiteral("BENCH-%1").arg(++n));
        set("Combo6", QStringLiteral("Internal audit results"));
        set("Combo7", QStringLiteral("True"));
        state.ResumeTiming();
        editor.save();
    }
    // Any message box shown during the run marks the benchmark as failed with the first message's
    // text, so a refused save does not pass as a fast one.
    if (!messages.shown().isEmpty())
        state.SkipWithError(qPrintable(messages.shown().first().text));
    // Reports the grid's row count after the last save; for Add it grows with the number of
    // iterations.
    state.counters["rows"] = window.grid()->rows();
}

void BM_AddDocumentDetailsEndToEnd(benchmark::State& state)
{
    // Add and Edit share every step of the setup and differ only in the editor's kind.
    saveEndToEnd(state, trace::DocumentDetailsEditor::Kind::Add);
}
BENCHMARK(BM_AddDocumentDetailsEndToEnd)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_EditDocumentDetailsEndToEnd(benchmark::State& state)
{
    saveEndToEnd(state, trace::DocumentDetailsEditor::Kind::Edit);
}
BENCHMARK(BM_EditDocumentDetailsEndToEnd)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The platform must be set before the QApplication below is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
