#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

class QTableWidget;
class QTableWidgetItem;

using TKeyValuePair = std::pair<QString, QString>;

// The rules of the contact key/value editor over its two-column grid (key, value). The grid
// always shows at least one data row: an editor that holds no pairs shows one empty row. The
// user edits keys and values, adds a row with Insert (or Down on the last row) and deletes the
// current row with Ctrl+Delete; a key the user types that another row already has (compared
// without regard to case) is refused and the cell keeps its previous key. Rows appended by
// AppendRow are not checked. GUI thread only.
class TKeyValueEditor : public QObject {
public:
    // Refused receives the message of a refused key. Grid must outlive this object.
    TKeyValueEditor(QTableWidget* Grid, std::function<void(const QString&)> Refused);

    // The grid's data rows in display order (the one empty row of an empty editor included).
    std::vector<TKeyValuePair> Rows() const;
    // The number of pairs the editor holds: the grid's rows, or 0 when it shows only the empty
    // row.
    int StoredRowCount() const;
    // What a test run passes: for each data row, its key and the value of the first row with
    // that key (compared without regard to case).
    std::vector<TKeyValuePair> PairsForTestRun() const;

    // Appends a row, without the duplicate check; an empty editor's empty row takes it.
    void AppendRow(const QString& Key, const QString& Value);
    // Empties the editor: deletes the stored rows from the last to the first; the grid then
    // shows its one empty row.
    void Clear();
    // Inserts an empty row at Row (0 to the row count) and starts editing its key.
    void InsertRow(int Row);
    // Deletes the data row Row; the last one leaves the empty row.
    void DeleteRow(int Row);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QString Cell(int Row, int Column) const;
    void SetRow(int Row, const QString& Key, const QString& Value);
    void EnsureOneRow();
    void ItemChanged(QTableWidgetItem* Item);

    QTableWidget* const FGrid;
    std::function<void(const QString&)> FRefused;
    // True while this object changes the grid itself, so its changes are not checked.
    bool FUpdating = false;
};
