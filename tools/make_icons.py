#!/usr/bin/env python3
"""Writes the program's SVG pictures into src/shell/icons/.

All pictures are drawn on one 24 x 24 grid from a few shared shapes, so the set stays
coherent; the toolbar shows them at 24 px, menus and tabs at 16 px. Run it after changing
a shape and commit the SVG files it writes."""
import os
import sys

INK = "#2b3a4a"
PAGE = '<path d="M5 2.5h9l5 5v14H5z" fill="#ffffff" stroke="#44546a" stroke-width="1.5" stroke-linejoin="round"/><path d="M14 2.5v5h5" fill="#e6eaf0" stroke="#44546a" stroke-width="1.5" stroke-linejoin="round"/>'
PAGE_LINES = '<path d="M8 11h8M8 14h8M8 17h6" stroke="#8a97a8" stroke-width="1.3"/>'
FOLDER = '<path d="M2.5 6.5V19.5h19V8.5h-9.5l-2-2z" fill="#f2c14e" stroke="#a8741a" stroke-width="1.5" stroke-linejoin="round"/><path d="M2.5 10h19" stroke="#d9a23a" stroke-width="1"/>'
BOOK = '<rect x="4.5" y="2.5" width="15" height="19" rx="1.5" fill="#3b7dd8" stroke="#1f4f91" stroke-width="1.5"/><path d="M8 2.5v19" stroke="#1f4f91" stroke-width="1.5"/><rect x="10.5" y="6" width="6.5" height="3" rx=".5" fill="#ffffff"/>'
PLUS = '<circle cx="18" cy="18" r="5.3" fill="#2e9e4f" stroke="#ffffff" stroke-width="1"/><path d="M18 15v6M15 18h6" stroke="#ffffff" stroke-width="2" stroke-linecap="round"/>'
CROSS = '<path d="M6 6l12 12M18 6L6 18" stroke="#d23b30" stroke-width="3.6" stroke-linecap="round"/>'
ARROW_UP = '<path d="M12 3l8 9h-5v9H9v-9H4z" fill="#2e9e4f" stroke="#1c6b33" stroke-width="1.2" stroke-linejoin="round"/>'
RIBBON = '<path d="M6.5 2.5h11v19l-5.5-4.5-5.5 4.5z" fill="#d9453b" stroke="#932a22" stroke-width="1.5" stroke-linejoin="round"/>'
CYLINDER = '<path d="M4.5 5.5v13c0 1.7 3.4 3 7.5 3s7.5-1.3 7.5-3v-13" fill="#7fa7d9" stroke="#2f5d94" stroke-width="1.5"/><ellipse cx="12" cy="5.5" rx="7.5" ry="3" fill="#b9d2f0" stroke="#2f5d94" stroke-width="1.5"/><path d="M4.5 12c0 1.7 3.4 3 7.5 3s7.5-1.3 7.5-3" fill="none" stroke="#2f5d94" stroke-width="1"/>'
CIRCLE_BLUE = '<circle cx="12" cy="12" r="9.5" fill="#3b7dd8" stroke="#1f4f91" stroke-width="1.5"/>'
MAGNIFIER = '<circle cx="10" cy="10" r="6" fill="#dff0ff" stroke="#2b3a4a" stroke-width="2.2"/><path d="M14.5 14.5l6 6" stroke="#2b3a4a" stroke-width="3.2" stroke-linecap="round"/>'
SMALL_MAGNIFIER = '<circle cx="16.5" cy="16.5" r="3.6" fill="#dff0ff" stroke="#2b3a4a" stroke-width="1.8"/><path d="M19.2 19.2l3 3" stroke="#2b3a4a" stroke-width="2.4" stroke-linecap="round"/>'
RIGHT_ARROW = '<path d="M11 15.5h6.5v-3l5 5-5 5v-3H11z" fill="#2e9e4f" stroke="#1c6b33" stroke-width="1" stroke-linejoin="round"/>'


