#include "platform/StartupWarmup.h"

#include <QDBusConnection>

#include <fontconfig/fontconfig.h>

CFontWarmup::CFontWarmup() : m_thread([] { FcInit(); }) {}

CFontWarmup::~CFontWarmup() {
    Wait();
}

void CFontWarmup::Wait() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

CSessionBusWarmup::~CSessionBusWarmup() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void CSessionBusWarmup::Connect() {
    if (!m_thread.joinable()) {
        // The connection is made once per process and kept; whoever asks for it next, on
        // whatever thread, is given the same one.
        m_thread = std::thread([] { QDBusConnection::sessionBus().isConnected(); });
    }
}
