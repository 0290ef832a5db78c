#include "platform/LockKeys.h"

#include <QGuiApplication>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

CX11LockKeys::CX11LockKeys() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (display == nullptr) {
        return;
    }
    m_display = display;
    m_caps = XInternAtom(display, "Caps Lock", False);
    m_num = XInternAtom(display, "Num Lock", False);
    m_scroll = XInternAtom(display, "Scroll Lock", False);
}

bool CX11LockKeys::Indicator(unsigned long atom) const {
    if (m_display == nullptr) {
        return false;
    }
    Bool on = False;
    if (!XkbGetNamedIndicator(static_cast<Display*>(m_display), atom, nullptr, &on, nullptr,
                              nullptr)) {
        return false;
    }
    return on;
}

bool CX11LockKeys::CapsLock() const {
    return Indicator(m_caps);
}
bool CX11LockKeys::NumLock() const {
    return Indicator(m_num);
}
bool CX11LockKeys::ScrollLock() const {
    return Indicator(m_scroll);
}
