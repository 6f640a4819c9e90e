// The console window's components, menus and captions.
#include "console/QVCaptions.h"
#include "console/QVFullTextDelegate.h"
#include "console/QVScreenPop_Main.h"
#include "platform/desktop/QVApplication.h"
#include "workbench/QVScriptEditor.h"

#include <QAction>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTableWidget>

namespace {

// The program's icon: a blue rounded square with "QV".
QIcon ApplicationIcon() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0x1f, 0x5f, 0xaf));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(0, 0, size, size), size / 5.0, size / 5.0);
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(size * 9 / 16);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("QV"));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QFont ConsoleFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(8);
    return font;
}

QPlainTextEdit* NewTextControl(const char* Name, QWidget* Parent) {
    auto* edit = new QPlainTextEdit(Parent);
    edit->setObjectName(Name);
    edit->setFont(ConsoleFont());
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    return edit;
}

} // namespace

void TForm1::CreateComponents() {
    setObjectName("Form1");
    setWindowIcon(ApplicationIcon());
    resize(721, 628);

    // Splitter1 parts LeftPanel from ValueListEditor on the right.
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName("Splitter1");
    Splitter1->setChildrenCollapsible(false);
    setCentralWidget(Splitter1);

    LeftPanel = new QWidget(Splitter1);
    LeftPanel->setObjectName("LeftPanel");
    auto* leftLayout = new QHBoxLayout(LeftPanel);
    leftLayout->setContentsMargins(0, 0, 0, 0);

    // Splitter2 parts MemoLog from MemoViewScript below it.
    Splitter2 = new QSplitter(Qt::Vertical, LeftPanel);
    Splitter2->setObjectName("Splitter2");
    Splitter2->setHandleWidth(3);
    Splitter2->setChildrenCollapsible(false);
    leftLayout->addWidget(Splitter2);

    MemoLog = NewTextControl("MemoLog", Splitter2);
    MemoLog->setReadOnly(true);
    // The read-only log still takes keyboard selection and copying.
    MemoLog->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    MemoLog->viewport()->installEventFilter(this);
    // Long entries wrap at the log's width, so no text hides past its right edge.
    MemoLog->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    MemoLog->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

    // The code editor keeps its selection visible without the focus and takes Tab as text.
    MemoViewScript = new TScriptEditor(ConsoleFont(), Splitter2);
    MemoViewScript->setObjectName("MemoViewScript");
    MemoViewScript->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoViewScript->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoViewScript->setContextMenuPolicy(Qt::CustomContextMenu);
    Splitter2->setStretchFactor(0, 1);
    Splitter2->setStretchFactor(1, 0);
    Splitter2->setSizes({628 - 319 - 3, 319});

    ValueListEditor = new QTableWidget(1, 2, Splitter1);
    ValueListEditor->setObjectName("ValueListEditor");
    ValueListEditor->setHorizontalHeaderLabels({QStringLiteral("Nyckel"), QStringLiteral("Värde")});
    ValueListEditor->verticalHeader()->hide();
    ValueListEditor->setColumnWidth(0, 107);
    ValueListEditor->setColumnWidth(1, 112);
    ValueListEditor->horizontalHeader()->setStretchLastSection(true);
    ValueListEditor->setItem(0, 0, new QTableWidgetItem(QStringLiteral("contactID")));
    ValueListEditor->setItem(0, 1, new QTableWidgetItem(QStringLiteral("1234567890")));
    ValueListEditor->setContextMenuPolicy(Qt::CustomContextMenu);
    ShowWholeValues(ValueListEditor);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setSizes({721 - 225 - Splitter1->handleWidth(), 225});
}

