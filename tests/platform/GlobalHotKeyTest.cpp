#include "platform/GlobalHotKey.h"
#include "platform/Platform.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

using Masks = std::vector<std::uint16_t>;

TEST(GlobalHotKey, GrabsOncePerStateOfTheLockKeys) {
    struct Case {
        std::uint16_t caps, num, scroll;
        Masks expected;
    };
    const Case cases[] = {
        // The usual map: NumLock on Mod2, ScrollLock on Mod5.
        {XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_5, {0, 2, 16, 18, 128, 130, 144, 146}},
        // ScrollLock on Mod3, as some servers map it.
        {XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_3, {0, 2, 16, 18, 32, 34, 48, 50}},
        // No ScrollLock key in the map.
        {XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, 0, {0, 2, 16, 18}},
        // NumLock and ScrollLock on the same modifier.
        {XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_2, {0, 2, 16, 18}},
        {XCB_MOD_MASK_LOCK, 0, 0, {0, 2}},
        {0, 0, 0, {0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LockMaskCombinations(c.caps, c.num, c.scroll), c.expected)
            << c.caps << " " << c.num << " " << c.scroll;
    }
}

TEST(GlobalHotKey, QtModifiersAsX11Masks) {
    struct Case {
        Qt::KeyboardModifiers qt;
        std::uint16_t x11;
    };
    const Case cases[] = {
        {Qt::NoModifier, 0},
        {Qt::ControlModifier | Qt::AltModifier, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1},
        {Qt::ShiftModifier | Qt::MetaModifier, XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4},
        // The keypad flag says where a key is, not what is held.
        {Qt::ControlModifier | Qt::KeypadModifier, XCB_MOD_MASK_CONTROL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(X11ModifierMask(c.qt), c.x11) << c.qt.toInt();
    }
}

namespace {

bool OnX11() {
    return QGuiApplication::platformName() == QStringLiteral("xcb");
}

// Another program on the same X server, grabbing keys of its own.
class OtherClient {
public:
    OtherClient() : m_connection(xcb_connect(nullptr, nullptr)) {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(m_connection);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, XK_k);
        m_keycode = codes[0];
        std::free(codes);
        xcb_key_symbols_free(symbols);
    }
    ~OtherClient() { xcb_disconnect(m_connection); }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    // Grabs K with exactly these modifiers; false when someone else holds it.
    bool Grab(std::uint16_t modifiers) {
        xcb_generic_error_t* error = xcb_request_check(
            m_connection, xcb_grab_key_checked(m_connection, 1, m_root, modifiers, m_keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    }
    void Ungrab(std::uint16_t modifiers) {
        // Checked, so that the server has done it before the test asks for the key: a
        // flush alone lets another client's request overtake it.
        free(xcb_request_check(m_connection,
                               xcb_ungrab_key_checked(m_connection, m_keycode, m_root, modifiers)));
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    xcb_keycode_t m_keycode = 0;
};

constexpr auto kCtrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

} // namespace

TEST(X11GlobalHotKey, WithoutAnX11DisplayTheLinuxPlatformGrabsNothing) {
    if (OnX11()) {
        GTEST_SKIP() << "runs on the offscreen platform";
    }
    const std::unique_ptr<CPlatform> platform = MakeLinuxPlatform();
    ASSERT_TRUE(platform->shell && platform->desktop && platform->hotKey && platform->tray &&
                platform->lockKeys && platform->fileSystems);
    EXPECT_EQ(platform->hotKey->Register(Qt::ControlModifier | Qt::AltModifier, Qt::Key_K),
              HotKeyResult::Unsupported);
    platform->hotKey->Unregister();
    EXPECT_FALSE(platform->tray->IsAvailable());
    EXPECT_FALSE(platform->lockKeys->CapsLock() || platform->lockKeys->NumLock() ||
                 platform->lockKeys->ScrollLock());
    EXPECT_FALSE(platform->fileSystems->FactsOf("/").type.empty());
}

TEST(X11GlobalHotKey, HoldsTheKeyInEveryLockStateUntilUnregistered) {
    if (!OnX11()) {
        GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb)";
    }
    OtherClient other;
    CX11GlobalHotKey hotKey;
    ASSERT_EQ(hotKey.Register(Qt::ControlModifier | Qt::AltModifier, Qt::Key_K), HotKeyResult::Ok);
    // With CapsLock on, NumLock on (Mod2 on Xvfb's map) or both, the key is still ours.
    const Masks lockStates = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                              XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
    for (const std::uint16_t locks : lockStates) {
        EXPECT_FALSE(other.Grab(static_cast<std::uint16_t>(kCtrlAlt | locks))) << locks;
    }
    hotKey.Unregister();
    EXPECT_TRUE(other.Grab(kCtrlAlt));
    EXPECT_TRUE(other.Grab(kCtrlAlt | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2));
}

TEST(X11GlobalHotKey, AKeyHeldByAnotherProgramIsTakenAndNothingIsKept) {
    if (!OnX11()) {
        GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb)";
    }
    OtherClient other;
    // The other program holds the key only with CapsLock on: every other state would be
    // granted to us, and must be given back.
    ASSERT_TRUE(other.Grab(kCtrlAlt | XCB_MOD_MASK_LOCK));
    CX11GlobalHotKey hotKey;
    EXPECT_EQ(hotKey.Register(Qt::ControlModifier | Qt::AltModifier, Qt::Key_K),
              HotKeyResult::Taken);
    EXPECT_TRUE(other.Grab(kCtrlAlt));
    EXPECT_TRUE(other.Grab(kCtrlAlt | XCB_MOD_MASK_2));
    other.Ungrab(kCtrlAlt);
    other.Ungrab(kCtrlAlt | XCB_MOD_MASK_2);
    other.Ungrab(kCtrlAlt | XCB_MOD_MASK_LOCK);
    EXPECT_EQ(hotKey.Register(Qt::ControlModifier | Qt::AltModifier, Qt::Key_K), HotKeyResult::Ok);
}

TEST(X11GlobalHotKey, ThePressedKeyCallsTheHandlerWhateverTheLockKeys) {
    if (!OnX11()) {
        GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb)";
    }
    CX11GlobalHotKey hotKey;
    int pressed = 0;
    hotKey.SetHandler([&] { ++pressed; });
    ASSERT_EQ(hotKey.Register(Qt::ControlModifier | Qt::AltModifier, Qt::Key_K), HotKeyResult::Ok);
    // The first press plain, the second with NumLock on, which adds Mod2 to the event.
    const QStringList presses[] = {{QStringLiteral("key"), QStringLiteral("ctrl+alt+k")},
                                   {QStringLiteral("key"), QStringLiteral("Num_Lock"),
                                    QStringLiteral("ctrl+alt+k"), QStringLiteral("Num_Lock")}};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), presses[i]), 0);
        // The server has the press once xdotool ends; the wait only bounds a failure.
        const QDeadlineTimer deadline(10000);
        while (pressed <= i && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        EXPECT_EQ(pressed, i + 1) << presses[i].join(u' ').toStdString();
    }
}
