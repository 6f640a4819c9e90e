/*
 * Puts the console's dialog seam onto the desktop's Qt dialogs and turns the console's
 * "Name|*.ext|Name|*.ext" filter strings into Qt name filters. MakeDesktopDialogs hands out a
 * TDesktopDialogs whose only state is the find dialog it keeps between searches. OpenFile and
 * SaveFile build their filter lists with QtNameFilters and map the 1-based FilterIndex onto them.
 * A cancelled dialog comes back as no value from every method that returns an optional.
 */
#include "console/QVConsoleDialogs.h"

#include "workbench/QVFindDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>

namespace {

class TDesktopDialogs : public IConsoleDialogs {
public:
    bool ConfirmYesNo(QWidget* Parent, const QString& Text) override {
        return QMessageBox::question(Parent, QApplication::applicationDisplayName(), Text,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    void ShowMessage(QWidget* Parent, const QString& Text) override {
        QMessageBox::warning(Parent, QApplication::applicationDisplayName(), Text);
    }
    std::optional<QString> OpenFile(QWidget* Parent, const TOpenFileOptions& Options) override {
        QFileDialog dialog(Parent);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setDirectory(Options.InitialDir);
        const QStringList filters = QtNameFilters(Options.Filter);
        dialog.setNameFilters(filters);
        // FilterIndex is 1-based, so with the filters CSV and JSON an index of 2 selects "JSON
        // (*.json)". An index of 0 or 3 selects nothing here and leaves the dialog's own choice.
        if (Options.FilterIndex >= 1 && Options.FilterIndex <= filters.size()) {
            dialog.selectNameFilter(filters[Options.FilterIndex - 1]);
        }
        // A cancel and an accepted dialog with no file both give no value.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        return dialog.selectedFiles().first();
    }
    std::optional<QString> SaveFile(QWidget* Parent, const TOpenFileOptions& Options) override {
        QFileDialog dialog(Parent);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDirectory(Options.InitialDir);
        const QStringList filters = QtNameFilters(Options.Filter);
        dialog.setNameFilters(filters);
        if (Options.FilterIndex >= 1 && Options.FilterIndex <= filters.size()) {
            dialog.selectNameFilter(filters[Options.FilterIndex - 1]);
        }
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        QString file = dialog.selectedFiles().first();
        // An extension is added only when the typed name has none, so a name such as "report.txt"
        // is kept as typed even under the CSV filter.
        if (QFileInfo(file).suffix().isEmpty()) {
            // "Name (*.ext)": the chosen filter's extension.
            const QString filter = dialog.selectedNameFilter();
            const qsizetype star = filter.indexOf(QLatin1String("*."));
            if (star >= 0) {
                // With "CSV (*.csv)", mid from the dot gives ".csv)" and chopped(1) drops the ")",
                // so "report" becomes "report.csv".
                file += filter.mid(star + 1).chopped(1);
            }
        }
        return file;
    }
    std::optional<QString> InputQuery(QWidget* Parent, const QString& Title, const QString& Prompt,
                                      const QString& Default) override {
        bool ok = false;
        const QString answer =
            QInputDialog::getText(Parent, Title, Prompt, QLineEdit::Normal, Default, &ok);
        // ok is false only on cancel, so an accepted empty answer still returns a value: the empty
        // string.
        return ok ? std::optional<QString>(answer) : std::nullopt;
    }
    std::optional<QString> BrowseForFolder(QWidget* Parent, const QString& Title,
                                           const QString& Root) override {
        const QString folder = QFileDialog::getExistingDirectory(Parent, Title, Root);
        // getExistingDirectory returns an empty string on cancel, and that empty string becomes no
        // value.
        return folder.isEmpty() ? std::nullopt : std::optional<QString>(folder);
    }
    void ShowFind(QWidget* Parent, const QString& Text, TFindNext FindNext) override {
        // One find dialog per window, kept for the next search.
        if (!FFind || FFind->parentWidget() != Parent) {
            // A dialog made for another parent is deleted and a new one is made for Parent.
            // Because FFind is a QPointer, a dialog that Qt deleted along with its parent reads as
            // null and is made again.
            delete FFind;
            FFind = new TFindDialog(Parent);
        }
        FFind->Start(Text, std::move(FindNext));
    }

private:
    // The guarded pointer turns null when the dialog is destroyed elsewhere, for example together
    // with its parent window.
    QPointer<TFindDialog> FFind;
};

} // namespace

std::unique_ptr<IConsoleDialogs> MakeDesktopDialogs() {
    return std::make_unique<TDesktopDialogs>();
}

// Reads Filter as name/pattern pairs and joins each pair as "Name (patterns)", with ';' between
// patterns turned into the space that Qt's filters use. "CSV|*.csv|JSON|*.json" gives "CSV
// (*.csv)" and "JSON (*.json)". A trailing name without a pattern is dropped, and an empty Filter
// splits into one part and so gives no filters.
QStringList QtNameFilters(const QString& Filter) {
    const QStringList parts = Filter.split('|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        filters.append(
            QStringLiteral("%1 (%2)").arg(parts[i], QString(parts[i + 1]).replace(';', ' ')));
    }
    return filters;
}
