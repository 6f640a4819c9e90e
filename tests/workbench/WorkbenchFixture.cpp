#include "WorkbenchFixture.h"

#include "platform/scripthost/JScriptEngine.h"
#include "vbscript/VBScriptEngine.h"
#include "workbench/QVScriptEditor.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QWidget>
#include <cstdlib>

namespace {

// The next answer of Queue, or Otherwise when it is empty.
template <class T>
T Next(std::deque<T>& Queue, const T& Otherwise) {
    if (Queue.empty()) {
        return Otherwise;
    }
    const T value = Queue.front();
    Queue.pop_front();
    return value;
}

} // namespace

bool TWorkbenchDialogs::ConfirmYesNo(QWidget*, const QString& Text) {
    FState->Questions.push_back(Text);
    return Next(FState->YesNo, false);
}

void TWorkbenchDialogs::ShowMessage(QWidget*, const QString& Text) {
    FState->Messages.push_back(Text);
}

std::optional<QString> TWorkbenchDialogs::OpenFile(QWidget*, const TOpenFileOptions& Options) {
    FState->OpenOptions.push_back(Options);
    return Next(FState->Files, std::optional<QString>());
}

std::optional<QString> TWorkbenchDialogs::SaveFile(QWidget*, const TOpenFileOptions& Options) {
    FState->SaveOptions.push_back(Options);
    return Next(FState->SaveFiles, std::optional<QString>());
}

std::optional<QString> TWorkbenchDialogs::InputQuery(QWidget*, const QString& Title,
                                                     const QString& Prompt,
                                                     const QString& Default) {
    FState->InputQueries.push_back({Title, Prompt, Default});
    return Next(FState->Inputs, std::optional<QString>());
}

std::optional<QString> TWorkbenchDialogs::BrowseForFolder(QWidget*, const QString&,
                                                          const QString&) {
    return Next(FState->Folders, std::optional<QString>());
}

void TWorkbenchDialogs::ShowFind(QWidget*, const QString& Text, TFindNext FindNext) {
    FState->FindTexts.push_back(Text);
    for (const TFindRequest& request : FState->Finds) {
        FState->Found.push_back(FindNext(request));
    }
}

void SaveScreenshot(QWidget& Widget, const QString& Name) {
    if (const char* dir = std::getenv("QVSP_SCREENSHOT_DIR")) {
        QCoreApplication::processEvents();
        EXPECT_TRUE(Widget.grab().save(QString::fromUtf8(dir) + "/" + Name));
    }
}

void WorkbenchTest::SetUpTestSuite() {
    InitConsoleTestApp("en_US.UTF-8");
    RegisterJScriptEngine();
    RegisterVBScriptEngine();
}

void WorkbenchTest::SetUp() {
    ASSERT_TRUE(FDir.isValid());
    SetTrayArea(std::make_unique<TRecordingTrayArea>());
    FDialogs = std::make_shared<TWorkbenchDialogs::TState>();
    FForm = std::make_unique<TForm1>(FPipeline, std::make_unique<TWorkbenchDialogs>(FDialogs));
    QCoreApplication::processEvents();
}

void WorkbenchTest::TearDown() {
    FForm.reset();
    QCoreApplication::processEvents();
    SetTrayArea(nullptr);
}

QString WorkbenchTest::WriteFile(const QString& Name, const QByteArray& Bytes) const {
    const QString path = Path(Name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Bytes);
    return path;
}

QByteArray WorkbenchTest::ReadFile(const QString& Path) const {
    QFile file(Path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << Path.toStdString();
    return file.readAll();
}

void WorkbenchTest::View(const QString& Path) {
    Dialogs().Files.push_back(Path);
    Form().ActionViewScript3->trigger();
}

std::vector<std::string> WorkbenchTest::NewLog() const {
    std::vector<std::string> texts = LogTexts(*FForm);
    texts.resize(texts.size() - CreationLogLines);
    return texts;
}

QString WorkbenchTest::EditorText() const {
    return FForm->MemoViewScript->text();
}
