// The console window's script errors: marked where they are in the script editor, and reached
// from their log entries.
#include "console/QVConsoleTexts.h"
#include "console/QVLogEntries.h"
#include "console/QVScreenPop_Main.h"
#include "workbench/QVGotoLine.h"
#include "workbench/QVRuleSyntax.h"
#include "workbench/QVScriptEditor.h"

#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextBlock>

namespace {

// How many script-error log entries keep their place; older ones are forgotten first.
constexpr size_t MaxScriptErrorEntries = 100;

} // namespace

void TForm1::RecordScriptError(const std::string& EntryFirstLine, TScriptErrorPlace Place) {
    if (!EntryFirstLine.empty()) {
        FScriptErrorEntries[EntryFirstLine] = Place;
        // Entries begin with their timestamp, so the first in the map is the oldest.
        while (FScriptErrorEntries.size() > MaxScriptErrorEntries) {
            FScriptErrorEntries.erase(FScriptErrorEntries.begin());
        }
    }
    const std::string file = Place.File;
    FScriptErrors[file] = std::move(Place);
    if (file == FActiveScriptName) {
        ShowScriptErrorMarks();
    }
}

void TForm1::ForgetScriptErrors(const std::string& File) {
    FScriptErrors.erase(File);
    if (File == FActiveScriptName) {
        ShowScriptErrorMarks();
    }
}

void TForm1::ShowScriptErrorMarks() {
    MemoViewScript->ClearErrorMarks();
    const auto it = FScriptErrors.find(FActiveScriptName);
    if (it != FScriptErrors.end()) {
        MemoViewScript->MarkError(it->second.Line, it->second.Message);
    }
}

bool TForm1::OpenScriptErrorOfEntry(const QString& EntryFirstLine) {
    const auto it = FScriptErrorEntries.find(EntryFirstLine.toStdString());
    if (it == FScriptErrorEntries.end()) {
        return false;
    }
    const TScriptErrorPlace place = it->second;
    try {
        if (place.File != FActiveScriptName || MemoViewScript->isHidden()) {
            QuerySaveScriptChanges();
            FActiveScriptName = place.File;
            LoadScriptFile();
            LogStr("Loaded script file " + FActiveScriptName);
        }
        GotoLine(*MemoViewScript, place.Line);
        MemoViewScript->setFocus();
    } catch (const std::exception& e) {
        LogStr(e.what());
    }
    return true;
}

void TForm1::MemoLogDoubleClicked(const QPoint& Position) {
    // The entry's first line is the nearest line at or above the one clicked that begins with
    // a timestamp.
    for (QTextBlock block = MemoLog->cursorForPosition(Position).block(); block.isValid();
         block = block.previous()) {
        if (IsEntryStart(block.text())) {
            OpenScriptErrorOfEntry(block.text());
            return;
        }
    }
}

bool TForm1::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == MemoLog->viewport() && Event->type() == QEvent::MouseButtonDblClick) {
        MemoLogDoubleClicked(static_cast<QMouseEvent*>(Event)->position().toPoint());
    }
    return QMainWindow::eventFilter(Watched, Event);
}

bool TForm1::RuleMaySave(const QString& Text) {
    const std::optional<TRuleSyntaxError> error =
        CheckRuleSyntax(ScriptLanguageOfFile(QString::fromStdString(FActiveScriptName)), Text);
    if (!error) {
        ForgetScriptErrors(FActiveScriptName);
        return true;
    }
    RecordScriptError({}, {FActiveScriptName, error->Line, error->Message});
    return FDialogs->ConfirmYesNo(this,
                                  QString::fromUtf8(ConsoleTexts(FLanguage).RuleDoesNotCompile)
                                      .arg(error->Message)
                                      .arg(error->Line));
}
