#include "platform/DesktopIntegration.h"

#include "platform/DesktopEntry.h"

#include <QFile>

bool CLinuxDesktopIntegration::WriteProgramEntry(const QString& programPath,
                                                 const QString& iconPath) {
    return WriteDesktopEntry(programPath, iconPath);
}

bool CLinuxDesktopIntegration::RemoveProgramEntry() {
    return RemoveDesktopEntry();
}

bool CLinuxDesktopIntegration::SetAutostart(bool on, const QString& programPath) {
    return on ? WriteAutostartEntry(programPath) : RemoveAutostartEntry();
}

bool CLinuxDesktopIntegration::IsAutostart() const {
    return QFile::exists(AutostartEntryPath()) && !AutostartEntryOfAnother();
}

bool CLinuxDesktopIntegration::AutostartHeldByAnother() const {
    return AutostartEntryOfAnother();
}
