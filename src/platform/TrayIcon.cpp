#include "platform/TrayIcon.h"

#include <QMenu>
#include <QSystemTrayIcon>

CQtTrayIcon::CQtTrayIcon() = default;
CQtTrayIcon::~CQtTrayIcon() = default;

bool CQtTrayIcon::IsAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QSystemTrayIcon& CQtTrayIcon::Icon() {
    if (!m_icon) {
        m_icon = std::make_unique<QSystemTrayIcon>();
        QObject::connect(
            m_icon.get(), &QSystemTrayIcon::activated, m_icon.get(),
            [this](QSystemTrayIcon::ActivationReason reason) {
                // A double click arrives as a click and then DoubleClick: the
                // click has acted already, so a double click acts once.
                if ((reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) &&
                    m_activated) {
                    m_activated();
                }
            });
    }
    return *m_icon;
}

void CQtTrayIcon::Show(const QIcon& icon, const QString& toolTip) {
    QSystemTrayIcon& tray = Icon();
    tray.setIcon(icon);
    tray.setToolTip(toolTip);
    tray.show();
}

void CQtTrayIcon::Hide() {
    if (m_icon) {
        m_icon->hide();
    }
}

void CQtTrayIcon::SetActivatedHandler(std::function<void()> activated) {
    m_activated = std::move(activated);
}

void CQtTrayIcon::SetMenu(QMenu* menu) {
    Icon().setContextMenu(menu);
}
