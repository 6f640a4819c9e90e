// The console window's notices: a click on a balloon (or on the desktop's notice in its place)
// opens the console at the log entry of its error, and the icon's tooltip tells the state.
#include "console/QVConsoleTexts.h"
#include "console/QVLogEntries.h"
#include "console/QVPopHistoryFormat.h"
#include "console/QVScreenPop_Main.h"

#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTextBlock>

void TForm1::NoticeClicked() {
    ShowConsole();
    RefreshMemoLog();
    int32_t error;
    {
        TMutexLock lock(FIconLock);
        error = FLastNoticeError;
    }
    if (error == 0) {
        return;
    }
    // The newest entry that carries the number; the log is newest first.
    const QString suffix = QStringLiteral(" (%1)").arg(error);
    for (QTextBlock block = MemoLog->document()->begin(); block.isValid(); block = block.next()) {
        if (IsEntryStart(block.text()) && block.text().endsWith(suffix)) {
            QTextCursor cursor(block);
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            MemoLog->setTextCursor(cursor);
            MemoLog->ensureCursorVisible();
            return;
        }
    }
}

QString TForm1::IconTip() {
    const TConsoleTexts& texts = ConsoleTexts(FLanguage);
    QStringList lines{windowTitle()};
    if (TQVRegistry* settings = QVRegistry()) {
        lines.append(QString::fromUtf8(texts.TipPort).arg(settings->ScreenPopPort()));
        const QString rule = QString::fromStdString(settings->ScreenPopConfigFile());
        lines.append(rule.isEmpty()
                         ? QString::fromUtf8(texts.TipNoRuleFile)
                         : QString::fromUtf8(texts.TipRuleFile).arg(QFileInfo(rule).fileName()));
    }
    const std::vector<TPopRecord> records = FPipeline.History().Records();
    if (records.empty()) {
        lines.append(QString::fromUtf8(texts.TipNoPop));
    } else {
        const TPopRecord& last = records.back();
        lines.append(QString::fromUtf8(texts.TipLastPop)
                         .arg(PopTimeText(last).mid(11, 8), PopResultText(last, texts)));
    }
    return lines.join(QLatin1Char('\n'));
}

void TForm1::UpdateIconTip() {
    if (!FIconAdded) {
        return;
    }
    const QString tip = IconTip();
    TMutexLock lock(FIconLock);
    StrPLCopy(FiCondata.szTip, tip);
    const UINT flags = FiCondata.uFlags;
    FiCondata.uFlags = NIF_TIP;
    Shell_NotifyIcon(NIM_MODIFY, FiCondata);
    FiCondata.uFlags = flags;
}
