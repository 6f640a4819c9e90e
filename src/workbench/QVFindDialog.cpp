#include "workbench/QVFindDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFindDialog::TFindDialog(QWidget* Parent)
    : QDialog(Parent) {
    setObjectName("FindDialog");
    setWindowTitle(tr("Find"));
    FText = new QLineEdit(this);
    FWholeWord = new QCheckBox(tr("Match &whole word only"), this);
    FMatchCase = new QCheckBox(tr("Match &case"), this);
    auto* direction = new QGroupBox(tr("Direction"), this);
    auto* up = new QRadioButton(tr("&Up"), direction);
    FDown = new QRadioButton(tr("&Down"), direction);
    FDown->setChecked(true);
    auto* directionLayout = new QHBoxLayout(direction);
    directionLayout->addWidget(up);
    directionLayout->addWidget(FDown);

    auto* buttons = new QDialogButtonBox(Qt::Vertical, this);
    QPushButton* findNext = buttons->addButton(tr("&Find Next"), QDialogButtonBox::ActionRole);
    findNext->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(findNext, &QPushButton::clicked, this, [this] { FindNextClicked(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(FText, &QLineEdit::textChanged, findNext,
            [findNext](const QString& Text) { findNext->setEnabled(!Text.isEmpty()); });

    auto* textRow = new QHBoxLayout;
    auto* label = new QLabel(tr("Fi&nd what:"), this);
    label->setBuddy(FText);
    textRow->addWidget(label);
    textRow->addWidget(FText);
    auto* options = new QHBoxLayout;
    auto* checks = new QVBoxLayout;
    checks->addWidget(FWholeWord);
    checks->addWidget(FMatchCase);
    options->addLayout(checks);
    options->addWidget(direction);
    auto* left = new QVBoxLayout;
    left->addLayout(textRow);
    left->addLayout(options);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addWidget(buttons);
}

void TFindDialog::Start(const QString& Text, TFindNext FindNext) {
    FFindNext = std::move(FindNext);
    if (!Text.isEmpty()) {
        FText->setText(Text);
    }
    FText->selectAll();
    show();
    raise();
    activateWindow();
    FText->setFocus();
}

TFindRequest TFindDialog::Request() const {
    return {FText->text(), FMatchCase->isChecked(), FWholeWord->isChecked(), FDown->isChecked()};
}

void TFindDialog::FindNextClicked() {
    const TFindRequest request = Request();
    if (FFindNext && !FFindNext(request)) {
        QMessageBox::information(this, windowTitle(), tr("Cannot find \"%1\"").arg(request.Text));
    }
}
