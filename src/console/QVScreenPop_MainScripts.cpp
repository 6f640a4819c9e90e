// The console window's script workbench: the script folder, viewing, saving and editing scripts,
// the rule-file choice, the view toggles and the session-variable listing.
#include "console/QVScreenPop_Main.h"
#include "platform/desktop/QVApplication.h"
#include "pop/UnitQVScreenPop.h"
#include "workbench/QVCommentToggle.h"
#include "workbench/QVGotoLine.h"
#include "workbench/QVScriptEditor.h"
#include "workbench/QVScriptTemplate.h"
#include "workbench/QVSessionListing.h"
#include "workbench/QVTestRun.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSplitter>
#include <QTableWidget>
#include <stdexcept>

namespace {

// The program file's name with its extension replaced by Extension (".vbs").
QString ProgramFileWithExtension(const QString& Extension) {
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + Extension;
}

// The language of a script file by its extension, or no value for another extension.
std::optional<std::string> LanguageOfFile(const std::string& Path) {
    const QString suffix = QFileInfo(QString::fromStdString(Path)).suffix();
    if (suffix.compare(QStringLiteral("vbs"), Qt::CaseInsensitive) == 0) {
        return "VBS";
    }
    if (suffix.compare(QStringLiteral("js"), Qt::CaseInsensitive) == 0) {
        return "JS";
    }
    return std::nullopt;
}

} // namespace

void TForm1::ConnectWorkbenchCommands() {
    FKeyValueEditor = new TKeyValueEditor(ValueListEditor, [](const QString& Message) {
        // A refused key is reported like any failed command: in the log.
        HandleApplicationException(
            std::make_exception_ptr(std::runtime_error(Message.toStdString())));
    });
    OnTriggered(ActionViewScript1, &TForm1::ActionViewScript1Execute);
    OnTriggered(ActionViewScript2, &TForm1::ActionViewScript2Execute);
    OnTriggered(ActionViewScript3, &TForm1::ActionViewScript3Execute);
    OnTriggered(ActionSaveScript1, &TForm1::ActionSaveScript1Execute);
    OnTriggered(ActionAddTemplate, &TForm1::ActionAddTemplateExecute);
    OnTriggered(ActionToggleCommentSelection, &TForm1::ActionToggleCommentSelectionExecute);
    OnTriggered(ActionGotoLine, &TForm1::ActionGotoLineExecute);
    OnTriggered(SearchFind1, &TForm1::SearchFind1Execute);
    OnTriggered(ActionSetScriptPath, &TForm1::ActionSetScriptPathExecute);
    OnTriggered(ActionSelectScriptFileOvex, &TForm1::ActionSelectScriptFileOvexExecute);
    OnTriggered(ActionViewValueEditor, &TForm1::ActionViewValueEditorExecute);
    OnTriggered(ActionViewSessionParams, &TForm1::ActionViewSessionParamsExecute);
    OnTriggered(ActionRunScript1, &TForm1::ActionRunScript1Execute);
    OnTriggered(ActionViewPopHistory, &TForm1::ActionViewPopHistoryExecute);
}

void TForm1::SetScriptFileDir(const std::string& Dir) {
    std::string dir = Dir;
    if (dir.empty() || dir.back() != '/') {
        dir += '/';
    }
    if (dir == FScriptFileDir) {
        return;
    }
    QuerySaveScriptChanges();
    FScriptFileDir = dir;
    const QString folder = QString::fromStdString(dir);
    ActionViewScript1->setText(folder + ProgramFileWithExtension(QStringLiteral(".vbs")));
    ActionViewScript2->setText(folder + ProgramFileWithExtension(QStringLiteral(".js")));
    MemoViewScript->clear();
    MemoViewScript->setModified(false);
    ActionViewScript1->setChecked(false);
    ActionViewScript2->setChecked(false);
}

void TForm1::RememberDefaultScriptFolder(const std::string& DefScriptFileName) {
    if (DefScriptFileName.empty()) {
        return;
    }
    const size_t slash = DefScriptFileName.rfind('/');
    if (slash == std::string::npos) {
        FDefaultScriptFileDir.clear();
    } else {
        FDefaultScriptFileDir = DefScriptFileName.substr(0, slash == 0 ? 1 : slash);
    }
}

void TForm1::AppendMirroredKeyValue(const std::string& Key, const std::string& Value) {
    if (!FSimulatingPop) {
        FKeyValueEditor->AppendRow(QString::fromStdString(Key), QString::fromStdString(Value));
    }
}

void TForm1::ClearMirroredKeyValues() {
    if (!FSimulatingPop) {
        FKeyValueEditor->Clear();
    }
}

void TForm1::QuerySaveScriptChanges() {
    if (!MemoViewScript->isModified()) {
        return;
    }
    if (FDialogs->ConfirmYesNo(this, QString::fromUtf8(MessageTexts().SaveScriptChanges))) {
        SaveScriptFile();
    }
}

void TForm1::SaveScriptFile() {
    WriteScriptFile(QString::fromStdString(FActiveScriptName), EditorLines(MemoViewScript->text()),
                    FScriptEncoding);
    MemoViewScript->setModified(false);
}

void TForm1::LoadScriptFile() {
    MemoViewScript->setVisible(true);
    // The splitter's handle sits right above the editor and shows with it.
    Splitter2->handle(1)->setVisible(true);
    MemoViewScript->clear();
    MemoViewScript->setModified(false);
    FScriptEncoding = TScriptEncoding::Utf8;
    const QString path = QString::fromStdString(FActiveScriptName);
    // The title and the colouring follow the file even when it cannot be read.
    MemoViewScript->SetFileName(path);
    MemoViewScript->SetLanguage(ScriptLanguageOfFile(path));
    const TScriptText script = ReadScriptFile(path);
    MemoViewScript->LoadText(script.Lines.join('\n'));
    FScriptEncoding = script.Encoding;
    if (auto language = LanguageOfFile(FActiveScriptName)) {
        FScriptLanguange = *language;
    }
    ShowScriptErrorMarks();
}