void TForm1::CreateMenus() {
    auto newAction = [this](QAction*& Field, const char* Name) {
        Field = new QAction(this);
        Field->setObjectName(Name);
        addAction(Field); // shortcuts work wherever the focus is in the window
    };
    newAction(mniOpen, "mniOpen");
    newAction(mitmExit, "mitmExit");
    newAction(ActionClose, "ActionClose");
    newAction(ActionExit, "ActionExit");
    newAction(ActionLogToScreen, "ActionLogToScreen");
    newAction(ActionViewValueEditor, "ActionViewValueEditor");
    newAction(ActionViewSessionParams, "ActionViewSessionParams");
    newAction(ActionViewScript1, "ActionViewScript1");
    newAction(ActionViewScript2, "ActionViewScript2");
    newAction(ActionViewScript3, "ActionViewScript3");
    newAction(ActionRunScript1, "ActionRunScript1");
    newAction(ActionSaveScript1, "ActionSaveScript1");
    newAction(ActionAddTemplate, "ActionAddTemplate");
    newAction(ActionSetScriptPath, "ActionSetScriptPath");
    newAction(ActionGotoLine, "ActionGotoLine");
    newAction(SearchFind1, "SearchFind1");
    newAction(ActionToggleCommentSelection, "ActionToggleCommentSelection");
    newAction(ActionSelectScriptFileOvex, "ActionSelectScriptFileOvex");
    newAction(ActionViewPopHistory, "ActionViewPopHistory");
    newAction(EditCut1, "EditCut1");
    newAction(EditCopy1, "EditCopy1");
    newAction(EditPaste1, "EditPaste1");
    newAction(EditSelectAll1, "EditSelectAll1");
    newAction(EditUndo1, "EditUndo1");
    newAction(EditRedo1, "EditRedo1");
    newAction(EditDelete1, "EditDelete1");

    ActionLogToScreen->setCheckable(true);
    ActionLogToScreen->setChecked(true);
    ActionViewValueEditor->setCheckable(true);
    ActionViewValueEditor->setChecked(false);
    ActionViewValueEditor->setToolTip(QStringLiteral("Visa listan med nycklar och värden"));
    ActionViewScript1->setCheckable(true);
    ActionViewScript2->setCheckable(true);
    ActionSetScriptPath->setVisible(false);
    ActionSetScriptPath->setEnabled(false);
    for (const auto& caption : CommandCaptions()) {
        if (auto* action = findChild<QAction*>(caption.Name, Qt::FindDirectChildrenOnly)) {
            action->setShortcut(QKeySequence(QString::fromUtf8(caption.Shortcut)));
        }
    }
    // The window's commands keep their shortcuts while the script editor has the focus; the
    // editor's own keys for the edit commands do what those commands do.
    QList<QKeySequence> windowKeys;
    for (const auto& caption : CommandCaptions()) {
        if (!QString::fromLatin1(caption.Name).startsWith(QLatin1String("Edit"))) {
            windowKeys.append(QKeySequence(QString::fromUtf8(caption.Shortcut)));
        }
    }
    MemoViewScript->ReleaseKeys(windowKeys);
    // The window's own captions until the creation chooses the language.
    SetCaptions(TUiLanguage::English);

    TrayMenu = new QMenu(this);
    TrayMenu->setObjectName("TrayMenu");
    TrayMenu->addAction(mniOpen);
    TrayMenu->addSeparator();
    TrayMenu->addAction(mitmExit);

    // The "Debug" submenu, the same in both context menus.
    auto newDebugMenu = [this](QMenu* Parent) {
        QMenu* debug = Parent->addMenu(QStringLiteral("Debug"));
        debug->addAction(ActionViewSessionParams);
        debug->addAction(ActionViewValueEditor);
        debug->addAction(ActionLogToScreen);
        debug->addAction(ActionViewScript3);
        debug->addAction(ActionViewPopHistory);
        QMenu* view = debug->addMenu(QStringLiteral("Visa"));
        view->addAction(ActionViewScript1);
        view->addAction(ActionViewScript2);
        view->menuAction()->setVisible(false);
        view->menuAction()->setEnabled(false);
    };

    MemoPopupMenu = new QMenu(this);
    MemoPopupMenu->setObjectName("MemoPopupMenu");
    MemoPopupMenu->addAction(ActionClose);
    MemoPopupMenu->addSeparator();
    MemoPopupMenu->addAction(EditCopy1);
    MemoPopupMenu->addAction(EditSelectAll1);
    MemoPopupMenu->addSeparator();
    newDebugMenu(MemoPopupMenu);
    MemoPopupMenu->addAction(ActionSelectScriptFileOvex);
    MemoPopupMenu->addSeparator();
    MemoPopupMenu->addAction(ActionExit);

    pumEditor = new QMenu(this);
    pumEditor->setObjectName("pumEditor");
    pumEditor->addAction(ActionRunScript1);
    pumEditor->addAction(ActionSaveScript1);
    newDebugMenu(pumEditor);
    pumEditor->addAction(ActionAddTemplate);
    pumEditor->addAction(ActionSetScriptPath);
    pumEditor->addSeparator();
    pumEditor->addAction(ActionClose);
    pumEditor->addSeparator();
    pumEditor->addAction(EditUndo1);
    pumEditor->addAction(EditRedo1);
    pumEditor->addSeparator();
    pumEditor->addAction(EditSelectAll1);
    pumEditor->addAction(EditCut1);
    pumEditor->addAction(EditCopy1);
    pumEditor->addAction(EditPaste1);
    pumEditor->addAction(SearchFind1);
    pumEditor->addAction(ActionGotoLine);
    pumEditor->addAction(ActionToggleCommentSelection);
    pumEditor->addSeparator();
    pumEditor->addAction(ActionExit);

    auto popupAt = [](QWidget* Owner, QMenu* Menu) {
        QObject::connect(
            Owner, &QWidget::customContextMenuRequested, Menu,
            [Owner, Menu](const QPoint& Pos) { Menu->popup(Owner->mapToGlobal(Pos)); });
    };
    popupAt(MemoLog, MemoPopupMenu);
    popupAt(ValueListEditor, MemoPopupMenu);
    popupAt(MemoViewScript, pumEditor);
}

