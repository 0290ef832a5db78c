#include "platform/StartupWarmup.h"

#include <QDBusConnection>

#include <fontconfig/fontconfig.h>

#include <clocale>
#include <locale.h>

CFontWarmup::CFontWarmup()
    : m_thread([] {
          // A thread with a locale of its own never reads the process's locale, which the
          // main thread may be setting meanwhile.
          const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
          const locale_t before = c != locale_t{} ? uselocale(c) : locale_t{};
          FcInit();
          if (c != locale_t{}) {
              uselocale(before);
              freelocale(c);
          }
      }) {}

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
