// The Setup dialog, the global hot key and the notification-area icon as the main window
// uses them, with the desktop's facilities replaced by fakes.
#undef QT_NO_CAST_FROM_ASCII

#include "gui/GuiMain.h"

#include "commands/CommandIds.h"
#include "gui/GuiFixture.h"
#include "shell/MainFrame.h"
#include "shell/OptionsController.h"
#include "shell/OptionsDlg.h"
#include "shell/OptionsRecord.h"
#include "ui/FailureReport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <functional>

namespace {

// Runs act on the Setup dialog as soon as it shows.
void WhenSetupShows(std::function<void(COptionsDlg&)> act) {
    QTimer::singleShot(0, [act = std::move(act)]() mutable {
        auto* dialog = qobject_cast<COptionsDlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            WhenSetupShows(std::move(act));
            return;
        }
        act(*dialog);
    });
}

void Press(COptionsDlg& dialog, const QString& text) {
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
        if (b->text() == text) {
            b->click();
            return;
        }
    }
    qFatal("no button %s", qPrintable(text));
}

OptionsRecord StoredOptions() {
    OptionsRecord options;
    options.FromBytes(Settings()->value("System").toByteArray());
    return options;
}

struct Failures {
    QStringList sentences;
    Failures() {
        SetFailureSink([this](const QString& sentence, const QString&) { sentences << sentence; });
    }
    ~Failures() { SetFailureSink({}); }
};

} // namespace

class OptionsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Settings()->remove(QString()); }

    void setupIsFilledFromTheRecord() {
        OptionsRecord stored;
        stored.ctrl = false;
        stored.shift = true;
        stored.alt = true;
        stored.hotKeyLetter = 25;
        stored.autoRun = true;
        stored.minimize = false;
        {
            auto settings = Settings();
            SaveOptions(*settings, stored);
        }
        Fixture f;
        CMainFrame& frame = f.Open();
        QVERIFY(frame.Action(ID_VIEW_OPTIONS)->isEnabled());
        bool seen = false;
        WhenSetupShows([&](COptionsDlg& dialog) {
            seen = true;
            QCOMPARE(dialog.windowTitle(), QString("Setup"));
            const auto groups = dialog.findChildren<QGroupBox*>();
            QCOMPARE(groups.size(), 1);
            QCOMPARE(groups[0]->title(), QString("Hot key Setup"));
            QVERIFY(groups[0]->isAncestorOf(dialog.CtrlBox()));
            QVERIFY(groups[0]->isAncestorOf(dialog.LetterList()));
            QVERIFY(!groups[0]->isAncestorOf(dialog.AutoRunBox()));
            QCOMPARE(dialog.CtrlBox()->text(), QString("Ctrl"));
            QCOMPARE(dialog.ShiftBox()->text(), QString("Shift"));
            QCOMPARE(dialog.AltBox()->text(), QString("Alt"));
            QCOMPARE(dialog.AutoRunBox()->text(), QString("Auto Run"));
            QCOMPARE(dialog.MinimizeBox()->text(), QString("Minimize"));
            QStringList letters;
            for (int i = 0; i < dialog.LetterList()->count(); ++i) {
                letters << dialog.LetterList()->itemText(i);
            }
            QCOMPARE(letters.join(QString()), QString("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
            QVERIFY(!dialog.LetterList()->isEditable());
            QVERIFY(!dialog.CtrlBox()->isChecked());
            QVERIFY(dialog.ShiftBox()->isChecked());
            QVERIFY(dialog.AltBox()->isChecked());
            QCOMPARE(dialog.LetterList()->currentText(), QString("Z"));
            QVERIFY(dialog.AutoRunBox()->isChecked());
            QVERIFY(!dialog.MinimizeBox()->isChecked());
            Press(dialog, "Cancel");
        });
        QVERIFY(frame.Execute(ID_VIEW_OPTIONS));
        QVERIFY(seen);
        // Cancel changes nothing: not the record, not the key, not the start entry.
        QCOMPARE(StoredOptions().ToBytes(), stored.ToBytes());
        QCOMPARE(FakeHotKey(*f.platform).modifiers, Qt::ShiftModifier | Qt::AltModifier);
        QCOMPARE(FakeHotKey(*f.platform).key, int(Qt::Key_Z));
        QVERIFY(FakeDesktop(*f.platform).autostartProgram.isEmpty());
        QVERIFY(!FakeDesktop(*f.platform).autostart);
    }

    void okSavesRegistersAndSetsTheStart_data() {
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<bool>("alt");
        QTest::addColumn<int>("letter");
        QTest::addColumn<bool>("autoRun");
        QTest::addColumn<bool>("minimize");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Shift+Alt+Z, start on")
            << false << true << true << 25 << true << false
            << int((Qt::ShiftModifier | Qt::AltModifier).toInt());
        QTest::newRow("bare D, start off, hidden")
            << false << false << false << 3 << false << true << int(Qt::NoModifier);
        QTest::newRow("Ctrl+Shift+Alt+A")
            << true << true << true << 0 << true << true
            << int((Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier).toInt());
    }

    void okSavesRegistersAndSetsTheStart() {
        QFETCH(bool, ctrl);
        QFETCH(bool, shift);
        QFETCH(bool, alt);
        QFETCH(int, letter);
        QFETCH(bool, autoRun);
        QFETCH(bool, minimize);
        QFETCH(int, modifiers);
        Fixture f;
        CFakeDesktopIntegration& desktop = FakeDesktop(*f.platform);
        desktop.autostart = !autoRun; // so that every case changes it
        CMainFrame& frame = f.Open();
        QCOMPARE(FakeHotKey(*f.platform).key, int(Qt::Key_K));
        Failures failures;
        WhenSetupShows([&](COptionsDlg& dialog) {
            dialog.CtrlBox()->setChecked(ctrl);
            dialog.ShiftBox()->setChecked(shift);
            dialog.AltBox()->setChecked(alt);
            dialog.LetterList()->setCurrentIndex(letter);
            dialog.AutoRunBox()->setChecked(autoRun);
            dialog.MinimizeBox()->setChecked(minimize);
            Press(dialog, "Ok");
        });
        QVERIFY(frame.Execute(ID_VIEW_OPTIONS));
        QVERIFY(failures.sentences.isEmpty());

        const OptionsRecord stored = StoredOptions();
        QCOMPARE(stored.ctrl, ctrl);
        QCOMPARE(stored.shift, shift);
        QCOMPARE(stored.alt, alt);
        QCOMPARE(stored.hotKeyLetter, letter);
        QCOMPARE(stored.autoRun, autoRun);
        QCOMPARE(stored.minimize, minimize);
        QCOMPARE(stored.ToBytes(), frame.m_options.ToBytes());
        // The reserved fields ride along unchanged.
        QCOMPARE(stored.ToBytes().mid(4, 76), OptionsRecord().ToBytes().mid(4, 76));

        const CFakeGlobalHotKey& key = FakeHotKey(*f.platform);
        QVERIFY(key.registered);
        QCOMPARE(key.modifiers.toInt(), modifiers);
        QCOMPARE(key.key, int(Qt::Key_A) + letter);

        QCOMPARE(desktop.autostart, autoRun);
        if (autoRun) {
            QCOMPARE(desktop.autostartProgram, QCoreApplication::applicationFilePath());
        }
        // The Minimize flag waits for the next start.
        QVERIFY(frame.isVisible());
    }

    // Another program's entry under the same name is replaced only when the user agrees.
    void anotherProgramsAutostartEntryIsReplacedOnlyWhenAgreed() {
        for (const bool agree : {false, true}) {
            Fixture f;
            CFakeDesktopIntegration& desktop = FakeDesktop(*f.platform);
            desktop.foreignAutostart = true;
            CMainFrame& frame = f.Open();
            QStringList asked;
            frame.OptionsCommands()->SetQuestion([&](QWidget*, const QString& question) {
                asked << question;
                return agree;
            });
            WhenSetupShows([&](COptionsDlg& dialog) {
                dialog.AutoRunBox()->setChecked(true);
                Press(dialog, "Ok");
            });
            QVERIFY(frame.Execute(ID_VIEW_OPTIONS));
            QCOMPARE(asked.size(), 1);
            QVERIFY(asked.front().contains("autostart/Corbel.desktop"));
            QCOMPARE(desktop.autostart, agree);
            QCOMPARE(desktop.foreignAutostart, !agree);
            QCOMPARE(StoredOptions().autoRun, agree);
            QCOMPARE(frame.m_options.autoRun, agree);
        }
    }

    void problemsAreSaidOverTheDialogAndTheChoiceIsKept() {
        Fixture f;
        CMainFrame& frame = f.Open();
        FakeHotKey(*f.platform).answer = HotKeyResult::Taken;
        FakeDesktop(*f.platform).succeed = false;
        Failures failures;
        WhenSetupShows([&](COptionsDlg& dialog) {
            dialog.LetterList()->setCurrentIndex(11);
            dialog.AutoRunBox()->setChecked(true);
            Press(dialog, "Ok");
        });
        QVERIFY(frame.Execute(ID_VIEW_OPTIONS));
        QCOMPARE(failures.sentences.size(), 2);
        QVERIFY2(failures.sentences[0].contains("Ctrl+L") &&
                     failures.sentences[0].contains("held by another program"),
                 qPrintable(failures.sentences[0]));
        QVERIFY2(failures.sentences[1].contains("start with the desktop session"),
                 qPrintable(failures.sentences[1]));
        QCOMPARE(frame.LastHotKeyResult(), HotKeyResult::Taken);
        QCOMPARE(StoredOptions().hotKeyLetter, 11);
        QVERIFY(StoredOptions().autoRun);
    }

    void startRegistersTheStoredKeyAndSaysOnceWhenTaken() {
        Fixture f;
        CFakeGlobalHotKey& key = FakeHotKey(*f.platform);
        CMainFrame& frame = f.Open();
        QVERIFY(key.registered);
        QCOMPARE(key.modifiers, Qt::KeyboardModifiers(Qt::ControlModifier));
        QCOMPARE(key.key, int(Qt::Key_K));
        QVERIFY(!frame.statusBar()->currentMessage().contains("hot key"));

        key.answer = HotKeyResult::Taken;
        CMainFrame& again = f.Open();
        QVERIFY2(again.statusBar()->currentMessage().contains("Ctrl+K is held by another program"),
                 qPrintable(again.statusBar()->currentMessage()));
    }

    void hotKeyAndIconToggleTheWindow_data() {
        QTest::addColumn<bool>("byIcon");
        QTest::newRow("hot key") << false;
        QTest::newRow("icon") << true;
    }

    void hotKeyAndIconToggleTheWindow() {
        QFETCH(bool, byIcon);
        Fixture f;
        CMainFrame& frame = f.Open();
        const auto act = [&] {
            return byIcon ? FakeTray(*f.platform).Activate() : FakeHotKey(*f.platform).Press();
        };
        frame.showNormal();
        frame.resize(300, 200);
        QVERIFY(frame.isVisible());
        QVERIFY(act());
        QVERIFY(!frame.isVisible()); // visible → hidden
        QVERIFY(act());
        QVERIFY(frame.isVisible()); // hidden → shown maximized, whatever its size before
        QVERIFY(frame.isMaximized());
        QVERIFY(act());
        QVERIFY(!frame.isVisible());
        // A window that is minimised but still shown comes back, rather than being hidden
        // further.
        frame.showMinimized();
        QVERIFY(frame.isMinimized());
        QVERIFY(act());
        QVERIFY(frame.isVisible());
        QVERIFY(!frame.isMinimized());
        QVERIFY(frame.isMaximized());
    }

    void floatingBarsGoAndComeBackWithTheWindow() {
        Fixture f;
        {
            CMainFrame& frame = f.Open();
            QDockWidget* bar = frame.Workspace();
            bar->setFloating(true);
            bar->show();
            QVERIFY(FakeHotKey(*f.platform).Press());
            QVERIFY(!frame.isVisible());
            QVERIFY(!bar->isVisible());
            // It still counts as shown: the window would show it.
            frame.UpdateCommandUi();
            QVERIFY(frame.Action(ID_VIEW_WORKSPACE)->isChecked());
            QVERIFY(FakeHotKey(*f.platform).Press());
            QVERIFY(frame.isVisible());
            QVERIFY(bar->isVisible());
            QVERIFY(bar->isFloating());
            // Ended while hidden: the layout kept is the one the user made.
            QVERIFY(FakeHotKey(*f.platform).Press());
            frame.close();
        }
        CMainFrame& again = f.Open();
        QVERIFY(again.Workspace()->isFloating());
        QVERIFY(again.Workspace()->isVisible());
        // Hiding the window the way a start that stays hidden does hides the bar too.
        again.hide();
        QVERIFY(!again.Workspace()->isVisible());
    }

    void iconHasTheTipTheProgramIconAndNoMenu() {
        Fixture f;
        CMainFrame& frame = f.Open();
        const CFakeTrayIcon& tray = FakeTray(*f.platform);
        QVERIFY(tray.visible);
        QVERIFY(frame.HasTrayIcon());
        QCOMPARE(tray.toolTip, QString("Ostrel"));
        QVERIFY(!tray.icon.isNull());
        QCOMPARE(tray.icon.pixmap(32).toImage(), frame.windowIcon().pixmap(32).toImage());
        QVERIFY(tray.menu == nullptr);
        // Closing the window takes the icon and the key away.
        frame.close();
        QVERIFY(!tray.visible);
        QVERIFY(!FakeHotKey(*f.platform).registered);
    }

    void minimisingHidesOnlyWithANotificationArea_data() {
        QTest::addColumn<bool>("trayAvailable");
        QTest::newRow("notification area") << true;
        QTest::newRow("none") << false;
    }

    void minimisingHidesOnlyWithANotificationArea() {
        QFETCH(bool, trayAvailable);
        Fixture f;
        FakeTray(*f.platform).available = trayAvailable;
        CMainFrame& frame = f.Open();
        QCOMPARE(FakeTray(*f.platform).visible, trayAvailable);
        frame.setWindowState(frame.windowState() | Qt::WindowMinimized);
        QCoreApplication::processEvents();
        QCOMPARE(frame.isVisible(), !trayAvailable);
        QVERIFY(frame.isMinimized());
        QVERIFY(FakeHotKey(*f.platform).Press());
        QVERIFY(frame.isVisible());
        QVERIFY(frame.isMaximized());
    }

    void minimizeOptionHidesAtStartOnlyWithANotificationArea_data() {
        QTest::addColumn<bool>("minimize");
        QTest::addColumn<bool>("trayAvailable");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("on, area") << true << true << true;
        QTest::newRow("on, no area") << true << false << false;
        QTest::newRow("off, area") << false << true << false;
    }

    void minimizeOptionHidesAtStartOnlyWithANotificationArea() {
        QFETCH(bool, minimize);
        QFETCH(bool, trayAvailable);
        QFETCH(bool, hidden);
        OptionsRecord stored;
        stored.minimize = minimize;
        {
            auto settings = Settings();
            SaveOptions(*settings, stored);
        }
        Fixture f;
        FakeTray(*f.platform).available = trayAvailable;
        CMainFrame& frame = f.Open();
        QCOMPARE(frame.StartsHidden(), hidden);
    }
};

TALLOWBY_GUI_TEST_MAIN(OptionsTest)
#include "OptionsTest.moc"
