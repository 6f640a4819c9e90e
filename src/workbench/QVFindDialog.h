#pragma once

#include "workbench/QVScriptFind.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QLineEdit;
class QRadioButton;

// The desktop's find dialog: find text, whole word, match case and direction, with Find Next
// and Cancel. Modeless; each Find Next hands the request to FindNext, and a search that finds
// nothing says so in a message box.
class TFindDialog : public QDialog {
    Q_OBJECT

public:
    using TFindNext = std::function<bool(const TFindRequest&)>;

    explicit TFindDialog(QWidget* Parent);
    // Shows the dialog with Text as the find text, searching with FindNext.
    void Start(const QString& Text, TFindNext FindNext);

private:
    void FindNextClicked();
    TFindRequest Request() const;

    TFindNext FFindNext;
    QLineEdit* FText;
    QCheckBox* FWholeWord;
    QCheckBox* FMatchCase;
    QRadioButton* FDown;
};
