#pragma once

#include "commands/CommandTable.h"

#include <QObject>

#include <functional>
#include <map>
#include <utility>
#include <vector>

class QAction;
class QMenu;
class QWidget;

// Where a command was chosen. The main menu, the toolbar and the accelerators share one
// action per command; each context menu has its own texts and may have its own work and
// rules for the same command number.
enum class CommandScope { Frame, ClassTreeMenu, LinkListMenu, BookmarkListMenu };

// The work behind a command, as a feature's controller provides it.
struct CommandHandler {
    std::function<void()> run;
    std::function<bool()> enabled; // empty: always enabled
    std::function<bool()> checked; // empty: not a check mark
};

// The program's one command registry. It makes a QAction per command of the main menu from
// the command table (the text without its shortcut part, the shortcut as the action's), an
// action for each accelerator that the menu does not show, and context menus from their
// tables. Controllers register the handlers. A command without a handler is disabled, and
// its accelerator does nothing.
//
// States are recomputed by UpdateStates(), which the owner calls when something a rule reads
// has changed (selection, tab, focus, data) and before a menu shows; never on a timer. The
// rules read counts and flags only, so an update costs the same for one row or 100,000.
class CCommandRegistry : public QObject {
    Q_OBJECT
public:
    explicit CCommandRegistry(QObject* parent = nullptr);

    // Makes the actions and adds them to window, where their shortcuts act.
    void Build(QWidget* window);

    QAction* Action(int command) const;
    // Every action of the main menu, by command.
    const std::map<int, QAction*>& Actions() const { return m_actions; }

    void SetHandler(int command, CommandHandler handler, CommandScope scope = CommandScope::Frame);
    bool HasHandler(int command, CommandScope scope = CommandScope::Frame) const;
    // Whether the command can run now from that scope (its handler exists and its rule
    // agrees), asked afresh.
    bool IsEnabled(int command, CommandScope scope = CommandScope::Frame) const;
    // Runs the command when it is enabled; true when it ran.
    bool Execute(int command, CommandScope scope = CommandScope::Frame);
    // Runs before every command, with its id, before its rule is asked: work a command must
    // not overlap (a list still being filled) is finished there.
    void SetBeforeCommand(std::function<void(int)> before) { m_before = std::move(before); }

    void UpdateStates();

    // A context menu built from its table, with the scope's handlers and current states.
    QMenu* BuildMenu(const std::vector<MenuEntry>& entries, CommandScope scope, QWidget* parent);

signals:
    // After a command ran: the data or the view may have changed.
    void Executed(int command);

private:
    const CommandHandler* Find(int command, CommandScope scope) const;

    std::map<int, QAction*> m_actions;
    std::map<std::pair<CommandScope, int>, CommandHandler> m_handlers;
    std::function<void(int)> m_before;
};
