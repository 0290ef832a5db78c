#include "platform/StartupWarmup.h"

#include <QDBusConnection>

#include <fontconfig/fontconfig.h>

CStartupWarmup::CStartupWarmup() : m_fonts([] { FcInit(); }) {}

CStartupWarmup::~CStartupWarmup() {
    WaitForFonts();
    if (m_bus.joinable()) {
        m_bus.join();
    }
}

void CStartupWarmup::WaitForFonts() {
    if (m_fonts.joinable()) {
        m_fonts.join();
    }
}

void CStartupWarmup::ConnectSessionBus() {
    if (!m_bus.joinable()) {
        // The connection is made once per process and kept; whoever asks for it next, on
        // whatever thread, is given the same one.
        m_bus = std::thread([] { QDBusConnection::sessionBus().isConnected(); });
    }
}
