// Draws SVG pictures into PNG files at fixed sizes, at build time, so that the program
// never reads an SVG file while it starts.
// Usage: renderpictures OUT_DIR SIZES PICTURE.svg... where SIZES is a comma-separated list
// of sides in pixels; writes OUT_DIR/NAME-SIDE.png for every picture and side.
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: renderpictures OUT_DIR SIZES PICTURE.svg...\n");
        return 2;
    }
    // No display and no desktop theme: a build machine may have neither.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("QT_QPA_PLATFORMTHEME");
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    QList<int> sides;
    for (const QByteArray& side : QByteArray(argv[2]).split(',')) {
        bool ok = false;
        sides.append(side.toInt(&ok));
        if (!ok || sides.back() <= 0) {
            std::fprintf(stderr, "renderpictures: bad size %s\n", side.constData());
            return 2;
        }
    }
    for (int i = 3; i < argc; ++i) {
        const QString source = QString::fromLocal8Bit(argv[i]);
        QSvgRenderer renderer(source);
        if (!renderer.isValid()) {
            std::fprintf(stderr, "renderpictures: cannot read %s\n", argv[i]);
            return 1;
        }
        for (const int side : sides) {
            QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            {
                QPainter painter(&image);
                renderer.render(&painter);
            }
            const QString target = out + QLatin1Char('/') + QFileInfo(source).completeBaseName() +
                                   QLatin1Char('-') + QString::number(side) +
                                   QStringLiteral(".png");
            if (!image.save(target, "PNG")) {
                std::fprintf(stderr, "renderpictures: cannot write %s\n", qPrintable(target));
                return 1;
            }
        }
    }
    return 0;
}
