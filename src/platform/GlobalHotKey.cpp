#include "platform/GlobalHotKey.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

xcb_connection_t* Connection(void* connection) {
    return static_cast<xcb_connection_t*>(connection);
}

// The keycodes that produce `keysym` in the current keyboard map.
std::vector<std::uint8_t> KeycodesOf(xcb_key_symbols_t* symbols, xcb_keysym_t keysym) {
    std::vector<std::uint8_t> codes;
    std::unique_ptr<xcb_keycode_t, decltype(&std::free)> list(
        xcb_key_symbols_get_keycode(symbols, keysym), &std::free);
    for (const xcb_keycode_t* code = list.get(); code != nullptr && *code != XCB_NO_SYMBOL;
         ++code) {
        codes.push_back(*code);
    }
    return codes;
}

// The modifier (Mod1 … Mod5, as the server maps them) that one of `keycodes` is bound
// to; 0 when none is.
std::uint16_t ModifierMaskOf(xcb_connection_t* connection,
                             const std::vector<std::uint8_t>& keycodes) {
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&std::free)> mapping(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr),
        &std::free);
    if (!mapping || keycodes.empty()) {
        return 0;
    }
    const xcb_keycode_t* bound = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = bound[modifier * perModifier + i];
            if (code != XCB_NO_SYMBOL &&
                std::find(keycodes.begin(), keycodes.end(), code) != keycodes.end()) {
                return static_cast<std::uint16_t>(1u << modifier);
            }
        }
    }
    return 0;
}

// Modifier bits of a key event's state; the pointer buttons and keyboard group above
// them do not count.
constexpr std::uint16_t kModifierBits = 0xff;

} // namespace

std::vector<std::uint16_t> LockMaskCombinations(std::uint16_t caps, std::uint16_t num,
                                                std::uint16_t scroll) {
    std::vector<std::uint16_t> masks;
    for (unsigned pick = 0; pick < 8; ++pick) {
        const auto mask =
            static_cast<std::uint16_t>(((pick & 1) != 0 ? caps : 0) | ((pick & 2) != 0 ? num : 0) |
                                       ((pick & 4) != 0 ? scroll : 0));
        if (std::find(masks.begin(), masks.end(), mask) == masks.end()) {
            masks.push_back(mask);
        }
    }
    std::sort(masks.begin(), masks.end());
    return masks;
}

std::uint16_t X11ModifierMask(Qt::KeyboardModifiers modifiers) {
    std::uint16_t mask = 0;
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        mask |= XCB_MOD_MASK_SHIFT;
    }
    if (modifiers.testFlag(Qt::ControlModifier)) {
        mask |= XCB_MOD_MASK_CONTROL;
    }
    if (modifiers.testFlag(Qt::AltModifier)) {
        mask |= XCB_MOD_MASK_1;
    }
    if (modifiers.testFlag(Qt::MetaModifier)) {
        mask |= XCB_MOD_MASK_4;
    }
    return mask;
}

CX11GlobalHotKey::CX11GlobalHotKey() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr || x11->display() == nullptr) {
        return;
    }
    m_connection = x11->connection();
    m_root = static_cast<std::uint32_t>(XDefaultRootWindow(x11->display()));
    QCoreApplication::instance()->installNativeEventFilter(this);
}

CX11GlobalHotKey::~CX11GlobalHotKey() {
    Unregister();
    if (m_connection != nullptr && QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

HotKeyResult CX11GlobalHotKey::Register(Qt::KeyboardModifiers modifiers, int qtKey) {
    Unregister();
    if (m_connection == nullptr || qtKey < Qt::Key_A || qtKey > Qt::Key_Z) {
        return HotKeyResult::Unsupported;
    }
    xcb_connection_t* connection = Connection(m_connection);
    std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(
        xcb_key_symbols_alloc(connection), &xcb_key_symbols_free);
    if (!symbols) {
        return HotKeyResult::Unsupported;
    }
    const std::vector<std::uint8_t> keycodes =
        KeycodesOf(symbols.get(), static_cast<xcb_keysym_t>(XK_a + (qtKey - Qt::Key_A)));
    if (keycodes.empty()) {
        return HotKeyResult::Unsupported;
    }
    const auto num = ModifierMaskOf(connection, KeycodesOf(symbols.get(), XK_Num_Lock));
    const auto scroll = ModifierMaskOf(connection, KeycodesOf(symbols.get(), XK_Scroll_Lock));
    const std::uint16_t mods = X11ModifierMask(modifiers);

    std::vector<Grab> asked;
    std::vector<xcb_void_cookie_t> cookies;
    for (const std::uint8_t keycode : keycodes) {
        for (const std::uint16_t locks : LockMaskCombinations(XCB_MOD_MASK_LOCK, num, scroll)) {
            const auto grabMods = static_cast<std::uint16_t>(mods | locks);
            asked.push_back({keycode, grabMods});
            cookies.push_back(xcb_grab_key_checked(connection, 1, m_root, grabMods, keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    std::vector<Grab> granted;
    HotKeyResult result = HotKeyResult::Ok;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        xcb_generic_error_t* error = xcb_request_check(connection, cookies[i]);
        if (error == nullptr) {
            granted.push_back(asked[i]);
            continue;
        }
        if (error->error_code == XCB_ACCESS) {
            result = HotKeyResult::Taken;
        } else if (result == HotKeyResult::Ok) {
            result = HotKeyResult::Unsupported;
        }
        std::free(error);
    }
    if (result != HotKeyResult::Ok) {
        // Half a grab would steal the key only while some lock keys are on.
        Ungrab(granted);
        return result;
    }
    m_grabs = std::move(granted);
    m_keycodes = keycodes;
    m_modifiers = mods;
    m_lockMasks = static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | num | scroll);
    return HotKeyResult::Ok;
}

void CX11GlobalHotKey::Unregister() {
    Ungrab(m_grabs);
    m_grabs.clear();
    m_keycodes.clear();
}

void CX11GlobalHotKey::SetHandler(std::function<void()> pressed) {
    m_pressed = std::move(pressed);
}

void CX11GlobalHotKey::Ungrab(const std::vector<Grab>& grabs) {
    if (m_connection == nullptr || grabs.empty()) {
        return;
    }
    xcb_connection_t* connection = Connection(m_connection);
    for (const Grab& grab : grabs) {
        xcb_ungrab_key(connection, grab.keycode, m_root, grab.modifiers);
    }
    // A round trip: once it returns, the server has released the key, and another program
    // asking for it right away gets it.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

bool CX11GlobalHotKey::nativeEventFilter(const QByteArray& eventType, void* message,
                                         qintptr* /*result*/) {
    if (m_keycodes.empty() || eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS) {
        return false;
    }
    const auto* press = static_cast<const xcb_key_press_event_t*>(message);
    const auto held = static_cast<std::uint16_t>(press->state & kModifierBits & ~m_lockMasks);
    if (held != m_modifiers ||
        std::find(m_keycodes.begin(), m_keycodes.end(), press->detail) == m_keycodes.end()) {
        return false;
    }
    // Called once the event is dispatched: the handler may well unregister or destroy
    // this object, which must not happen while the event filter runs.
    if (m_pressed) {
        QTimer::singleShot(0, QCoreApplication::instance(), m_pressed);
    }
    return true;
}
