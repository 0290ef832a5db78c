// Moving nodes of the class tree with the mouse and with Move Up and Move Down, and dropping
// links and files onto its items, driven through the tree's own mouse and drop events.
#undef QT_NO_CAST_FROM_ASCII

#include "gui/GuiMain.h"

#include "gui/GuiFixture.h"
#include "links/DropData.h"
#include "links/InitFilesIndexDlg.h"
#include "links/LinkListCtrl.h"
#include "tree/ClassTreeCtrl.h"
#include "tree/DirectoryPage.h"
#include "ui/FailureReport.h"

#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

namespace {

// Root "R": class A (items a1 11, a2 12, class A1 with item x 13), class B (item b1 14),
// item c 15.
const std::string kTree = "(R\r\n(A\r\na1\r\n11\r\na2\r\n12\r\n(A1\r\nx\r\n13\r\n)\r\n)\r\n"
                          "(B\r\nb1\r\n14\r\n)\r\nc\r\n15\r\n)\r\n";
const char* const kStart = "R(A(a1:11 a2:12 A1(x:13)) B(b1:14) c:15)";

void Outline(const TreeNode& node, std::string& out) {
    out += node.name;
    if (node.kind == NodeKind::Item) {
        out += ":" + std::to_string(node.itemId);
        return;
    }
    out += "(";
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        out += i > 0 ? " " : "";
        Outline(node.children[i], out);
    }
    out += ")";
}

// The tree as a short text, read from the stored class tree.
std::string StoredOutline(const std::string& library) {
    std::string text;
    ReadClassTreeText(library, text);
    const ParsedTree parsed = ParseClassTreeText(text);
    std::string out;
    if (!parsed.roots.empty()) {
        Outline(parsed.roots.front(), out);
    }
    return out;
}

std::string ShownOutline(CClassTreeCtrl* tree) {
    std::string out;
    Outline(ParseClassTreeText(tree->SerializeNode(tree->topLevelItem(0))).roots.front(), out);
    return out;
}

QTreeWidgetItem* Find(CClassTreeCtrl* tree, const QString& name) {
    const QList<QTreeWidgetItem*> found =
        tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
}

QPoint CenterOf(CClassTreeCtrl* tree, QTreeWidgetItem* node) {
    tree->scrollToItem(node);
    return tree->visualItemRect(node).center();
}

void Mouse(CClassTreeCtrl* tree, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, tree->viewport()->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &event);
}

// A drag with the left button from one point to another in ten steps; the clock says when
// the drag's first step comes after the press.
struct Dragger {
    CClassTreeCtrl* tree;
    std::int64_t now = 100000;

    explicit Dragger(CClassTreeCtrl* t) : tree(t) {
        tree->SetClock([this] { return now; });
    }
    void Press(QPoint from) { Mouse(tree, QEvent::MouseButtonPress, from, Qt::LeftButton); }
    void MoveTo(QPoint from, QPoint to, std::int64_t afterMs = 200) {
        now += afterMs;
        for (int i = 1; i <= 10; ++i) {
            Mouse(tree, QEvent::MouseMove, from + (to - from) * i / 10, Qt::LeftButton);
        }
    }
    void Release(QPoint at) { Mouse(tree, QEvent::MouseButtonRelease, at, Qt::NoButton); }
    void Drag(QPoint from, QPoint to, std::int64_t afterMs = 200) {
        Press(from);
        MoveTo(from, to, afterMs);
        Release(to);
    }
};

// Sends a drag of data from elsewhere over a node and drops it there; the drop's answer.
bool DropOnto(CClassTreeCtrl* tree, QTreeWidgetItem* node, QMimeData* data,
              Qt::KeyboardModifiers keys, Qt::DropAction* action = nullptr) {
    const QPoint at = CenterOf(tree, node);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, keys);
    QApplication::sendEvent(tree->viewport(), &enter);
    if (!enter.isAccepted()) {
        return false;
    }
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, keys);
    QApplication::sendEvent(tree->viewport(), &move);
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, keys);
    QApplication::sendEvent(tree->viewport(), &drop);
    if (action != nullptr) {
        *action = drop.dropAction();
    }
    QTest::qWait(0); // the drop's work follows once the drop is over
    return drop.isAccepted();
}

} // namespace

class TreeDragTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Settings()->remove(QString()); }

    void dropRules_data() {
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("releaseX"); // -1: over the target's centre
        QTest::addColumn<QString>("outline");
        QTest::newRow("class onto an item: right after it") << "A"
                                                            << "c" << -1
                                                            << "R(B(b1:14) c:15 A(a1:11 a2:12 "
                                                               "A1(x:13)))";
        QTest::newRow("class onto a class: its last child")
            << "A1"
            << "B" << -1 << "R(A(a1:11 a2:12) B(b1:14 A1(x:13)) c:15)";
        QTest::newRow("item onto the root: its last child")
            << "a1"
            << "R" << -1 << "R(A(a2:12 A1(x:13)) B(b1:14) c:15 a1:11)";
        QTest::newRow("item onto an item of another class")
            << "x"
            << "a1" << -1 << "R(A(a1:11 x:13 a2:12 A1()) B(b1:14) c:15)";
        QTest::newRow("onto itself") << "A"
                                     << "A" << -1 << kStart;
        QTest::newRow("onto its own descendant") << "A"
                                                 << "x" << -1 << kStart;
        QTest::newRow("the root") << "R"
                                  << "B" << -1 << kStart;
        QTest::newRow("released near the left edge") << "A1"
                                                     << "B" << 5 << kStart;
    }
    void dropRules() {
        QFETCH(QString, dragged);
        QFETCH(QString, target);
        QFETCH(int, releaseX);
        QFETCH(QString, outline);
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        StoreTreeText(lib, kTree);
        CMainFrame& frame = f.Open();
        CClassTreeCtrl* tree = frame.m_pClassTree;
        tree->expandAll();
        Dragger mouse(tree);
        const QPoint from = CenterOf(tree, Find(tree, dragged));
        QPoint to = CenterOf(tree, Find(tree, target));
        if (releaseX >= 0) {
            mouse.Press(from);
            mouse.MoveTo(from, to);
            to.setX(releaseX); // the target was highlighted on the way
            Mouse(tree, QEvent::MouseMove, to, Qt::LeftButton);
            mouse.Release(to);
        } else {
            mouse.Drag(from, to);
        }
        QCOMPARE(ShownOutline(tree), outline.toStdString());
        QCOMPARE(StoredOutline(lib), outline.toStdString());
        QVERIFY(!tree->IsDragging());
        QVERIFY(!frame.m_pLinkList->IsBusy());
        QVERIFY(tree->findChild<QLabel*>("DragImage") == nullptr);
    }

    void aMovedSubtreeKeepsItsIdsAndLinksAndShowsCollapsed() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        StoreTreeText(lib, kTree);
        const std::vector<std::int32_t> links =
            StoreLinks(lib, {MakeLink(13, "one", "/d/one.txt"), MakeLink(13, "two", "/d/two.txt")});
        CMainFrame& frame = f.Open();
        CClassTreeCtrl* tree = frame.m_pClassTree;
        tree->expandAll();
        QTreeWidgetItem* a = Find(tree, "A");
        Dragger(tree).Drag(CenterOf(tree, a), CenterOf(tree, Find(tree, "b1")));
        QCOMPARE(StoredOutline(lib), std::string("R(B(b1:14 A(a1:11 a2:12 A1(x:13))) c:15)"));
        QCOMPARE(tree->currentItem(), a); // the moved node is selected
        QVERIFY(!a->isExpanded());
        QVERIFY(!Find(tree, "A1")->isExpanded());
        QCOMPARE(StoredLinkIds(lib, 13), links);
        tree->setCurrentItem(Find(tree, "x"));
        QCOMPARE(frame.m_pLinkList->RowCount(), 2);
    }

    void aDragTooSoonAfterThePressMovesNothing() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        StoreTreeText(lib, kTree);
        CMainFrame& frame = f.Open();
        CClassTreeCtrl* tree = frame.m_pClassTree;
        tree->expandAll();
        Dragger mouse(tree);
        const QPoint from = CenterOf(tree, Find(tree, "A1"));
        const QPoint to = CenterOf(tree, Find(tree, "B"));
        mouse.Press(from);
        mouse.MoveTo(from, to, 59);
        QVERIFY(!tree->IsDragging());
        QVERIFY(frame.m_pLinkList->IsBusy()); // until the button goes up
        mouse.Release(to);
        QVERIFY(!frame.m_pLinkList->IsBusy());
        QCOMPARE(StoredOutline(lib), std::string(kStart));

        mouse.Drag(from, to, 60); // 60 ms is enough
        QCOMPARE(StoredOutline(lib), std::string("R(A(a1:11 a2:12) B(b1:14 A1(x:13)) c:15)"));
    }

    void hoverSelectsAndExpandsUnheardAndEscapeCancels() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        StoreTreeText(lib, kTree);
        StoreLinks(lib, {MakeLink(15, "c link", "/d/c.txt")});
        CMainFrame& frame = f.Open();
        CClassTreeCtrl* tree = frame.m_pClassTree;
        CLinkListCtrl* list = frame.m_pLinkList;
        tree->collapseAll();
        tree->expandItem(tree->topLevelItem(0));
        QTreeWidgetItem* c = Find(tree, "c");
        QTreeWidgetItem* b = Find(tree, "B");
        Dragger mouse(tree);
        const QPoint from = CenterOf(tree, c);
        mouse.Press(from);
        QCOMPARE(list->RowCount(), 1); // the press selected c
        const QPoint over = CenterOf(tree, b);
        mouse.MoveTo(from, over);
        QVERIFY(tree->IsDragging());
        QVERIFY(tree->findChild<QLabel*>("DragImage") == nullptr); // a window of its own
        tree->OnHoverTimer();
        QCOMPARE(tree->currentItem(), b);
        QVERIFY(b->isExpanded());
        QCOMPARE(list->RowCount(), 1); // the list does not follow while dragging

        QTest::keyClick(tree, Qt::Key_Escape);
        QVERIFY(!tree->IsDragging());
        QVERIFY(list->IsBusy());
        mouse.Release(over);
        QVERIFY(!list->IsBusy());
        QCOMPARE(StoredOutline(lib), std::string(kStart));
        // The selection moved while unheard; the list follows it once the drag is over.
        QCOMPARE(list->RowCount(), 0);
    }

    void autoScrollSteps() {
        // Pixels beyond the line 10 pixels inside the edge -> every n-th 40 ms tick.
        const std::pair<int, int> steps[] = {{0, 6},   {5, 6},    {19, 6}, {20, 5}, {39, 5},
                                             {40, 4},  {60, 3},   {80, 2}, {99, 2}, {100, 1},
                                             {160, 1}, {5000, 1}, {-3, 6}};
        for (const auto& [dist, step] : steps) {
            QVERIFY2(AutoScrollStep(dist) == step, qPrintable(QString::number(dist)));
        }
    }

    void moveUpAndDown() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        StoreTreeText(lib, kTree);
        StoreLinks(lib, {MakeLink(11, "a1 link", "/d/a1.txt")});
        CMainFrame& frame = f.Open();
        CClassTreeCtrl* tree = frame.m_pClassTree;
        auto* page = frame.findChild<CDirectoryPage*>();
        QVERIFY(page->MoveUpButton()->isEnabled());
        tree->expandAll();

        // The first child does not go up, the last does not go down, the root neither.
        for (const auto& [name, button] :
             {std::pair{"a1", page->MoveUpButton()}, std::pair{"A1", page->MoveDownButton()},
              std::pair{"R", page->MoveUpButton()}, std::pair{"R", page->MoveDownButton()}}) {
            tree->setCurrentItem(Find(tree, name));
            button->click();
            QCOMPARE(StoredOutline(lib), std::string(kStart));
        }

        tree->setCurrentItem(Find(tree, "A1"));
        page->MoveUpButton()->click();
        QCOMPARE(StoredOutline(lib), std::string("R(A(a1:11 A1(x:13) a2:12) B(b1:14) c:15)"));
        QCOMPARE(tree->currentItem(), Find(tree, "A1"));

        QTreeWidgetItem* a1 = Find(tree, "a1");
        tree->setCurrentItem(a1);
        QCOMPARE(frame.m_pLinkList->RowCount(), 1);
        QSignalSpy announced(tree, &CClassTreeCtrl::SelectedNodeChanged);
        page->MoveDownButton()->click();
        QCOMPARE(StoredOutline(lib), std::string("R(A(A1(x:13) a1:11 a2:12) B(b1:14) c:15)"));
        QCOMPARE(tree->currentItem(), a1);
        // Only the moved item is announced, and its links are shown.
        QCOMPARE(announced.count(), 1);
        QCOMPARE(announced.front().at(1).toInt(), 11);
        QCOMPARE(frame.m_pLinkList->RowCount(), 1);
        QCOMPARE(ShownOutline(tree), StoredOutline(lib));
    }

    void aMoveThatCannotBeStoredIsTakenBack() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        StoreTreeText(lib, kTree);
        // As a read-only file would, but also for root: the tree's row refuses every change.
        ExecSql(lib, "CREATE TRIGGER keep BEFORE UPDATE ON ItemDir "
                     "BEGIN SELECT RAISE(ABORT, 'the tree is read-only'); END");
        CMainFrame& frame = f.Open();
        CClassTreeCtrl* tree = frame.m_pClassTree;
        tree->expandAll();
        QStringList failures;
        SetFailureSink(
            [&failures](const QString& sentence, const QString&) { failures << sentence; });
        Dragger(tree).Drag(CenterOf(tree, Find(tree, "A1")), CenterOf(tree, Find(tree, "B")));
        tree->setCurrentItem(Find(tree, "a2"));
        auto* page = frame.findChild<CDirectoryPage*>();
        page->MoveUpButton()->click();
        page->MoveDownButton()->click();
        SetFailureSink({});
        QCOMPARE(failures.size(), 3);
        QCOMPARE(tree->currentItem(), Find(tree, "a2"));
        QCOMPARE(ShownOutline(tree), std::string(kStart));
        QCOMPARE(StoredOutline(lib), std::string(kStart));
    }

    void linksDroppedOnAnItemMoveThereAsAPasteWould() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        StoreTreeText(lib, kTree);
        const std::vector<std::int32_t> ids =
            StoreLinks(lib, {MakeLink(11, "one", "/d/1.txt"), MakeLink(11, "two", "/d/2.txt"),
                             MakeLink(11, "three", "/d/3.txt")});
        CMainFrame& frame = f.Open();
        CClassTreeCtrl* tree = frame.m_pClassTree;
        CLinkListCtrl* list = frame.m_pLinkList;
        tree->expandAll();
        tree->setCurrentItem(Find(tree, "a1"));
        QCOMPARE(list->RowCount(), 3);

        // Not onto a class, nor onto the item they are in.
        std::unique_ptr<QMimeData> data(MakeLinkDragData({ids[0], ids[2]}));
        QVERIFY(!DropOnto(tree, Find(tree, "B"), data.get(), Qt::NoModifier));
        QVERIFY(DropOnto(tree, Find(tree, "a1"), data.get(), Qt::NoModifier));
        QCOMPARE(StoredLinkIds(lib, 11), ids);
        QCOMPARE(list->RowCount(), 3);

        // Ctrl does not make it a copy.
        Qt::DropAction action = Qt::IgnoreAction;
        QVERIFY(DropOnto(tree, Find(tree, "b1"), data.get(), Qt::ControlModifier, &action));
        QCOMPARE(action, Qt::MoveAction);
        QCOMPARE(StoredLinkIds(lib, 14), (std::vector<std::int32_t>{ids[0], ids[2]}));
        QCOMPARE(StoredLinkIds(lib, 11), std::vector<std::int32_t>{ids[1]});
        QCOMPARE(list->RowCount(), 1);
        QCOMPARE(list->LinkIdOf(0), ids[1]);
        QCOMPARE(tree->currentItem(), Find(tree, "a1")); // the selection stays
    }

    void filesDroppedOnAnItemReachTheForm() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        StoreTreeText(lib, kTree);
        TempDir files;
        QDir().mkpath(QString::fromStdString(files / "sub dir/deeper"));
        WriteFile(files / "a.txt", "a");
        WriteFile(files / "sub dir/b.txt", "b");
        WriteFile(files / "sub dir/deeper/c.txt", "c");
        CMainFrame& frame = f.Open();
        CClassTreeCtrl* tree = frame.m_pClassTree;
        tree->expandAll();
        tree->setCurrentItem(Find(tree, "c"));

        const QByteArray uris = "file://" + QByteArray::fromStdString(files / "a.txt") +
                                "\r\nhttp://example.com/page.html\r\nfile://" +
                                QByteArray::fromStdString(files / "sub dir").replace(" ", "%20") +
                                "\r\n";
        QMimeData data;
        data.setData("text/uri-list", uris);
        QStringList told;
        std::vector<std::string> offered;
        std::function<void()> answer = [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                told << box->text();
                box->accept();
            } else if (auto* form = qobject_cast<CInitFilesIndexDlg*>(modal)) {
                for (QPushButton* b : form->findChildren<QPushButton*>()) {
                    if (b->text() == QStringLiteral("Load")) {
                        b->click();
                        return;
                    }
                }
            }
            QTimer::singleShot(10, answer);
        };
        QTimer::singleShot(0, answer);
        Qt::DropAction action = Qt::IgnoreAction;
        QVERIFY(DropOnto(tree, Find(tree, "b1"), &data, Qt::NoModifier, &action));
        QCOMPARE(action, Qt::CopyAction);
        QTRY_COMPARE(StoredLinkIds(lib, 14).size(), std::size_t(3));
        QCOMPARE(told.size(), 1);
        QVERIFY(told.front().contains("not a file on this computer"));
        QCOMPARE(frame.m_pLinkList->RowCount(), 0); // the list shows another item

        // Onto the list: the files go to the item it shows.
        tree->setCurrentItem(Find(tree, "a2"));
        data.setData("text/uri-list", "file://" + QByteArray::fromStdString(files / "a.txt"));
        const QPoint at = frame.m_pLinkList->viewport()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frame.m_pLinkList->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QTimer::singleShot(0, answer);
        QApplication::sendEvent(frame.m_pLinkList->viewport(), &drop);
        QVERIFY(drop.isAccepted());
        QTRY_COMPARE(frame.m_pLinkList->RowCount(), 1);
        QCOMPARE(StoredLinkIds(lib, 12).size(), std::size_t(1));
    }
};

TALLOWBY_GUI_TEST_MAIN(TreeDragTest)
#include "TreeDragTest.moc"
