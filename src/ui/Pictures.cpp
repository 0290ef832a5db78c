#include "ui/Pictures.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>
#include <QSvgRenderer>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>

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

QImage Render(QSvgRenderer& renderer, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

// Hot: a touch brighter and more vivid, so the button under the pointer stands out. A
// picture holds few distinct colours, so each is worked out once.
QImage Hot(QImage image) {
    image = image.convertToFormat(QImage::Format_ARGB32);
    std::unordered_map<QRgb, QRgb> done;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const auto [at, fresh] = done.try_emplace(line[x], line[x]);
            if (fresh) {
                QColor c = QColor::fromRgba(line[x]);
                if (c.alpha() != 0) {
                    float h = 0, s = 0, l = 0, a = 0;
                    c.getHslF(&h, &s, &l, &a);
                    c.setHslF(h, std::min(1.0f, s * 1.15f), std::min(1.0f, l * 1.08f + 0.03f), a);
                    at->second = c.rgba();
                }
            }
            line[x] = at->second;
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

namespace {

// A toolbar picture drawn from its SVG only at the sizes and in the looks asked for, each
// once: a bar shows one size, and most buttons are never hot.
class ToolbarIconEngine : public QIconEngine {
public:
    explicit ToolbarIconEngine(QString path) : m_path(std::move(path)) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        const int side = std::max(1, std::min(size.width(), size.height()));
        const std::uint64_t key = (static_cast<std::uint64_t>(side) << 8) | mode;
        const auto it = m_drawn.find(key);
        if (it != m_drawn.end()) {
            return it->second;
        }
        if (!m_renderer) {
            m_renderer = std::make_unique<QSvgRenderer>(m_path);
        }
        const QImage normal = Render(*m_renderer, side);
        const QImage look = mode == QIcon::Active     ? Hot(normal)
                            : mode == QIcon::Disabled ? Disabled(normal)
                                                      : normal;
        return m_drawn.emplace(key, QPixmap::fromImage(look)).first->second;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48)};
    }

    QIconEngine* clone() const override { return new ToolbarIconEngine(m_path); }

private:
    QString m_path;
    std::unique_ptr<QSvgRenderer> m_renderer; // read at the first drawing
    std::unordered_map<std::uint64_t, QPixmap> m_drawn;
};

} // namespace

QIcon ToolbarIcon(const QString& name) {
    return QIcon(new ToolbarIconEngine(PathOf(name)));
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
