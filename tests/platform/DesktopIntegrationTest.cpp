#include "platform/DesktopIntegration.h"
#include "store/TestSupport.h"

#include <QByteArray>
#include <QDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Points the per-user folders into a fresh temporary folder for one test; the folders
// themselves do not exist yet.
class DesktopIntegrationTest : public testing::Test {
protected:
    void SetUp() override {
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_dir / "config"));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(m_dir / "data"));
    }
    TempDir m_dir;
    CLinuxDesktopIntegration m_desktop;
};

bool HasLine(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

} // namespace

TEST_F(DesktopIntegrationTest, EntriesStartTheQuotedAbsoluteProgramAndGoAway) {
    // A space, a quote and a percent sign: each needs its own escape on an Exec line.
    const std::string program = m_dir / "my \"odd\" 100% prog/ostrel";
    const std::string exec = "Exec=\"" + m_dir.Path() + "my \\\\\"odd\\\\\" 100%% prog/ostrel\"";
    struct Case {
        const char* name;
        std::string file;
        std::function<bool()> write;
        std::function<bool()> remove;
        std::function<bool()> present; // as the interface reports it
    };
    const QString path = QString::fromStdString(program);
    const std::string autostart = m_dir / "config/autostart/Corbel.desktop";
    const std::string menu = m_dir / "data/applications/tallowby-ostrel.desktop";
    const Case cases[] = {
        {"autostart", autostart, [&] { return m_desktop.SetAutostart(true, path); },
         [&] { return m_desktop.SetAutostart(false, path); },
         [&] { return m_desktop.IsAutostart(); }},
        {"program entry", menu,
         [&] { return m_desktop.WriteProgramEntry(path, QStringLiteral("/icons/t.png")); },
         [&] { return m_desktop.RemoveProgramEntry(); }, [&] { return Exists(menu); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.present());
        ASSERT_TRUE(c.write());
        ASSERT_TRUE(Exists(c.file));
        EXPECT_TRUE(c.present());
        const std::string text = ReadFile(c.file);
        EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u) << text;
        EXPECT_TRUE(HasLine(text, "Type=Application")) << text;
        EXPECT_TRUE(HasLine(text, "Name=Tallowby")) << text;
        EXPECT_TRUE(HasLine(text, exec)) << text;
        ASSERT_TRUE(c.remove());
        EXPECT_FALSE(Exists(c.file));
        EXPECT_FALSE(c.present());
        EXPECT_TRUE(c.remove()) << "removing what is not there is no failure";
    }
    // Only the other entry is affected by each; nothing else was left behind.
    EXPECT_FALSE(Exists(autostart));
    EXPECT_FALSE(Exists(menu));
}

TEST_F(DesktopIntegrationTest, AnotherProgramsAutostartEntryIsLeftAloneUntilReplaced) {
    const std::string entry = m_dir / "config/autostart/Corbel.desktop";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m_dir / "config/autostart")));
    const std::string theirs = "[Desktop Entry]\nType=Application\nName=Corbel\nExec=corbel\n";
    WriteFile(entry, theirs);
    EXPECT_TRUE(m_desktop.AutostartHeldByAnother());
    EXPECT_FALSE(m_desktop.IsAutostart());
    EXPECT_TRUE(m_desktop.SetAutostart(false, QStringLiteral("/opt/ostrel")));
    EXPECT_EQ(ReadFile(entry), theirs) << "turning ours off never removes theirs";

    ASSERT_TRUE(m_desktop.SetAutostart(true, QStringLiteral("/opt/ostrel")));
    EXPECT_FALSE(m_desktop.AutostartHeldByAnother());
    EXPECT_TRUE(m_desktop.IsAutostart());
    EXPECT_TRUE(HasLine(ReadFile(entry), "X-Tallowby-Program=ostrel"));
    ASSERT_TRUE(m_desktop.SetAutostart(false, QStringLiteral("/opt/ostrel")));
    EXPECT_FALSE(Exists(entry));
}

TEST_F(DesktopIntegrationTest, AutostartMakesARelativeProgramPathAbsoluteAndReplacesTheEntry) {
    ASSERT_TRUE(m_desktop.SetAutostart(true, QStringLiteral("/opt/old/ostrel")));
    ASSERT_TRUE(m_desktop.SetAutostart(true, QStringLiteral("bin/ostrel")));
    const std::string text = ReadFile(m_dir / "config/autostart/Corbel.desktop");
    const std::string cwd = QDir::currentPath().toStdString();
    EXPECT_TRUE(HasLine(text, "Exec=\"" + cwd + "/bin/ostrel\"")) << text;
    EXPECT_EQ(text.find("/opt/old"), std::string::npos) << text;
    EXPECT_FALSE(m_desktop.SetAutostart(true, QString()));
}
