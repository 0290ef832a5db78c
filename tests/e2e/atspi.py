#!/usr/bin/python3
"""Finds the running ostrel's widgets on the accessibility bus by role and name, and waits
for their states, so that end-to-end scripts need neither fixed sleeps nor pixel positions.

As a command:
  atspi.py click ROLE NAME CELL            click a cell of the widget where the bus says it is
  atspi.py click-on ROLE NAME              click the middle of the widget
  atspi.py double-click ROLE NAME CELL     double-click a cell of the widget
  atspi.py wait-selected ROLE NAME CELL    wait until a cell of that widget is selected
  atspi.py wait-showing ROLE NAME          wait until the widget is shown
  atspi.py wait-gone ROLE NAME             wait until no such widget is shown
  atspi.py press ROLE NAME                 press a button
  atspi.py wait-rows ROLE NAME COUNT       wait until the widget shows COUNT rows
ROLE is a pyatspi role name without ROLE_ ("push_button", "tree", "menu_item").
"""
import subprocess
import sys
import time

import pyatspi

APP_NAMES = ("ostrel", "Tallowby 2.00")


def wait_for(what, predicate, seconds=20):
    deadline = time.time() + seconds
    while time.time() < deadline:
        found = predicate()
        if found:
            return found
        time.sleep(0.1)
    sys.exit(f"FAIL: {what}")


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name in APP_NAMES:
            return app
    return None


def find_all(root, role, name=None):
    found = []

    def walk(node, depth):
        if node is None or depth > 40:
            return
        try:
            if node.getRole() == role and (name is None or node.name == name):
                found.append(node)
            for child in node:
                walk(child, depth + 1)
        except Exception:  # a node that went away while being read
            return

    walk(root, 0)
    return found


def find(root, role, name):
    nodes = find_all(root, role, name)
    return nodes[0] if nodes else None


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def cells(node):
    return (find_all(node, pyatspi.ROLE_TABLE_CELL) + find_all(node, pyatspi.ROLE_TREE_ITEM)
            + find_all(node, pyatspi.ROLE_LIST_ITEM))


def press(node):
    action = node.queryAction()
    names = [action.getName(i).lower() for i in range(action.nActions)]
    for wanted in ("press", "click", "activate"):
        if wanted in names:
            action.doAction(names.index(wanted))
            return
    action.doAction(0)


def role_of(text):
    return getattr(pyatspi, "ROLE_" + text.upper())


def widget(role, name):
    app = wait_for("ostrel on the accessibility bus", application)
    return wait_for(f"{role} {name!r}", lambda: next(
        (n for n in find_all(app, role_of(role), name) if showing(n)), None))


def main(argv):
    command, role, name = argv[1], argv[2], argv[3]
    if command in ("click", "double-click", "center"):
        node = widget(role, name)
        cell = wait_for(f"cell {argv[4]!r} in {name!r}",
                        lambda: next((c for c in cells(node) if c.name == argv[4]), None))
        box = cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if command == "center":  # where a drag starts or ends
            print(box.x + box.width // 2, box.y + box.height // 2)
            return
        clicks = ["--repeat", "2", "--delay", "80"] if command == "double-click" else []
        subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2),
                        str(box.y + box.height // 2), "click", *clicks, "1"], check=True)
    elif command == "click-on":
        box = widget(role, name).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2),
                        str(box.y + box.height // 2), "click", "1"], check=True)
    elif command == "wait-selected":
        node = widget(role, name)
        wait_for(f"{argv[4]!r} selected in {name!r}", lambda: any(
            c.name == argv[4] and c.getState().contains(pyatspi.STATE_SELECTED) for c in cells(node)))
    elif command == "names":  # the cells shown, in order, one a line
        for cell in cells(widget(role, name)):
            if showing(cell):
                print(cell.name)
    elif command == "wait-showing":
        widget(role, name)
    elif command == "wait-gone":
        app = wait_for("ostrel on the accessibility bus", application)
        wait_for(f"{role} {name!r} gone", lambda: not any(
            showing(n) for n in find_all(app, role_of(role), name)), 60)
    elif command == "press":
        press(widget(role, name))
    elif command == "wait-rows":
        node = widget(role, name)

        def rows():
            try:
                return node.queryTable().nRows == int(argv[4])
            except Exception:
                return False
        wait_for(f"{argv[4]} rows in {name!r}", rows, 60)
    else:
        sys.exit(f"unknown command {command}")


if __name__ == "__main__":
    main(sys.argv)
