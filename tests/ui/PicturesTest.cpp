// The program's pictures: drawn from the PNG files made at build time, sharp at every side
// they were drawn at, on screens that scale too, and with the toolbar's own looks.
#undef QT_NO_CAST_FROM_ASCII

#include "gui/GuiMain.h"

#include "ui/Pictures.h"
#include "ui/ProgramStyle.h"

#include <QApplication>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOption>

#include <QPainter>
#include <QTest>

namespace {

QImage Argb(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// Whether any pixel shows something (a picture is not empty).
bool Drawn(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

class PicturesTest : public QObject {
    Q_OBJECT
private slots:
    void everyPictureIsDrawnAtTheSidesAskedFor() {
        for (const char* name : {"item", "class", "directory", "search", "about", "ostrel"}) {
            const QIcon icon = QString::fromLatin1(name) == "ostrel"
                                   ? pictures::ProgramIcon()
                                   : pictures::Icon(QString::fromLatin1(name));
            for (const int side : {16, 20, 24, 48, 100}) {
                const QPixmap pixmap = icon.pixmap(QSize(side, side));
                QCOMPARE(pixmap.size(), QSize(side, side));
                QVERIFY2(Drawn(Argb(pixmap)), name);
            }
        }
    }

    // Item views paint icons into a device that may scale: the picture drawn must be the
    // one for the device's pixels, not a smaller one stretched.
    void paintingOnAScalingScreenUsesTheLargerPicture() {
        const QIcon icon = pictures::Icon(QStringLiteral("class"));
        QImage painted(32, 32, QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        painted.setDevicePixelRatio(2.0);
        {
            QPainter painter(&painted);
            icon.paint(&painter, QRect(0, 0, 16, 16));
        }
        QImage sharp = Argb(icon.pixmap(QSize(32, 32)));
        QImage stretched = Argb(icon.pixmap(QSize(16, 16)))
                               .scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               .convertToFormat(QImage::Format_ARGB32);
        painted.setDevicePixelRatio(1.0);
        const QImage result = painted.convertToFormat(QImage::Format_ARGB32);
        QVERIFY(sharp != stretched);
        QCOMPARE(result, sharp);
    }

    void theToolbarLooksDiffer() {
        const QIcon icon = pictures::ToolbarIcon(QStringLiteral("search"));
        const QImage normal = Argb(icon.pixmap(QSize(24, 24), QIcon::Normal));
        const QImage hot = Argb(icon.pixmap(QSize(24, 24), QIcon::Active));
        const QImage disabled = Argb(icon.pixmap(QSize(24, 24), QIcon::Disabled));
        QVERIFY(Drawn(normal));
        QVERIFY(hot != normal);
        QVERIFY(disabled != normal);
        // Disabled is grey: every pixel's red, green and blue are the same.
        for (int y = 0; y < disabled.height(); ++y) {
            for (int x = 0; x < disabled.width(); ++x) {
                const QRgb p = disabled.pixel(x, y);
                QVERIFY(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p));
            }
        }
    }

    // Pictures decoded ahead on another thread are the ones decoded when asked for, in every
    // look, whichever side they were decoded at; later asks decode again.
    void picturesDecodedAheadAreTheOnesDecodedOnDemand() {
        struct Ask {
            QIcon (*make)(const QString&);
            const char* name;
            int side;
            QIcon::Mode mode;
        };
        const Ask asks[] = {
            {pictures::ToolbarIcon, "search", 24, QIcon::Disabled},
            {pictures::ToolbarIcon, "search", 24, QIcon::Normal},
            {pictures::Icon, "class", 16, QIcon::Normal},
            {pictures::Icon, "item", 20, QIcon::Normal}, // made from the one drawn at 24
        };
        const auto draw = [&] {
            QList<QImage> drawn;
            for (const Ask& a : asks) {
                drawn.append(Argb(
                    a.make(QString::fromLatin1(a.name)).pixmap(QSize(a.side, a.side), a.mode)));
            }
            drawn.append(Argb(pictures::ProgramIcon().pixmap(QSize(64, 64))));
            return drawn;
        };
        const QList<QImage> onDemand = draw();
        pictures::DecodeAhead().wait();
        const std::size_t waiting = pictures::PicturesDecodedAhead();
        const QList<QImage> ahead = draw();
        // One each of search-24, class-16, item-24 and ostrel-64 was taken; the second
        // search-24 was decoded anew.
        QCOMPARE(pictures::PicturesDecodedAhead(), waiting - 4);
        QCOMPARE(ahead, onDemand);
        QCOMPARE(draw(), onDemand);
        for (const QImage& image : ahead) {
            QVERIFY(Drawn(image));
        }
    }

    // The toolbar's extension arrows, decoded once, still point the way the layout runs.
    void toolbarArrowsPointTheWayTheLayoutRuns() {
        UseProgramStyle();
        QStyle* style = QApplication::style();
        const auto arrow = [style](QStyle::StandardPixmap which, Qt::LayoutDirection direction) {
            QStyleOption option;
            option.direction = direction;
            return Argb(style->standardIcon(which, &option).pixmap(QSize(16, 16)));
        };
        const QImage ltr = arrow(QStyle::SP_ToolBarHorizontalExtensionButton, Qt::LeftToRight);
        const QImage rtl = arrow(QStyle::SP_ToolBarHorizontalExtensionButton, Qt::RightToLeft);
        const QImage down = arrow(QStyle::SP_ToolBarVerticalExtensionButton, Qt::LeftToRight);
        QVERIFY(Drawn(ltr) && Drawn(rtl) && Drawn(down));
        QVERIFY(rtl != ltr);
        QVERIFY(down != ltr);
        QCOMPARE(arrow(QStyle::SP_ToolBarHorizontalExtensionButton, Qt::LeftToRight), ltr);
        QCOMPARE(arrow(QStyle::SP_ToolBarHorizontalExtensionButton, Qt::RightToLeft), rtl);
    }

    // A greyed menu entry can be made current, is marked, and its prompt reaches the status
    // bar, as an enabled one's does.
    void greyedMenuEntriesSayTheirPrompt() {
        UseProgramStyle();
        QMainWindow window;
        QStatusBar* status = window.statusBar();
        QMenu* menu = window.menuBar()->addMenu(QStringLiteral("Edit"));
        QAction* shown = menu->addAction(QStringLiteral("Edit List Info"));
        QAction* greyed = menu->addAction(QStringLiteral("Cut Link"));
        greyed->setStatusTip(QStringLiteral("Cut link"));
        greyed->setEnabled(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.menuBar()->setActiveAction(menu->menuAction());
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        menu->setActiveAction(shown);
        const QImage before = menu->grab().toImage();
        menu->setActiveAction(greyed);
        QCOMPARE(menu->activeAction(), greyed);
        QCOMPARE(status->currentMessage(), QStringLiteral("Cut link"));
        // The mark moved to the greyed entry: its place looks different now.
        const QRect place = menu->actionGeometry(greyed);
        const QImage after = menu->grab().toImage();
        QVERIFY(before.copy(place) != after.copy(place));
        menu->close();
    }

    // A checked entry with a picture shows a check mark over part of its picture.
    void checkedEntriesWithAPictureShowACheckMark() {
        UseProgramStyle();
        QPixmap red(16, 16);
        red.fill(Qt::red);
        QMenu menu;
        QAction* entry = menu.addAction(QIcon(red), QStringLiteral("Edit List Info"));
        entry->setCheckable(true);
        menu.popup(QPoint(0, 0));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        const auto redPixels = [&] {
            const QImage shot = menu.grab(menu.actionGeometry(entry)).toImage();
            int count = 0;
            for (int y = 0; y < shot.height(); ++y) {
                for (int x = 0; x < shot.width(); ++x) {
                    count += shot.pixel(x, y) == qRgb(255, 0, 0) ? 1 : 0;
                }
            }
            return count;
        };
        const int unchecked = redPixels();
        QCOMPARE(unchecked, 16 * 16);
        entry->setChecked(true);
        QVERIFY(redPixels() < unchecked);
        menu.close();
    }

    void theWindowIsOfferedTheSmallerSidesOnly() {
        const QList<QSize> sizes = pictures::ProgramIcon().availableSizes();
        QVERIFY(sizes.contains(QSize(16, 16)));
        QVERIFY(sizes.contains(QSize(64, 64)));
        QVERIFY(!sizes.contains(QSize(128, 128)));
    }
};

TALLOWBY_GUI_TEST_MAIN(PicturesTest)
#include "PicturesTest.moc"
