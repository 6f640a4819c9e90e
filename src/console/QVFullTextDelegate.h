#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;

// Shows a cell's whole text as its tooltip when the cell is too narrow for it; the cell itself
// elides in the middle (the view's elide mode), so both ends of a long value stay in sight.
class TFullTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* Event, QAbstractItemView* View, const QStyleOptionViewItem& Option,
                   const QModelIndex& Index) override;

    // Whether Text needs more room than a cell of Option's size and font gives it.
    static bool TextIsCut(const QStyleOptionViewItem& Option, const QString& Text);
};

// Makes View's cells one line high, eliding in the middle, with TFullTextDelegate's tooltips.
void ShowWholeValues(QAbstractItemView* View);
