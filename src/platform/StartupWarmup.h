#pragma once

#include <thread>

// The slow first steps of a start that wait on others or need no window: loading the font
// configuration (its files are parsed at the first use of any font) and connecting to the
// session bus (the accessibility bridge waits for that connection when the first widget is
// named). Each runs on a thread of its own while the window is being built.
class CStartupWarmup {
public:
    // Starts loading the font configuration. Make it after the application object, which
    // sets the locale the configuration files are read in, and let it go before that object.
    CStartupWarmup();
    // Waits for the steps started to end.
    ~CStartupWarmup();
    CStartupWarmup(const CStartupWarmup&) = delete;
    CStartupWarmup& operator=(const CStartupWarmup&) = delete;

    // Waits for the font configuration; call before the first font is used, which would
    // otherwise load a configuration of its own while this one is still being loaded.
    void WaitForFonts();
    // Starts connecting to the session bus. Messages are then delivered as soon as the
    // connection stands, not only once the event loop runs; signals still reach their
    // receivers as queued events on the receivers' threads.
    void ConnectSessionBus();

private:
    std::thread m_fonts;
    std::thread m_bus;
};
