#pragma once

// Shared set-up of the widget tests: a program folder with the templates and a main window
// built on it, with the per-user settings in the private folder GuiMain made.
#include "platform/FakePlatform.h"
#include "shell/MainFrame.h"
#include "store/TestSupport.h"

#include <QApplication>
#include <QSettings>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "store/Records.h"

#include <QUrl>

#include <initializer_list>

class CLinkListCtrl;
class QAbstractItemView;

inline std::shared_ptr<QSettings> Settings() {
    auto s =
        std::make_shared<QSettings>(QStringLiteral("Kestrelhaus"), QStringLiteral("Tallowby 2.00"));
    s->beginGroup(QStringLiteral("Settings"));
    return s;
}

// A program folder with the templates, and a frame built on it and shown.
struct Fixture {
    TempDir folder;
    std::unique_ptr<CPlatform> platform = MakeFakePlatform();
    std::unique_ptr<CMainFrame> frame;

    CFakeDesktopShell& Shell() { return FakeShell(*platform); }
    CFakeLockKeys& LockKeys() { return FakeLockKeys(*platform); }

    explicit Fixture(const std::string& dataSet = "[System]\r\nTitleName=Tallowby 2.00\r\n") {
        for (const char* name : {"FileInfo1.fif", "SetLib1.cdb", "Sorrel1.cdb"}) {
            CopyTemplate(name, folder / name);
        }
        CopyTemplate("FileInfo1.fif", folder / "FileInfo.fif");
        WriteFile(folder / "DataSet.ini", dataSet);
    }

    // ask answers the question about an unusable library (never asked: fails the test).
    CMainFrame& Open(CMainFrame::LibraryQuestion ask = {}) {
        frame.reset();
        frame = std::make_unique<CMainFrame>(SameFolder(folder.Path()), Settings(), *platform);
        frame->SetUnusableLibraryQuestion(ask ? std::move(ask) : [](const QString& q) {
            qFatal("unexpected question: %s", qPrintable(q));
            return false;
        });
        if (!frame->Create()) {
            qFatal("frame not created");
        }
        frame->show();
        QApplication::setActiveWindow(frame.get());
        if (!QTest::qWaitForWindowActive(frame.get())) {
            qWarning("window not active");
        }
        return *frame;
    }
};

// Stores a class tree text in a library file.
void StoreTreeText(const std::string& library, const std::string& text);
// Appends links (nId from the table's rule) and returns their ids.
std::vector<std::int32_t> StoreLinks(const std::string& library, std::vector<FileInfoRecord> links);
FileInfoRecord MakeLink(std::int32_t item, const std::string& title, const std::string& path,
                        std::int64_t size = 100, double date = 45000.5);
// The titles the link list shows, top to bottom.
QStringList Titles(CLinkListCtrl* list);
// Selects exactly these rows of a list.
void Select(QAbstractItemView* view, std::initializer_list<int> rows);
// The nIds of one item's links in list order, read from the file.
std::vector<std::int32_t> StoredLinkIds(const std::string& library, std::int32_t item);
