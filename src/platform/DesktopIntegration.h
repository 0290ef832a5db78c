#pragma once

#include <QString>

// The program's entries in the desktop: the menu entry and the start at log-in.
class IDesktopIntegration {
public:
    virtual ~IDesktopIntegration() = default;
    virtual bool WriteProgramEntry(const QString& programPath, const QString& iconPath) = 0;
    virtual bool RemoveProgramEntry() = 0;
    // On: the desktop starts `programPath` at log-in; off: it no longer does.
    // Turning it on replaces an entry of another program that stands in the way (ask
    // first); turning it off leaves such an entry alone.
    virtual bool SetAutostart(bool on, const QString& programPath) = 0;
    virtual bool IsAutostart() const = 0;
    virtual bool AutostartHeldByAnother() const = 0;
};

// Per-user desktop entry files: DesktopEntryPath() and AutostartEntryPath().
class CLinuxDesktopIntegration final : public IDesktopIntegration {
public:
    bool WriteProgramEntry(const QString& programPath, const QString& iconPath) override;
    bool RemoveProgramEntry() override;
    bool SetAutostart(bool on, const QString& programPath) override;
    bool IsAutostart() const override;
    bool AutostartHeldByAnother() const override;
};
