#pragma once

#include <QAbstractNativeEventFilter>
#include <Qt>

#include <cstdint>
#include <functional>
#include <vector>

enum class HotKeyResult {
    Ok,
    Taken,      // another program holds the same key
    Unsupported // no way to grab keys here (Wayland, no display)
};

// One key combination that calls the program from anywhere on the desktop.
class IGlobalHotKey {
public:
    virtual ~IGlobalHotKey() = default;
    // Replaces any key registered before. qtKey is one of Qt::Key_A … Qt::Key_Z.
    virtual HotKeyResult Register(Qt::KeyboardModifiers modifiers, int qtKey) = 0;
    virtual void Unregister() = 0;
    virtual void SetHandler(std::function<void()> pressed) = 0;
};

// Every mask made of some of the given lock masks, 0 (no lock on) included, each once. A
// grab must name the lock keys' state exactly, so the key is grabbed once per mask.
std::vector<std::uint16_t> LockMaskCombinations(std::uint16_t caps, std::uint16_t num,
                                                std::uint16_t scroll);
// Qt's Shift, Control, Alt and Meta as X's Shift, Control, Mod1 and Mod4 masks.
std::uint16_t X11ModifierMask(Qt::KeyboardModifiers modifiers);

// A passive grab of the key on the X server's root window.
class CX11GlobalHotKey final : public IGlobalHotKey, private QAbstractNativeEventFilter {
public:
    CX11GlobalHotKey();
    ~CX11GlobalHotKey() override;
    CX11GlobalHotKey(const CX11GlobalHotKey&) = delete;
    CX11GlobalHotKey& operator=(const CX11GlobalHotKey&) = delete;

    HotKeyResult Register(Qt::KeyboardModifiers modifiers, int qtKey) override;
    void Unregister() override;
    void SetHandler(std::function<void()> pressed) override;

private:
    struct Grab {
        std::uint8_t keycode;
        std::uint16_t modifiers;
    };
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void Ungrab(const std::vector<Grab>& grabs);

    void* m_connection = nullptr; // xcb_connection_t, owned by Qt
    std::uint32_t m_root = 0;
    std::vector<Grab> m_grabs;
    std::vector<std::uint8_t> m_keycodes;
    std::uint16_t m_modifiers = 0;
    std::uint16_t m_lockMasks = 0;
    std::function<void()> m_pressed;
};
