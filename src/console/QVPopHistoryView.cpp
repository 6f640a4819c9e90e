/*
 * Builds the pop history window: a grid of pops above a grid of the chosen pop's pairs, split
 * vertically, with Replay, Export and Clear buttons. Show stores a reversed copy of the records,
 * so row i is always FRecords[i]. Chosen maps the selected row back to its record, and every
 * selection change goes through ShowPairs to refill the pairs and set the Replay button. The
 * buttons and a double click act only through the On... callbacks the owner sets.
 */
#include "console/QVPopHistoryView.h"

#include "console/QVFullTextDelegate.h"
#include "console/QVPopHistoryFormat.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Each grid is read-only with one selectable row at a time and no row headers. ShowWholeValues
// adds middle elision and tooltips for cut values.
QTableWidget* NewGrid(const QStringList& Titles, QWidget* Parent) {
    auto* grid = new QTableWidget(0, int(Titles.size()), Parent);
    grid->setHorizontalHeaderLabels(Titles);
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->horizontalHeader()->setStretchLastSection(true);
    ShowWholeValues(grid);
    return grid;
}

// The grid takes ownership of each item handed to setItem.
QTableWidgetItem* Cell(const QString& Text) {
    return new QTableWidgetItem(Text);
}

} // namespace

// Qt::Window makes the view its own top-level window even though it has a parent.
TPopHistoryView::TPopHistoryView(const TConsoleTexts& Texts, QWidget* Parent)
    : QWidget(Parent, Qt::Window)
    , FTexts(Texts) {
    setObjectName("PopHistoryView");
    setWindowTitle(QString::fromUtf8(Texts.HistoryTitle));
    resize(860, 480);
    Pops = NewGrid({QString::fromUtf8(Texts.HistoryTime), QString::fromUtf8(Texts.HistoryContactId),
                    QString::fromUtf8(Texts.HistoryPopEvent),
                    QString::fromUtf8(Texts.HistoryResult), QString::fromUtf8(Texts.HistoryStages)},
                   this);
    Pops->setObjectName("PopHistoryPops");
    Pairs = NewGrid({QStringLiteral("Nyckel"), QStringLiteral("Värde")}, this);
    Pairs->setObjectName("PopHistoryPairs");
    // The time whole; the result gets the room the stages leave it.
    const QFontMetrics metrics = Pops->fontMetrics();
    const int padding = 3 * metrics.averageCharWidth();
    // The time column gets the width of a full timestamp in the grid's font plus three average
    // characters of padding.
    Pops->setColumnWidth(0, metrics.horizontalAdvance(QStringLiteral("2026-12-31 23:59:59.999")) +
                                padding);
    Pops->setColumnWidth(1, 90);
    Pops->setColumnWidth(2, 80);
    Pops->setColumnWidth(3, 230);
    Pairs->setColumnWidth(0, 160);

    ReplayButton = new QPushButton(QString::fromUtf8(Texts.HistoryReplay), this);
    ExportButton = new QPushButton(QString::fromUtf8(Texts.HistoryExport), this);
    ClearButton = new QPushButton(QString::fromUtf8(Texts.HistoryClear), this);
    // Export and Clear do nothing while their callback is unset; Replay checks OnReplay itself.
    connect(ReplayButton, &QPushButton::clicked, this, [this] { Replay(); });
    connect(ExportButton, &QPushButton::clicked, this, [this] {
        if (OnExport) {
            OnExport();
        }
    });
    connect(ClearButton, &QPushButton::clicked, this, [this] {
        if (OnClear) {
            OnClear();
        }
    });
    // Each selection change refills the pairs grid and sets whether Replay is enabled.
    connect(Pops, &QTableWidget::itemSelectionChanged, this, [this] { ShowPairs(); });
    connect(Pops, &QTableWidget::cellDoubleClicked, this, [this] { Replay(); });

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(Pops);
    splitter->addWidget(Pairs);
    splitter->setSizes({300, 160});
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ReplayButton);
    buttons->addStretch();
    buttons->addWidget(ExportButton);
    buttons->addWidget(ClearButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter);
    layout->addLayout(buttons);
    // The view starts with no pop chosen: the pairs grid is empty and Replay is disabled.
    ShowPairs();
}

void TPopHistoryView::Show(std::vector<TPopRecord> Records) {
    // The chosen record is read before FRecords is replaced, because Chosen maps the selected row
    // through FRecords.
    const std::optional<TPopRecord> chosen = Chosen();
    // Reversing the copy puts the newest record in row 0.
    FRecords.assign(Records.rbegin(), Records.rend());
    Pops->setRowCount(int(FRecords.size()));
    int chosenRow = -1;
    for (int row = 0; row < int(FRecords.size()); ++row) {
        const TPopRecord& record = FRecords[size_t(row)];
        Pops->setItem(row, 0, Cell(PopTimeText(record)));
        Pops->setItem(row, 1, Cell(QString::fromStdString(record.ContactId)));
        Pops->setItem(row, 2, Cell(QString::fromStdString(record.PopEvent)));
        Pops->setItem(row, 3, Cell(PopResultText(record, FTexts)));
        Pops->setItem(row, 4, Cell(PopStagesText(record)));
        // The earlier choice is found again by Id, not by row, because a new pop moves every older
        // row down by one.
        if (chosen && chosen->Id == record.Id) {
            chosenRow = row;
        }
    }
    if (chosenRow >= 0) {
        Choose(chosenRow);
    } else {
        // With no match, for example after the history is cleared, nothing stays selected.
        Pops->clearSelection();
    }
    // Called again directly, since reselecting the same row or clearing an empty selection may not
    // emit itemSelectionChanged.
    ShowPairs();
}

// Uses the top row of the first selection range; in single selection that is the one chosen row. A
// row outside FRecords gives no value.
std::optional<TPopRecord> TPopHistoryView::Chosen() const {
    const QList<QTableWidgetSelectionRange> ranges = Pops->selectedRanges();
    if (ranges.isEmpty()) {
        return std::nullopt;
    }
    const int row = ranges.first().topRow();
    if (row < 0 || row >= int(FRecords.size())) {
        return std::nullopt;
    }
    return FRecords[size_t(row)];
}

void TPopHistoryView::Choose(int Row) {
    Pops->selectRow(Row);
}

void TPopHistoryView::Replay() {
    const std::optional<TPopRecord> chosen = Chosen();
    // Does nothing when no pop is chosen or OnReplay is unset. The record passed on is the copy
    // that Chosen returned.
    if (chosen && OnReplay) {
        OnReplay(*chosen);
    }
}

void TPopHistoryView::ShowPairs() {
    const std::optional<TPopRecord> chosen = Chosen();
    // The conditional yields a temporary vector, a copy of the pairs or an empty one, which the
    // const reference keeps alive until the function ends.
    const auto& pairs = chosen ? chosen->Pairs : std::vector<std::pair<std::string, std::string>>();
    Pairs->setRowCount(int(pairs.size()));
    for (int row = 0; row < int(pairs.size()); ++row) {
        Pairs->setItem(row, 0, Cell(QString::fromStdString(pairs[size_t(row)].first)));
        Pairs->setItem(row, 1, Cell(QString::fromStdString(pairs[size_t(row)].second)));
    }
    // Replay is enabled only while a pop is chosen.
    ReplayButton->setEnabled(chosen.has_value());
}
