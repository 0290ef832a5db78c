#include "ui/ProgramStyle.h"

#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOption>

#include <algorithm>
#include <initializer_list>

namespace {

// The common pictures Fusion and Windows show for the toolbar's extension arrows; greyed
// menu entries that can be made current; checked menu entries with a picture marked.
class CProgramStyle : public QProxyStyle {
public:
    explicit CProgramStyle(const QString& key) : QProxyStyle(key) {}

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        const bool rtl = (option != nullptr ? option->direction
                                            : QApplication::layoutDirection()) == Qt::RightToLeft;
        // Every toolbar asks whenever it lays itself out: each arrow is decoded once.
        if (which == SP_ToolBarHorizontalExtensionButton) {
            QIcon& icon = rtl ? m_horizontalRtl : m_horizontal;
            if (icon.isNull()) {
                icon = Common(rtl ? QStringLiteral("toolbar-ext-h-rtl-")
                                  : QStringLiteral("toolbar-ext-h-"),
                              {8, 16, 32});
            }
            return icon;
        }
        if (which == SP_ToolBarVerticalExtensionButton) {
            if (m_vertical.isNull()) {
                m_vertical = Common(QStringLiteral("toolbar-ext-v-"), {5, 10, 20});
            }
            return m_vertical;
        }
        return QProxyStyle::standardIcon(which, option, widget);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        // Fusion marks only enabled entries as current; a greyed current entry gets a faint
        // mark, so that the keyboard's place in the menu can be seen.
        const bool menu = qobject_cast<const QMenu*>(widget) != nullptr;
        if (element == CE_MenuItem && menu && (option->state & State_Selected) &&
            !(option->state & State_Enabled)) {
            QColor mark = option->palette.color(QPalette::Active, QPalette::Highlight);
            mark.setAlpha(60);
            painter->fillRect(option->rect, mark);
        }
        QProxyStyle::drawControl(element, option, painter, widget);
        // A checked entry with a picture shows the picture in a sunken frame only, which is
        // hard to see: a check mark is drawn on the picture's lower right corner. Only in
        // menus: a combo box's list draws its entries as menu entries too.
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element == CE_MenuItem && menu && item != nullptr &&
            item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked &&
            !item->icon.isNull()) {
            DrawCheckOnPicture(*item, painter, widget);
        }
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        // A greyed menu entry can be pointed at and reached with the arrow keys, so that
        // the status bar says what it would do.
        if (hint == SH_Menu_AllowActiveAndDisabled) {
            return 1;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    void DrawCheckOnPicture(const QStyleOptionMenuItem& item, QPainter* painter,
                            const QWidget* widget) const {
        // Where the styles put the picture: centred in the check column at the left.
        const int side = pixelMetric(PM_SmallIconSize, &item, widget);
        const QRect column(item.rect.x() + 4, item.rect.y(), std::max(item.maxIconWidth, 20),
                           item.rect.height());
        QRect picture(0, 0, side, side);
        picture.moveCenter(column.center());
        picture = visualRect(item.direction, item.rect, picture);
        const int mark = std::max(9, side * 5 / 8);
        const QRect box(picture.right() - mark + 3, picture.bottom() - mark + 3, mark, mark);
        const bool enabled = (item.state & State_Enabled) != 0;
        const QPalette::ColorGroup group = enabled ? QPalette::Active : QPalette::Disabled;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(item.palette.color(group, QPalette::Mid));
        painter->setBrush(item.palette.color(group, QPalette::Base));
        painter->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        QPen tick(item.palette.color(group, QPalette::Text), std::max(1.5, mark / 6.0));
        tick.setCapStyle(Qt::RoundCap);
        tick.setJoinStyle(Qt::RoundJoin);
        painter->setPen(tick);
        const QRectF in = QRectF(box).adjusted(mark / 5.0, mark / 5.0, -mark / 5.0, -mark / 5.0);
        const QPointF points[] = {{in.left(), in.center().y()},
                                  {in.left() + in.width() * 0.4, in.bottom()},
                                  {in.right(), in.top()}};
        painter->drawPolyline(points, 3);
        painter->restore();
    }

    static QIcon Common(const QString& stem, std::initializer_list<int> sides) {
        QIcon icon;
        for (const int side : sides) {
            QImageReader reader(QStringLiteral(":/qt-project.org/styles/commonstyle/images/") +
                                    stem + QString::number(side) + QStringLiteral(".png"),
                                "png");
            reader.setAutoDetectImageFormat(false);
            const QImage image = reader.read();
            if (!image.isNull()) {
                icon.addPixmap(QPixmap::fromImage(image));
            }
        }
        return icon;
    }

    mutable QIcon m_horizontal;
    mutable QIcon m_horizontalRtl;
    mutable QIcon m_vertical;
};

} // namespace

void UseProgramStyle() {
    // Other styles draw these arrows their own way, and some expect to be the style itself.
    const QString chosen = QApplication::style()->name();
    if (chosen == QLatin1String("fusion") || chosen == QLatin1String("windows")) {
        QApplication::setStyle(new CProgramStyle(chosen));
    }
}
