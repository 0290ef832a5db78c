#include "ui/ProgramStyle.h"

#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOption>

#include <initializer_list>

namespace {

// The common pictures Fusion and Windows show for the toolbar's extension arrows.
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

private:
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
