/*
 * Decides for each cell whether its text fits and answers tooltip requests with the whole text
 * only when it does not. ShowWholeValues installs this delegate on a view, together with middle
 * elision and, for tables, no word wrap.
 */
#include "console/QVFullTextDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QStyle>
#include <QTableView>
#include <QToolTip>

bool TFullTextDelegate::TextIsCut(const QStyleOptionViewItem& Option, const QString& Text) {
    const QStyle* style = Option.widget ? Option.widget->style() : QApplication::style();
    // The room for text: the cell less the style's margins on both sides.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Option.widget) + 1;
    return Option.fontMetrics.horizontalAdvance(Text) > Option.rect.width() - 2 * margin;
}

bool TFullTextDelegate::helpEvent(QHelpEvent* Event, QAbstractItemView* View,
                                  const QStyleOptionViewItem& Option, const QModelIndex& Index) {
    // Only tooltip events with an event and a view are handled here; all others go to the base
    // class.
    if (Event == nullptr || View == nullptr || Event->type() != QEvent::ToolTip) {
        return QStyledItemDelegate::helpEvent(Event, View, Option, Index);
    }
    const QString text = Index.data(Qt::DisplayRole).toString();
    if (TextIsCut(Option, text)) {
        QToolTip::showText(Event->globalPos(), text, View);
    } else {
        QToolTip::hideText();
    }
    // Returns true in both branches, so the event counts as handled and a stale tooltip is hidden
    // when the text fits.
    return true;
}

void ShowWholeValues(QAbstractItemView* View) {
    View->setTextElideMode(Qt::ElideMiddle);
    // The view is the delegate's parent, so the delegate is deleted with the view.
    View->setItemDelegate(new TFullTextDelegate(View));
    if (auto* table = qobject_cast<QTableView*>(View)) {
        table->setWordWrap(false);
    }
}
