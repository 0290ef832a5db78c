#include "ui/Pictures.h"

#include <QApplication>
#include <QDir>
#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <utility>

// The pictures live in a static library, whose resources must be registered by hand.
static void EnsurePictureResources() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(pictures);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace pictures {
namespace {

// The sides each picture was drawn at, smallest first, for sharp pictures on screens that
// scale too; the program's icon has more. A picture drawn at another side is made from the
// next larger one.
const QList<int> kSides = {16, 24, 32, 48, 64, 96};
const QList<int> kProgramIconSides = {16, 24, 32, 48, 64, 128};
// The sides a picture offers to whoever takes all it has (the window manager's icon
// takes every one): the larger ones are only drawn when asked for.
constexpr int kLargestOffered = 64;

QString FileOf(const QString& name, int side) {
    return QStringLiteral(":/icons/") + name + QLatin1Char('-') + QString::number(side) +
           QStringLiteral(".png");
}

// A PNG file's picture. The format is given and not guessed, so that no image plugin is
// loaded to look at the file.
QImage Decode(const QString& file) {
    QImageReader reader(file, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read().convertToFormat(QImage::Format_ARGB32);
}

// Pictures decoded on another thread before they were asked for, by file; each is handed
// out once.
struct DecodedAhead {
    std::mutex lock;
    std::unordered_map<QString, QImage> images;
};

DecodedAhead& Ahead() {
    static DecodedAhead ahead;
    return ahead;
}

// The PNG as drawn at that side.
QImage Load(const QString& name, int side) {
    EnsurePictureResources();
    const QString file = FileOf(name, side);
    {
        DecodedAhead& ahead = Ahead();
        const std::lock_guard<std::mutex> hold(ahead.lock);
        if (const auto it = ahead.images.find(file); it != ahead.images.end()) {
            QImage image = std::move(it->second);
            ahead.images.erase(it);
            return image;
        }
    }
    return Decode(file);
}

// Hot: a touch brighter and more vivid, so the button under the pointer stands out. A
// picture holds few distinct colours, so each is worked out once.
QImage Hot(QImage image) {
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

// The looks other than the normal one: the toolbar's own hot and disabled looks, or those
// the style makes, as for any other icon.
enum class Looks { Style, Toolbar };

// A picture made from its PNG files only at the sizes and in the looks asked for, each
// once: the nearest side drawn at or above the one asked for, scaled down when none fits.
class PictureEngine : public QIconEngine {
public:
    PictureEngine(QString name, const QList<int>& sides, Looks looks)
        : m_name(std::move(name)), m_sides(sides), m_looks(looks) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        const int side = std::max(1, std::min(size.width(), size.height()));
        const std::uint64_t key = (static_cast<std::uint64_t>(side) << 8) | mode;
        const auto it = m_drawn.find(key);
        if (it != m_drawn.end()) {
            return it->second;
        }
        return m_drawn.emplace(key, Draw(side, mode)).first->second;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        // As many pixels as the device shows in the rectangle.
        const qreal scale =
            painter->device() != nullptr ? painter->device()->devicePixelRatio() : 1.0;
        painter->drawPixmap(rect, pixmap(rect.size() * scale, mode, state));
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const int side : m_sides) {
            if (side <= kLargestOffered) {
                sizes.append(QSize(side, side));
            }
        }
        return sizes;
    }

    QString key() const override { return QStringLiteral("tallowby-picture"); }
    QIconEngine* clone() const override { return new PictureEngine(m_name, m_sides, m_looks); }

private:
    QPixmap Draw(int side, QIcon::Mode mode) const {
        const auto drawn = std::lower_bound(m_sides.begin(), m_sides.end(), side);
        QImage image = Load(m_name, drawn != m_sides.end() ? *drawn : m_sides.back());
        if (image.width() != side) {
            image = image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32);
        }
        if (m_looks == Looks::Toolbar) {
            return QPixmap::fromImage(mode == QIcon::Active     ? Hot(std::move(image))
                                      : mode == QIcon::Disabled ? Disabled(std::move(image))
                                                                : image);
        }
        QPixmap normal = QPixmap::fromImage(image);
        if (mode == QIcon::Normal ||
            qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
            return normal;
        }
        QStyleOption option;
        option.palette = QApplication::palette();
        return QApplication::style()->generatedIconPixmap(mode, normal, &option);
    }

    QString m_name;
    QList<int> m_sides;
    Looks m_looks;
    std::unordered_map<std::uint64_t, QPixmap> m_drawn;
};

} // namespace

QIcon Icon(const QString& name) {
    return QIcon(new PictureEngine(name, kSides, Looks::Style));
}

QIcon ToolbarIcon(const QString& name) {
    return QIcon(new PictureEngine(name, kSides, Looks::Toolbar));
}

QIcon ProgramIcon() {
    return QIcon(new PictureEngine(QStringLiteral("ostrel"), kProgramIconSides, Looks::Style));
}

std::future<void> DecodeAhead() {
    EnsurePictureResources();
    return std::async(std::launch::async, [] {
        // The window's first paint shows pictures at 16 and 24 pixels; the window manager
        // takes the program's icon at every side offered.
        const QString smallest = QStringLiteral("-16.png");
        QStringList files;
        const QStringList names =
            QDir(QStringLiteral(":/icons")).entryList({u'*' + smallest}, QDir::Files);
        for (QString name : names) {
            name.chop(smallest.size());
            const bool program = name == QLatin1String("ostrel");
            for (const int side : program ? kProgramIconSides : QList<int>{16, 24}) {
                if (side <= kLargestOffered) {
                    files.append(FileOf(name, side));
                }
            }
        }
        for (const QString& file : files) {
            QImage image = Decode(file);
            DecodedAhead& ahead = Ahead();
            const std::lock_guard<std::mutex> hold(ahead.lock);
            ahead.images.try_emplace(file, std::move(image));
        }
    });
}

std::size_t PicturesDecodedAhead() {
    DecodedAhead& ahead = Ahead();
    const std::lock_guard<std::mutex> hold(ahead.lock);
    return ahead.images.size();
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
