#!/usr/bin/python3
"""Reads and drives the running ostrel through the accessibility bus, as a screen reader
would: finds widgets by role and name, never by pixel position, and waits for states."""
import os
import sys
import time

import pyatspi


sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi import application, find, find_all, press, wait_for  # noqa: E402


def tree_names(tree):
    return [cell.name for cell in find_all(tree, pyatspi.ROLE_TABLE_CELL)
            + find_all(tree, pyatspi.ROLE_TREE_ITEM)]


def main():
    app = wait_for("ostrel on the accessibility bus", application)
    frame = wait_for("the main window", lambda: find(app, pyatspi.ROLE_FRAME, "Tallowby 2.00"))
    failures = []

    bar = find_all(frame, pyatspi.ROLE_MENU_BAR)
    menus = [m.name for m in find_all(bar[0], pyatspi.ROLE_MENU_ITEM)] if bar else []
    for wanted in ("File", "Edit", "View", "Ostrel", "Help"):
        if wanted not in menus:
            failures.append(f"menu {wanted!r} not read (menus: {menus})")
    items = [m.name for m in find_all(frame, pyatspi.ROLE_MENU_ITEM)]
    for wanted in ("New Class", "Add Link From Folder...", "Search...", "Exit", "About Fennick..."):
        if wanted not in items:
            failures.append(f"menu item {wanted!r} not read")
    if any("\t" in name or "Ctrl+" in name for name in items):
        failures.append("a menu item's name carries its shortcut")
    buttons = [b.name for b in find_all(frame, pyatspi.ROLE_PUSH_BUTTON)]
    for wanted in ("Move Up", "Move Down", "New Class", "Search"):
        if wanted not in buttons:
            failures.append(f"button {wanted!r} not read (buttons: {buttons})")
    tree = find(frame, pyatspi.ROLE_TREE, "Class tree") or find(frame, pyatspi.ROLE_TREE_TABLE, "Class tree")
    if tree is None:
        failures.append("the class tree is not read")
    elif "Index Directory" not in tree_names(tree):
        failures.append(f"the tree's root is not read: {tree_names(tree)}")
    if not any(find(frame, role, "Links") for role in
               (pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TABLE, pyatspi.ROLE_LIST)):
        failures.append("the link list is not read")

    # Operable: New Class from the toolbar, then wait for the tree to show it.
    if tree is not None and "New Class" in buttons:
        press(find(frame, pyatspi.ROLE_PUSH_BUTTON, "New Class"))
        deadline = time.time() + 10
        while time.time() < deadline and "New Class1" not in tree_names(tree):
            time.sleep(0.1)
        if "New Class1" not in tree_names(tree):
            failures.append(f"New Class pressed over the bus made no class: {tree_names(tree)}")

    for f in failures:
        print("FAIL:", f)
    if not failures:
        print("accessibility: ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
