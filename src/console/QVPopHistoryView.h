#pragma once

#include "console/QVConsoleTexts.h"
#include "pipeline/QVPopHistory.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QPushButton;
class QTableWidget;

// The window that lists the pop history, newest first: time, contactId, popEvent, result and the
// stages' times; the chosen pop's pairs below. Replay (or a double click) hands the chosen pop to
// OnReplay; Export asks OnExport to write the records; Clear asks OnClear to empty the history.
// GUI thread only.
class TPopHistoryView : public QWidget {
    Q_OBJECT

public:
    TPopHistoryView(const TConsoleTexts& Texts, QWidget* Parent);

    std::function<void(const TPopRecord&)> OnReplay;
    std::function<void()> OnExport;
    std::function<void()> OnClear;

    // Shows Records (oldest first, as the history gives them); the chosen pop stays chosen
    // while it is listed.
    void Show(std::vector<TPopRecord> Records);
    // The pop chosen now, if any.
    std::optional<TPopRecord> Chosen() const;
    // Chooses the pop in row Row (0 is the newest).
    void Choose(int Row);
    // Hands the chosen pop to OnReplay.
    void Replay();

    QTableWidget* Pops = nullptr;
    QTableWidget* Pairs = nullptr;
    QPushButton* ReplayButton = nullptr;
    QPushButton* ExportButton = nullptr;
    QPushButton* ClearButton = nullptr;

private:
    void ShowPairs();

    const TConsoleTexts& FTexts;
    // The records shown, newest first (the rows' order).
    std::vector<TPopRecord> FRecords;
};
