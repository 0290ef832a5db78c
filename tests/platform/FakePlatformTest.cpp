#include "platform/FakePlatform.h"

#include <gtest/gtest.h>

// Code under test sees only the interfaces; the test reads back what it asked for.
TEST(FakePlatform, RecordsWhatItWasAskedAndAnswersWhatItWasTold) {
    std::unique_ptr<CPlatform> platform = MakeFakePlatform();
    CPlatform& p = *platform;

    EXPECT_TRUE(p.shell->OpenUrl(QUrl(QStringLiteral("file:///a/b.txt"))));
    EXPECT_TRUE(p.shell->ShowInFolder("/a/b.txt"));
    FakeShell(p).succeed = false;
    QString error;
    EXPECT_FALSE(p.shell->MoveToTrash("/a/c.txt", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(FakeShell(p).openedUrls, std::vector<QUrl>{QUrl(QStringLiteral("file:///a/b.txt"))});
    EXPECT_EQ(FakeShell(p).shownInFolder, std::vector<std::string>{"/a/b.txt"});
    EXPECT_EQ(FakeShell(p).trashed, std::vector<std::string>{"/a/c.txt"});

    EXPECT_TRUE(p.desktop->SetAutostart(true, QStringLiteral("/opt/t/ostrel")));
    EXPECT_TRUE(p.desktop->IsAutostart());
    EXPECT_EQ(FakeDesktop(p).autostartProgram, QStringLiteral("/opt/t/ostrel"));

    int pressed = 0;
    p.hotKey->SetHandler([&] { ++pressed; });
    EXPECT_FALSE(FakeHotKey(p).Press()) << "nothing registered yet";
    FakeHotKey(p).answer = HotKeyResult::Taken;
    EXPECT_EQ(p.hotKey->Register(Qt::ControlModifier | Qt::AltModifier, Qt::Key_K),
              HotKeyResult::Taken);
    EXPECT_FALSE(FakeHotKey(p).registered);
    FakeHotKey(p).answer = HotKeyResult::Ok;
    EXPECT_EQ(p.hotKey->Register(Qt::ControlModifier | Qt::AltModifier, Qt::Key_K),
              HotKeyResult::Ok);
    EXPECT_EQ(FakeHotKey(p).key, Qt::Key_K);
    EXPECT_EQ(FakeHotKey(p).modifiers, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(FakeHotKey(p).Press());
    p.hotKey->Unregister();
    EXPECT_FALSE(FakeHotKey(p).Press());
    EXPECT_EQ(pressed, 1);

    FakeTray(p).available = false;
    EXPECT_FALSE(p.tray->IsAvailable());
    int activated = 0;
    p.tray->SetActivatedHandler([&] { ++activated; });
    EXPECT_FALSE(FakeTray(p).Activate()) << "a hidden icon cannot be clicked";
    p.tray->Show(QIcon(), QStringLiteral("Tallowby"));
    EXPECT_TRUE(FakeTray(p).Activate());
    EXPECT_EQ(activated, 1);
    EXPECT_EQ(FakeTray(p).toolTip, QStringLiteral("Tallowby"));

    FakeLockKeys(p).num = true;
    EXPECT_TRUE(p.lockKeys->NumLock());
    EXPECT_FALSE(p.lockKeys->CapsLock());

    FakeFileSystems(p).mounts["/mnt/"] = {"nfs4", false, false};
    FakeFileSystems(p).mounts["/mnt/usb/"] = {"vfat", true, true};
    EXPECT_EQ(p.fileSystems->FactsOf("/mnt/usb/photos/").type, "vfat");
    EXPECT_EQ(p.fileSystems->FactsOf("/mnt/share/").type, "nfs4");
    EXPECT_EQ(p.fileSystems->FactsOf("/home/u/").type, "ext4");
    EXPECT_EQ(FakeFileSystems(p).asked.size(), 3u);
}
