// The console window's pop history: its window, replaying a pop into the key/value editor, and
// the export to a file the user chooses.
#include "console/QVPopHistoryFormat.h"
#include "console/QVPopHistoryView.h"
#include "console/QVScreenPop_Main.h"
#include "platform/desktop/QVApplication.h"

#include <QAction>
#include <QFileInfo>
#include <QSaveFile>
#include <stdexcept>

void TForm1::ActionViewPopHistoryExecute() {
    if (!FPopHistoryView) {
        FPopHistoryView = new TPopHistoryView(ConsoleTexts(FLanguage), this);
        FPopHistoryView->OnReplay = [this](const TPopRecord& Record) { ReplayPop(Record); };
        FPopHistoryView->OnExport = [this] { RunGuarded([this] { ExportPopHistory(); }); };
        FPopHistoryView->OnClear = [this] { FPipeline.History().Clear(); };
    }
    FPopHistoryView->Show(FPipeline.History().Records());
    FPopHistoryView->show();
    FPopHistoryView->raise();
    FPopHistoryView->activateWindow();
}

void TForm1::RefreshPopHistoryView() {
    FHistoryRefreshPending.store(false);
    if (FPopHistoryView && FPopHistoryView->isVisible()) {
        FPopHistoryView->Show(FPipeline.History().Records());
    }
    UpdateIconTip();
}

void TForm1::ReplayPop(const TPopRecord& Record) {
    // The pop's pairs as the rule got them, in order: a test run passes exactly these.
    FKeyValueEditor->Clear();
    for (const auto& [name, value] : Record.Pairs) {
        FKeyValueEditor->AppendRow(QString::fromStdString(name), QString::fromStdString(value));
    }
    if (!ActionViewValueEditor->isChecked()) {
        ActionViewValueEditor->trigger();
    }
}

void TForm1::ExportPopHistory() {
    const std::optional<QString> file =
        FDialogs->SaveFile(FPopHistoryView ? static_cast<QWidget*>(FPopHistoryView) : this,
                           {QString::fromStdString(FDefaultScriptFileDir),
                            QString::fromUtf8(ConsoleTexts(FLanguage).ExportFilter), 1});
    if (!file) {
        return;
    }
    const std::vector<TPopRecord> records = FPipeline.History().Records();
    const QByteArray data =
        QFileInfo(*file).suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0
            ? PopHistoryJson(records)
            : PopHistoryCsv(records);
    QSaveFile out(*file);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit()) {
        throw std::runtime_error("Cannot write file \"" + file->toStdString() + "\". " +
                                 out.errorString().toStdString());
    }
}
