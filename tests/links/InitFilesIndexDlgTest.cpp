// The "Init Files Index" form: its lists, buttons, messages and result rule.
#undef QT_NO_CAST_FROM_ASCII

#include "gui/GuiMain.h"

#include "gui/GuiFixture.h"

#include "links/InitFilesIndexDlg.h"
#include "ui/FontScale.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

namespace {

using Paths = std::vector<std::string>;

QPushButton* ButtonAt(CInitFilesIndexDlg& form, const QString& text, int nth) {
    int seen = 0;
    for (QPushButton* b : form.findChildren<QPushButton*>()) {
        if (b->text() == text && seen++ == nth) {
            return b;
        }
    }
    return nullptr;
}

} // namespace

class InitFilesIndexTest : public QObject {
    Q_OBJECT
private slots:
    void confirmingUntouchedGivesAllInPathOrder() {
        CInitFilesIndexDlg form({"/b/2", "/a/1", "/c/3"});
        QCOMPARE(form.windowTitle(), QStringLiteral("Init Files Index"));
        QCOMPARE(form.LeftModel()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("Index file name"));
        QCOMPARE(form.LeftList()->columnWidth(0), ScaledWidth(form.LeftList()->fontMetrics(), 445));
        form.findChild<QLineEdit*>("KeyWords")->setText(QString(120, u'k'));
        form.findChild<QLineEdit*>("Author")->setText(QString(60, u'a'));
        form.findChild<QCheckBox*>()->setChecked(true);
        form.accept();
        QCOMPARE(form.Files(), (Paths{"/a/1", "/b/2", "/c/3"}));
        QCOMPARE(form.KeyWords().size(), size_t(100));
        QCOMPARE(form.Author().size(), size_t(50));
        QVERIFY(form.UseTitleName());
    }

    void theRightListWinsInTheOrderItWasFilled() {
        CInitFilesIndexDlg form({"/a", "/b", "/c", "/d"});
        Select(form.LeftList(), {3});
        ButtonAt(form, "Move Right", 0)->click();
        Select(form.LeftList(), {0, 1});
        form.MoveRight();
        QCOMPARE(form.RightModel()->Paths(), (Paths{"/d", "/a", "/b"}));
        QCOMPARE(form.LeftModel()->Paths(), (Paths{"/c"}));
        // Back to the left: by its order among the rows.
        Select(form.RightList(), {1});
        ButtonAt(form, "Move Left", 0)->click();
        QCOMPARE(form.LeftModel()->Paths(), (Paths{"/a", "/c"}));
        // Double clicks move a row across.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::mouseClick(form.LeftList()->viewport(), Qt::LeftButton, {},
                          form.LeftList()->visualRect(form.LeftModel()->index(1)).center());
        QTest::mouseDClick(form.LeftList()->viewport(), Qt::LeftButton, {},
                           form.LeftList()->visualRect(form.LeftModel()->index(1)).center());
        QCOMPARE(form.RightModel()->Paths(), (Paths{"/d", "/b", "/c"}));
        form.accept();
        QCOMPARE(form.Files(), (Paths{"/d", "/b", "/c"}));
    }

    void moveUpAndDownTakeOneRow() {
        CInitFilesIndexDlg form({"/a", "/b", "/c"});
        QStringList told;
        form.SetNotifier([&](const QString& text) { told << text; });
        Select(form.LeftList(), {0, 1});
        ButtonAt(form, "Move Up", 0)->click();
        ButtonAt(form, "Move Down", 0)->click();
        QCOMPARE(told,
                 (QStringList{"one item per move!", QString::fromUtf8("一次只能移动一项！")}));
        QCOMPARE(form.LeftModel()->Paths(), (Paths{"/a", "/b", "/c"}));

        Select(form.LeftList(), {0});
        form.MoveUp(form.LeftList()); // already on top
        Select(form.LeftList(), {2});
        form.MoveDown(form.LeftList()); // already at the bottom
        QCOMPARE(form.LeftModel()->Paths(), (Paths{"/a", "/b", "/c"}));

        form.MoveUp(form.LeftList()); // /c up: exchanged, not re-sorted
        QCOMPARE(form.LeftModel()->Paths(), (Paths{"/a", "/c", "/b"}));
        QCOMPARE(form.LeftList()->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(form.LeftList()->selectionModel()->selectedRows()[0].row(), 1);
        form.MoveDown(form.LeftList());
        QCOMPARE(form.LeftModel()->Paths(), (Paths{"/a", "/b", "/c"}));

        Select(form.LeftList(), {0, 2});
        ButtonAt(form, "Delete", 0)->click();
        QCOMPARE(form.LeftModel()->Paths(), (Paths{"/b"}));
        QCOMPARE(told.size(), 2);
    }

    void emptyAndLargeCandidateLists() {
        CInitFilesIndexDlg empty({});
        empty.accept();
        QVERIFY(empty.Files().empty());

        Paths many;
        for (int i = 99999; i >= 0; --i) {
            many.push_back("/data/file" + std::to_string(i));
        }
        CInitFilesIndexDlg form(many);
        QCOMPARE(form.LeftModel()->rowCount(), 100000);
        QCOMPARE(form.LeftModel()->Paths().front(), std::string("/data/file0"));
        form.LeftList()->selectAll();
        form.MoveRight();
        QCOMPARE(form.RightModel()->rowCount(), 100000);
        form.RightList()->selectAll();
        form.MoveLeft();
        QCOMPARE(form.LeftModel()->rowCount(), 100000);
        QVERIFY(std::is_sorted(form.LeftModel()->Paths().begin(), form.LeftModel()->Paths().end()));
    }
};

TALLOWBY_GUI_TEST_MAIN(InitFilesIndexTest)

#include "InitFilesIndexDlgTest.moc"