void TForm1::SetCaptions(TUiLanguage Language) {
    for (const auto& caption : CommandCaptions()) {
        if (auto* action = findChild<QAction*>(caption.Name, Qt::FindDirectChildrenOnly)) {
            action->setText(CommandCaption(caption.Name, Language));
        }
    }
}

void TForm1::OnTriggered(QAction* Action, void (TForm1::*Handler)()) {
    connect(Action, &QAction::triggered, this,
            [this, Handler] { RunGuarded([&] { (this->*Handler)(); }); });
}

void TForm1::ConnectCommands() {
    OnTriggered(mniOpen, &TForm1::mniOpenClick);
    OnTriggered(mitmExit, &TForm1::ActionExitExecute);
    OnTriggered(ActionClose, &TForm1::ActionCloseExecute);
    OnTriggered(ActionExit, &TForm1::ActionExitExecute);
    // The switch follows the checked state however it changes.
    connect(ActionLogToScreen, &QAction::toggled, this, [this] { ActionLogToScreenExecute(); });

    // Standard edit commands.
    OnEditCommand(
        EditCut1, [](QPlainTextEdit& Log) { Log.cut(); }, [](TScriptEditor& Edit) { Edit.cut(); });
    OnEditCommand(
        EditCopy1, [](QPlainTextEdit& Log) { Log.copy(); },
        [](TScriptEditor& Edit) { Edit.copy(); });
    OnEditCommand(
        EditPaste1, [](QPlainTextEdit& Log) { Log.paste(); },
        [](TScriptEditor& Edit) { Edit.paste(); });
    OnEditCommand(
        EditSelectAll1, [](QPlainTextEdit& Log) { Log.selectAll(); },
        [](TScriptEditor& Edit) { Edit.selectAll(); });
    OnEditCommand(
        EditUndo1, [](QPlainTextEdit& Log) { Log.undo(); },
        [](TScriptEditor& Edit) { Edit.undo(); });
    OnEditCommand(
        EditRedo1, [](QPlainTextEdit& Log) { Log.redo(); },
        [](TScriptEditor& Edit) { Edit.redo(); });
    // The log is read-only: Delete leaves it alone.
    OnEditCommand(
        EditDelete1, [](QPlainTextEdit&) {},
        [](TScriptEditor& Edit) { Edit.DeleteSelectionOrNext(); });
}

void TForm1::OnEditCommand(QAction* Action, void (*OnLog)(QPlainTextEdit&),
                           void (*OnScript)(TScriptEditor&)) {
    connect(Action, &QAction::triggered, this, [this, OnLog, OnScript] {
        QWidget* focused = focusWidget();
        if (focused == MemoLog) {
            OnLog(*MemoLog);
        } else if (focused == MemoViewScript) {
            OnScript(*MemoViewScript);
        }
    });
}
