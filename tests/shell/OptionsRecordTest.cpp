#include "shell/OptionsRecord.h"
#include "store/TestSupport.h"

#include <gtest/gtest.h>

#include <QSettings>

TEST(OptionsRecord, DefaultsHaveTheStoredLayout) {
    const QByteArray b = OptionsRecord().ToBytes();
    ASSERT_EQ(b.size(), 92);
    const auto at = [&](int i) { return static_cast<unsigned char>(b[i]); };
    EXPECT_EQ(at(0), 10);                                           // hot key letter "K"
    EXPECT_EQ(at(8), 3);                                            // reserved integer
    EXPECT_EQ(b.mid(12, 4), QByteArray("\xDA\xD0\xFD\x00", 4));     // reserved colour
    EXPECT_EQ(b.mid(20, 4), QByteArray("\xF0\xFF\xFF\xFF", 4));     // font height -16
    EXPECT_EQ(b.mid(36, 4), QByteArray("\x90\x01\x00\x00", 4));     // weight 400
    EXPECT_EQ(at(43), 1);                                           // character set
    EXPECT_EQ(at(46), 2);                                           // quality
    EXPECT_EQ(at(47), 0x10);                                        // pitch and family
    EXPECT_EQ(b.mid(80, 5), QByteArray("\x01\x00\x00\x00\x00", 5)); // Ctrl only, no start flags
}

TEST(OptionsRecord, LoadWritesDefaultsAndReplacesValuesThatAreNotARecord) {
    TempDir dir;
    QSettings settings(QString::fromStdString(dir / "settings.conf"), QSettings::IniFormat);

    OptionsRecord loaded = LoadOptions(settings);
    EXPECT_EQ(settings.value(QStringLiteral("System")).toByteArray(), OptionsRecord().ToBytes());

    OptionsRecord changed;
    changed.hotKeyLetter = 25;
    changed.alt = true;
    changed.minimize = true;
    changed.dbId = 7;
    SaveOptions(settings, changed);
    loaded = LoadOptions(settings);
    EXPECT_EQ(loaded.ToBytes(), changed.ToBytes());

    // Too long: the defaults replace it.
    settings.setValue(QStringLiteral("System"), QByteArray(93, '\x01'));
    EXPECT_EQ(LoadOptions(settings).ToBytes(), OptionsRecord().ToBytes());
    EXPECT_EQ(settings.value(QStringLiteral("System")).toByteArray().size(), 92);

    // Too short: its own bytes, the defaults for the rest.
    settings.setValue(QStringLiteral("System"), QByteArray("\x02\x00\x00\x00\x05", 5));
    loaded = LoadOptions(settings);
    EXPECT_EQ(loaded.hotKeyLetter, 2);
    EXPECT_EQ(loaded.dbId, 5);
    EXPECT_TRUE(loaded.ctrl);
    EXPECT_EQ(loaded.reserved8, 3);
}

TEST(OptionsRecord, HotKeyFollowsTheFlagsAndTheLetter) {
    struct Case {
        bool ctrl, alt, shift;
        std::int32_t letter;
        bool valid;
        Qt::KeyboardModifiers modifiers;
        int key;
    };
    const Case cases[] = {
        {true, false, false, 10, true, Qt::ControlModifier, Qt::Key_K},
        {false, true, true, 25, true, Qt::AltModifier | Qt::ShiftModifier, Qt::Key_Z},
        {true, true, true, 0, true, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier,
         Qt::Key_A},
        {false, false, false, 3, true, Qt::NoModifier, Qt::Key_D}, // the bare letter
        {true, false, false, -1, false, {}, 0},
        {true, false, false, 26, false, {}, 0},
    };
    for (const Case& c : cases) {
        OptionsRecord options;
        options.ctrl = c.ctrl;
        options.alt = c.alt;
        options.shift = c.shift;
        options.hotKeyLetter = c.letter;
        const std::optional<HotKeyCombination> combination = HotKeyOf(options);
        ASSERT_EQ(combination.has_value(), c.valid) << c.letter;
        if (c.valid) {
            EXPECT_EQ(combination->modifiers, c.modifiers) << c.letter;
            EXPECT_EQ(combination->key, c.key) << c.letter;
        }
    }
}