def gear():
    teeth = "".join(
        f'<rect x="10.3" y="1.8" width="3.4" height="5" rx=".8" fill="#7b8794" stroke="{INK}" stroke-width="1" transform="rotate({a} 12 12)"/>'
        for a in range(0, 360, 45))
    return teeth + f'<circle cx="12" cy="12" r="7" fill="#9aa5b1" stroke="{INK}" stroke-width="1.5"/><circle cx="12" cy="12" r="2.8" fill="#ffffff" stroke="{INK}" stroke-width="1.2"/>'


ICONS = {
    "class": BOOK,
    "item": PAGE + PAGE_LINES,
    "new-class": BOOK + PLUS,
    "new-item": PAGE + PAGE_LINES + PLUS,
    "delete": CROSS,
    "add-file": PAGE + PAGE_LINES + PLUS,
    "add-folder": FOLDER + PLUS,
    "search": MAGNIFIER,
    "find": '<path d="M3 5h12M3 9h12M3 13h7M3 17h5" stroke="#44546a" stroke-width="2" stroke-linecap="round"/>' + SMALL_MAGNIFIER,
    "cut": '<path d="M8 3l8.5 13M16 3L7.5 16" stroke="#5b6875" stroke-width="2" stroke-linecap="round"/><circle cx="6.5" cy="18" r="3.3" fill="none" stroke="#d23b30" stroke-width="2"/><circle cx="17.5" cy="18" r="3.3" fill="none" stroke="#d23b30" stroke-width="2"/>',
    "paste": '<rect x="4.5" y="4" width="15" height="17.5" rx="1.5" fill="#c8915a" stroke="#7a5230" stroke-width="1.5"/><rect x="8.5" y="2.5" width="7" height="4" rx="1" fill="#d9dde3" stroke="#44546a" stroke-width="1.2"/><rect x="7.5" y="8.5" width="9" height="10.5" fill="#ffffff"/><path d="M9 12h6M9 15h4.5" stroke="#8a97a8" stroke-width="1.2"/>',
    "move-up": ARROW_UP,
    "move-down": f'<g transform="rotate(180 12 12)">{ARROW_UP}</g>',
    "move-to-top": '<path d="M4 3.5h16" stroke="#1c6b33" stroke-width="2.4" stroke-linecap="round"/><path d="M12 6l7.5 8h-4.5v7.5H9V14H4.5z" fill="#2e9e4f" stroke="#1c6b33" stroke-width="1.2" stroke-linejoin="round"/>',
    "edit-list": '<rect x="2.5" y="3.5" width="14" height="17" rx="1" fill="#ffffff" stroke="#44546a" stroke-width="1.5"/><path d="M5.5 8h8M5.5 11.5h8M5.5 15h5" stroke="#8a97a8" stroke-width="1.4"/><path d="M20.5 7.5l2 2-8.5 8.5-3 1 1-3z" fill="#f2c14e" stroke="#7a5230" stroke-width="1.2" stroke-linejoin="round"/>',
    "open-file": '<path d="M2.5 5.5V19.5h16V7.5h-8l-2-2z" fill="#e0a93a" stroke="#a8741a" stroke-width="1.5" stroke-linejoin="round"/><path d="M6 4.5h8l3 3v6" fill="#ffffff" stroke="#44546a" stroke-width="1.2"/><path d="M2.5 19.5l3.5-8.5h16l-3.5 8.5z" fill="#f6d27a" stroke="#a8741a" stroke-width="1.5" stroke-linejoin="round"/>',
    "go-to-folder": FOLDER + RIGHT_ARROW,
    "copy-files": '<path d="M3.5 2.5h8l3.5 3.5v11H3.5z" fill="#e6eaf0" stroke="#44546a" stroke-width="1.3" stroke-linejoin="round"/><path d="M9 7.5h8l3.5 3.5v10.5H9z" fill="#ffffff" stroke="#44546a" stroke-width="1.3" stroke-linejoin="round"/>',
    "move-files": '<path d="M3.5 2.5h8l3.5 3.5v12H3.5z" fill="#ffffff" stroke="#44546a" stroke-width="1.3" stroke-linejoin="round"/>' + RIGHT_ARROW,
    "load": CYLINDER + '<path d="M16 1.5v6h-2.5l4 4 4-4H19v-6z" fill="#2e9e4f" stroke="#1c6b33" stroke-width="1" stroke-linejoin="round"/>',
    "backup": CYLINDER + '<rect x="12.5" y="12.5" width="10" height="10" rx="1" fill="#5b6875" stroke="#2b3a4a" stroke-width="1"/><rect x="14.5" y="12.5" width="6" height="3.5" fill="#d9dde3"/><rect x="14.5" y="18" width="6" height="4.5" fill="#ffffff"/>',
    "compress": CYLINDER + '<path d="M21 3v4M21 17v4M19 5l2 2 2-2M19 19l2-2 2 2" fill="none" stroke="#d23b30" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"/>',
    "bookmark": RIBBON,
    "add-bookmark": RIBBON + PLUS,
    "about": CIRCLE_BLUE + '<circle cx="12" cy="7.3" r="1.7" fill="#ffffff"/><path d="M12 11v7" stroke="#ffffff" stroke-width="3" stroke-linecap="round"/>',
    "help": CIRCLE_BLUE + '<path d="M8.8 9.2a3.3 3.3 0 1 1 4.6 3c-1 .5-1.4 1.1-1.4 2.3" fill="none" stroke="#ffffff" stroke-width="2.4" stroke-linecap="round"/><circle cx="12" cy="18" r="1.5" fill="#ffffff"/>',
    "webpage": '<circle cx="12" cy="12" r="9.5" fill="#cfe6ff" stroke="#1f4f91" stroke-width="1.5"/><ellipse cx="12" cy="12" rx="4.2" ry="9.5" fill="none" stroke="#1f4f91" stroke-width="1.2"/><path d="M2.5 12h19M4 7h16M4 17h16" stroke="#1f4f91" stroke-width="1.2"/>',
    "options": gear(),
    "html": PAGE + '<path d="M9.5 11.5L7 14.5l2.5 3M14.5 11.5l2.5 3-2.5 3M13 10.5l-2 8" fill="none" stroke="#d9453b" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"/>',
    "workspace": '<rect x="2.5" y="3.5" width="19" height="17" rx="1.5" fill="#ffffff" stroke="#44546a" stroke-width="1.5"/><rect x="2.5" y="3.5" width="19" height="3.5" fill="#3b7dd8"/><rect x="3.25" y="7" width="6" height="12.75" fill="#dbe7f6"/><path d="M9.25 7v13.5" stroke="#44546a" stroke-width="1.2"/>',
    "directory": '<rect x="2.5" y="2.5" width="7" height="5" rx="1" fill="#3b7dd8" stroke="#1f4f91"/><path d="M6 7.5V19.5h6M6 12.5h6" fill="none" stroke="#44546a" stroke-width="1.5"/><rect x="12" y="10" width="9.5" height="5" rx="1" fill="#ffffff" stroke="#44546a"/><rect x="12" y="17" width="9.5" height="5" rx="1" fill="#ffffff" stroke="#44546a"/>',
    "ostrel": '<rect x="1" y="1" width="22" height="22" rx="4.5" fill="#2f6fc4"/><path d="M6 4.5h8l4 4v11H6z" fill="#ffffff" stroke="#1f4f91" stroke-width="1" stroke-linejoin="round"/><path d="M14 4.5v4h4" fill="#d7e4f5" stroke="#1f4f91" stroke-width="1" stroke-linejoin="round"/><rect x="7.5" y="12" width="6" height="3.4" rx="1.7" fill="none" stroke="#e0a93a" stroke-width="1.6" transform="rotate(-35 10.5 13.7)"/><rect x="10.5" y="14" width="6" height="3.4" rx="1.7" fill="none" stroke="#e0a93a" stroke-width="1.6" transform="rotate(-35 13.5 15.7)"/>',
}


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "shell", "icons")
    os.makedirs(out, exist_ok=True)
    for name, body in sorted(ICONS.items()):
        with open(os.path.join(out, name + ".svg"), "w") as f:
            f.write('<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">'
                    + body + "</svg>\n")
    print(f"wrote {len(ICONS)} pictures to {os.path.normpath(out)}", file=sys.stderr)


if __name__ == "__main__":
    main()
