#pragma once

#include <thread>

// The slow first steps of a start that wait on others or need no window: loading the font
// configuration (its files are parsed at the first use of any font) and connecting to the
// session bus (the accessibility bridge waits for that connection when the first widget is
// named). Each runs on a thread of its own while the window is being built, so that the
// window's own first use of either finds it done or under way. Nothing is lost when a step
// has not finished in time: the window's use then waits for it as it would have anyway.
class CStartupWarmup {
public:
    // Starts loading the font configuration; needs no application object.
    CStartupWarmup();
    // Waits for the steps started to end.
    ~CStartupWarmup() { Wait(); }
    CStartupWarmup(const CStartupWarmup&) = delete;
    CStartupWarmup& operator=(const CStartupWarmup&) = delete;

    // Starts connecting to the session bus; call once the application object exists.
    void ConnectSessionBus();
    // Waits for the steps started to end; call before the application object goes.
    void Wait();

private:
    std::thread m_fonts;
    std::thread m_bus;
};
