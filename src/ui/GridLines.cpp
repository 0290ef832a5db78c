#include "ui/GridLines.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {

class CGridLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        const QWidget* widget = option.widget;
        const QStyle* style = widget != nullptr ? widget->style() : nullptr;
        const int hint = style != nullptr
                             ? style->styleHint(QStyle::SH_Table_GridLineColor, &option, widget)
                             : -1;
        const QColor color = hint != -1 ? QColor::fromRgba(static_cast<QRgb>(hint))
                                        : option.palette.color(QPalette::Mid);
        painter->save();
        painter->setPen(color);
        const QRect r = option.rect;
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->restore();
    }
};

} // namespace

void ShowGridLines(QAbstractItemView* view) {
    view->setItemDelegate(new CGridLineDelegate(view));
}
