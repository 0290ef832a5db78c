#pragma once

#include <thread>

// Loading the font configuration, the slowest first step of a start that needs no window:
// its files are parsed at the first use of any font. It runs on a thread of its own while
// the window is being built.
class CFontWarmup {
public:
    // Starts loading. Make it after the application object, which sets the locale and the
    // environment the configuration is read with.
    CFontWarmup();
    // Waits for the loading to end.
    ~CFontWarmup();
    CFontWarmup(const CFontWarmup&) = delete;
    CFontWarmup& operator=(const CFontWarmup&) = delete;

    // Waits for the configuration; call before the first font is used, which would
    // otherwise load a configuration of its own while this one is still being loaded.
    void Wait();

private:
    std::thread m_thread;
};

// Connecting to the session bus, which the accessibility bridge waits for when the first
// widget is named. Make it after the application object and let it go before that object.
class CSessionBusWarmup {
public:
    CSessionBusWarmup() = default;
    // Waits for the connection to be made.
    ~CSessionBusWarmup();
    CSessionBusWarmup(const CSessionBusWarmup&) = delete;
    CSessionBusWarmup& operator=(const CSessionBusWarmup&) = delete;

    // Starts connecting. Messages are then delivered as soon as the connection stands, not
    // only once the event loop runs; signals still reach their receivers as queued events
    // on the receivers' threads.
    void Connect();

private:
    std::thread m_thread;
};
