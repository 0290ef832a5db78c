#include "ui/Pictures.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>
#include <QSvgRenderer>

// The pictures live in a static library, whose resources must be registered by hand.
static void EnsurePictureResources() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace pictures {
namespace {

QString PathOf(const QString& name) {
    EnsurePictureResources();
    return QStringLiteral(":/icons/") + name + QStringLiteral(".svg");
}

QImage Render(const QString& name, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(PathOf(name));
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

// Hot: a touch brighter and more vivid, so the button under the pointer stands out.
QImage Hot(QImage image) {
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            QColor c = QColor::fromRgba(line[x]);
            if (c.alpha() == 0) {
                continue;
            }
            float h = 0, s = 0, l = 0, a = 0;
            c.getHslF(&h, &s, &l, &a);
            c.setHslF(h, std::min(1.0f, s * 1.15f), std::min(1.0f, l * 1.08f + 0.03f), a);
            line[x] = c.rgba();
        }
    }
    return image;
}

// Disabled: grey and faded.
QImage Disabled(QImage image) {
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            const int grey = (qRed(p) * 11 + qGreen(p) * 16 + qBlue(p) * 5) / 32;
            const int light = 128 + grey / 2;
            line[x] = qRgba(light, light, light, qAlpha(p) * 3 / 5);
        }
    }
    return image;
}

} // namespace

QIcon Icon(const QString& name) {
    return QIcon(PathOf(name));
}

QIcon ToolbarIcon(const QString& name) {
    QIcon icon;
    for (int size : {16, 24, 32, 48}) {
        const QImage normal = Render(name, size);
        icon.addPixmap(QPixmap::fromImage(normal), QIcon::Normal);
        icon.addPixmap(QPixmap::fromImage(Hot(normal)), QIcon::Active);
        icon.addPixmap(QPixmap::fromImage(Disabled(normal)), QIcon::Disabled);
    }
    return icon;
}

QIcon ProgramIcon() {
    return Icon(QStringLiteral("ostrel"));
}

void UseDesktopIconTheme() {
    // Some platform plugins (offscreen, minimal) know no icon folders: use the XDG ones.
    QStringList paths = QIcon::themeSearchPaths();
    QStringList dataDirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString& dir : dataDirs) {
        const QString icons = dir + QStringLiteral("/icons");
        if (!paths.contains(icons)) {
            paths.append(icons);
        }
    }
    QIcon::setThemeSearchPaths(paths);
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor")) {
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    }
}

} // namespace pictures
