#include "commands/CommandRegistry.h"

#include "commands/CommandIds.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

namespace {

QString Text(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

void ForEachItem(const std::vector<MenuEntry>& entries,
                 const std::function<void(const MenuEntry&)>& visit) {
    for (const MenuEntry& e : entries) {
        if (!e.children.empty()) {
            ForEachItem(e.children, visit);
        } else if (e.command != 0) {
            visit(e);
        }
    }
}

// The checkable commands of the main menu.
bool IsCheckable(int command) {
    switch (command) {
    case ID_VIEW_TOOLBAR:
    case ID_VIEW_WORKSPACE:
    case ID_VIEW_STATUS_BAR:
    case ID_EDIT_LIST_INFO:
        return true;
    default:
        return false;
    }
}

} // namespace

CCommandRegistry::CCommandRegistry(QObject* parent) : QObject(parent) {}

void CCommandRegistry::Build(QWidget* window) {
    ForEachItem(MainMenu(), [&](const MenuEntry& e) {
        const MenuText parts = SplitMenuText(e.text);
        auto* action = new QAction(Text(parts.text), window);
        action->setObjectName(QStringLiteral("command%1").arg(e.command));
        if (!parts.shortcut.empty()) {
            action->setShortcut(QKeySequence(Text(parts.shortcut)));
            action->setShortcutContext(Qt::WindowShortcut);
        }
        action->setCheckable(IsCheckable(e.command));
        const int command = e.command;
        connect(action, &QAction::triggered, this, [this, command] { Execute(command); });
        window->addAction(action);
        m_actions[command] = action;
    });
    // Accelerators whose key the menu does not show (Shift+L) or whose command is in no menu.
    for (const Accelerator& a : Accelerators()) {
        const QKeySequence key(QString::fromLatin1(a.key));
        const QAction* shown = Action(a.command);
        if (shown != nullptr && shown->shortcut() == key) {
            continue;
        }
        auto* alias = new QAction(window);
        alias->setShortcut(key);
        alias->setShortcutContext(Qt::WindowShortcut);
        const int command = a.command;
        connect(alias, &QAction::triggered, this, [this, command] { Execute(command); });
        // An alias follows its command's state, so a disabled command's key does nothing.
        if (shown != nullptr) {
            alias->setEnabled(shown->isEnabled());
            connect(shown, &QAction::enabledChanged, alias, &QAction::setEnabled);
        } else {
            alias->setEnabled(false);
        }
        window->addAction(alias);
    }
}

QAction* CCommandRegistry::Action(int command) const {
    const auto it = m_actions.find(command);
    return it == m_actions.end() ? nullptr : it->second;
}

void CCommandRegistry::SetHandler(int command, CommandHandler handler, CommandScope scope) {
    m_handlers[{scope, command}] = std::move(handler);
}

const CommandHandler* CCommandRegistry::Find(int command, CommandScope scope) const {
    const auto it = m_handlers.find({scope, command});
    return it == m_handlers.end() || !it->second.run ? nullptr : &it->second;
}

bool CCommandRegistry::HasHandler(int command, CommandScope scope) const {
    return Find(command, scope) != nullptr;
}

bool CCommandRegistry::IsEnabled(int command, CommandScope scope) const {
    const CommandHandler* handler = Find(command, scope);
    return handler != nullptr && (!handler->enabled || handler->enabled());
}

bool CCommandRegistry::Execute(int command, CommandScope scope) {
    if (m_before) {
        m_before(command);
    }
    if (!IsEnabled(command, scope)) {
        return false;
    }
    // A copy: the handler may replace its own registration.
    const std::function<void()> run = Find(command, scope)->run;
    run();
    emit Executed(command);
    return true;
}

void CCommandRegistry::UpdateStates() {
    for (const auto& [command, action] : m_actions) {
        const bool enabled = IsEnabled(command);
        if (action->isEnabled() != enabled) {
            action->setEnabled(enabled);
        }
        const CommandHandler* handler = Find(command, CommandScope::Frame);
        if (handler != nullptr && handler->checked) {
            const bool checked = handler->checked();
            if (action->isChecked() != checked) {
                action->setChecked(checked);
            }
        }
    }
}

QMenu* CCommandRegistry::BuildMenu(const std::vector<MenuEntry>& entries, CommandScope scope,
                                   QWidget* parent) {
    auto* menu = new QMenu(parent);
    for (const MenuEntry& e : entries) {
        if (e.command == 0) {
            menu->addSeparator();
            continue;
        }
        const MenuText parts = SplitMenuText(e.text);
        QAction* action = menu->addAction(Text(parts.text));
        action->setData(e.command);
        if (!parts.shortcut.empty()) {
            // Shown at the right; the key itself belongs to the main window's action.
            action->setShortcut(QKeySequence(Text(parts.shortcut)));
            action->setShortcutContext(Qt::WidgetShortcut);
        }
        if (const QAction* main = Action(e.command); main != nullptr) {
            action->setIcon(main->icon());
            action->setIconVisibleInMenu(main->isIconVisibleInMenu());
        }
        action->setEnabled(IsEnabled(e.command, scope));
        const int command = e.command;
        connect(action, &QAction::triggered, this,
                [this, command, scope] { Execute(command, scope); });
    }
    return menu;
}