void TForm1::ViewFixedScript(QAction* Chosen, QAction* Other) {
    try {
        QuerySaveScriptChanges();
        FActiveScriptName = Chosen->text().toStdString();
        Chosen->setChecked(true);
        Other->setChecked(false);
        LoadScriptFile();
    } catch (const std::exception& e) {
        LogStr(e.what());
    }
}

void TForm1::ActionViewScript1Execute() {
    ViewFixedScript(ActionViewScript1, ActionViewScript2);
}

void TForm1::ActionViewScript2Execute() {
    ViewFixedScript(ActionViewScript2, ActionViewScript1);
}

std::optional<QString> TForm1::dlgOpenExecute() {
    return FDialogs->OpenFile(this, {QString::fromStdString(FDefaultScriptFileDir),
                                     QString::fromUtf8(ScriptFileFilter), ScriptFileFilterIndex});
}

void TForm1::ActionViewScript3Execute() {
    try {
        QuerySaveScriptChanges();
        const std::optional<QString> file = dlgOpenExecute();
        if (!file) {
            return;
        }
        FActiveScriptName = file->toStdString();
        LoadScriptFile();
        LogStr("Loaded script file " + FActiveScriptName);
    } catch (const std::exception& e) {
        LogStr(e.what());
    }
}

void TForm1::ActionSaveScript1Execute() {
    // Errors reach the application exception handler. Without a file the save fails anyway, so
    // nothing is checked first.
    if (!FActiveScriptName.empty() && !RuleMaySave(MemoViewScript->text())) {
        return;
    }
    SaveScriptFile();
}

void TForm1::ActionAddTemplateExecute() {
    // Replacing the text leaves the editor modified.
    MemoViewScript->setText(ScriptTemplateLines().join('\n'));
}

void TForm1::ActionToggleCommentSelectionExecute() {
    ToggleCommentSelection(*MemoViewScript, QString::fromStdString(FScriptLanguange));
}

void TForm1::ActionGotoLineExecute() {
    const int current = CaretLineNumber(*MemoViewScript);
    const std::optional<QString> answer = FDialogs->InputQuery(
        this, ActionGotoLine->text(), GotoLinePrompt(*MemoViewScript), QString::number(current));
    if (answer) {
        GotoLine(*MemoViewScript, GotoLineAnswer(*answer, current));
    }
}

void TForm1::SearchFind1BeforeExecute() {
    MemoViewScript->setFocus();
}

void TForm1::SearchFind1Execute() {
    SearchFind1BeforeExecute();
    // A selection within one line is the text to find.
    QString text = MemoViewScript->selectedText();
    if (text.contains(QLatin1Char('\n'))) {
        text.clear();
    }
    FDialogs->ShowFind(this, text, [this](const TFindRequest& Request) {
        return FindInEditor(*MemoViewScript, Request);
    });
}

bool TForm1::BrowseForFolder(const QString& Title, const QString& Root, QString& Folder) {
    Folder.clear();
    const std::optional<QString> chosen = FDialogs->BrowseForFolder(this, Title, Root);
    if (!chosen) {
        return false;
    }
    Folder = *chosen;
    return true;
}

void TForm1::ActionSetScriptPathExecute() {
    QString folder;
    if (BrowseForFolder(QStringLiteral("Välj skriptkatalog"), QStringLiteral("/"), folder)) {
        SetScriptFileDir(folder.toStdString());
    }
}

void TForm1::ActionSelectScriptFileOvexExecute() {
    try {
        const std::optional<QString> file = dlgOpenExecute();
        if (!file) {
            return;
        }
        TQVRegistry* settings = QVRegistry();
        if (!settings) {
            throw std::runtime_error("No settings store");
        }
        // A failed write shows the store's message box; the popper is reinitialised all the
        // same, and the next popper reads the setting afresh.
        settings->SetScreenPopConfigFile(file->toStdString());
        if (TWebPopMsgHandler* dispatcher = WebPopDispatcher()) {
            dispatcher->Reinitialize();
        }
        UpdateIconTip();
    } catch (const std::exception& e) {
        LogStr(e.what());
    }
}

void TForm1::ActionViewValueEditorExecute() {
    // Triggering the checkable action has inverted its checked state; the grid follows it.
    ValueListEditor->setVisible(ActionViewValueEditor->isChecked());
    Splitter1->handle(1)->setVisible(ActionViewValueEditor->isChecked());
}

void TForm1::ActionViewSessionParamsExecute() {
    for (const std::string& entry : SessionVariablesListing(SessionVariables())) {
        LogStr(entry);
    }
}

void TForm1::ActionRunScript1Execute() {
    QuerySaveScriptChanges();
    // A test run only runs what is on disk: declined changes run nothing.
    if (MemoViewScript->isModified()) {
        return;
    }
    ActionRunScript(FActiveScriptName);
}

void TForm1::ActionRunScript(const std::string& ScriptName) {
    // A run started while another one waits in a script's dialog leaves the flag set for the
    // outer run; the outermost run clears it.
    const bool outerRun = FSimulatingPop;
    FSimulatingPop = true;
    try {
        TQVScreenPopClient pop(TComPtr<IDispatch>(new TTQVScreenPop));
        RunTestPop(pop, QString::fromStdString(ScriptName), *FKeyValueEditor);
    } catch (...) {
        FSimulatingPop = outerRun;
        throw;
    }
    FSimulatingPop = outerRun;
}
