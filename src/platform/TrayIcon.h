#pragma once

#include <QIcon>
#include <QString>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

// The program's icon in the desktop's notification area.
class ITrayIcon {
public:
    virtual ~ITrayIcon() = default;
    // Whether the desktop has a notification area at all.
    virtual bool IsAvailable() const = 0;
    virtual void Show(const QIcon& icon, const QString& toolTip) = 0;
    virtual void Hide() = 0;
    // Called on a left or right click on the icon; a double click calls it once.
    virtual void SetActivatedHandler(std::function<void()> activated) = 0;
    // The context menu; the caller keeps ownership.
    virtual void SetMenu(QMenu* menu) = 0;
};

// QSystemTrayIcon, made on first use so that an unused tray costs nothing.
class CQtTrayIcon final : public ITrayIcon {
public:
    CQtTrayIcon();
    ~CQtTrayIcon() override;
    bool IsAvailable() const override;
    void Show(const QIcon& icon, const QString& toolTip) override;
    void Hide() override;
    void SetActivatedHandler(std::function<void()> activated) override;
    void SetMenu(QMenu* menu) override;

private:
    QSystemTrayIcon& Icon();
    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::function<void()> m_activated;
};
