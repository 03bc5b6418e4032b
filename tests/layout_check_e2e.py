#!/usr/bin/env python3
"""The layout check over every screen, in the desktop program under Xvfb: the start screen, each
tools pane, each side panel, the organise view, each dialog a command of the table opens (with a
document and without one), the palette and the popup menus, in the light and dark themes, at
1440 × 920 and at the smallest window the program allows, in English and Japanese. Read from
`ui inspect`, a screen fails when

- an interactive widget overlaps another one of the same window,
- a widget or a text lies outside its window or the program's window,
- a text is wider than its box and was cut,
- a drawn text has glyphs the fonts lack (`missing_glyphs`),
- a dialog's buttons move between two frames without input,
- more than one modal dialog is up at once,
- a hover text is not on screen 0.5 s after the real pointer came to rest on its button.

A screenshot of every screen goes to layout_screens/ (layout_screens_full/) in the working folder.

Usage: layout_check_e2e.py QUIREWELL QUIREWELL_CLI [--full]
  (re-runs itself on a fresh Xvfb; exits 77 without it or xdotool). Without --full, every screen
  in two variants: light at 1440 × 920 in English and dark at the smallest size in Japanese;
  --full: every screen in all eight.
"""
import base64
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from control_e2e import TIME_SCALE, desktop_main, end, read_connection, wait_for, write_objects  # noqa: E402
from tools_e2e import start  # noqa: E402
from shell_input_e2e import tooltip_shown_at_rest  # noqa: E402

SIZES = [(1440, 920), (820, 520)]  # the window the program opens with, and its smallest
# Every screen in two variants that differ in all three, by default; every variant with --full.
DEFAULT_VARIANTS = {("light", SIZES[0], "en"), ("dark", SIZES[1], "ja")}
INTERACTIVE = {"Button", "CheckBox", "RadioButton", "TextInput", "PasswordInput", "ComboBox", "MenuItem", "Row",
               "Tab", "Slider", "TreeItem"}
CONTAINERS = {"Window", "Dialog"}
TEXTS = {"Label", "Heading", "Text"}
SLACK = 0.5  # points a box may pass another by, for rounding
SPILL = 2  # points a list's row or a menu's entry reaches past what its window shows, by the toolkit's design

HUB_TOOLS = ["export", "fill_sign", "edit", "create", "combine", "organize", "comment", "scan", "protect", "redact",
             "compress", "form", "stamp", "certificate", "print_production", "measure", "compare", "actions",
             "accessibility", "standards", "search_index", "javascript", "ai"]
PANELS = ["comments", "bookmarks", "pages", "fields", "layers", "attachments", "signatures", "accessibility", "search",
          "compare"]
# The commands of the table that open a dialog (the file dialog for some), with a document open.
DOCUMENT_DIALOGS = [
    "file.open", "file.save_as", "page.combine", "print.dialog", "file.properties", "comment.summarize",
    "standards.pdfa", "actions.wizard", "doc.compare", "edit.bates", "redact.pages", "redact.search",
    "redact.properties", "protect.remove_hidden", "redact.sanitize", "sign.certify_invisible", "export.image",
    "optimize.advanced", "export.text", "app.preferences", "tools.js_console", "tools.document_js", "ocr.recognize",
    "a11y.check", "a11y.alt_text", "export.all_images", "edit.header_footer", "edit.watermark", "edit.background",
    "protect.password", "protect.properties", "page.rotate_dialog", "page.boxes", "page.extract", "page.split",
    "page.number", "help.shortcuts", "help.about",
]
# Dialogs no command of the table opens directly: other tabs of one, and the signature pad.
OPTION_DIALOGS = ["fonts", "advanced", "signature"]
# And those that differ without a document.
START_DIALOGS = ["file.open", "app.preferences", "actions.wizard", "help.shortcuts", "help.about"]

# Known faults another change mends, each (screen prefix, fault prefix): reason. A screen whose every
# fault matches an entry here passes; an entry that no longer matches anything is told.
EXPECTED = {}


class Channel:
    """One authenticated connection to the program's control channel."""

    def __init__(self, control):
        connection = read_connection(control)
        self.socket = socket.create_connection(("127.0.0.1", connection["port"]))
        self.reader = self.socket.makefile("rb")
        self.next = 1
        self.call("auth", token=connection["token"])

    def call(self, method, **params):
        self.next += 1
        self.socket.sendall(json.dumps({"id": self.next, "method": method, "params": params}).encode() + b"\n")
        self.socket.settimeout(60 * TIME_SCALE)
        answer = json.loads(self.reader.readline())
        if "error" in answer:
            raise ChannelError(answer["error"]["message"])
        return answer["result"]

    def ui(self, method, **params):
        return self.call("ui." + method, **params)

    def state(self):
        return self.ui("state")

    def widgets(self):
        return self.ui("inspect", limit=5000)

    def close(self):
        self.socket.close()


class ChannelError(Exception):
    pass


def fixture(path):
    """Three pages with text, a sticky note, a text field, a link and a bookmark: every panel has rows."""
    text = b"BT /F1 18 Tf 72 700 Td (Layout check page) Tj 0 -30 Td (Second line of text here) Tj ET"
    write_objects(path, [
        "<< /Type /Catalog /Pages 2 0 R /Outlines 9 0 R /AcroForm << /Fields [7 0 R] /DA (/Helv 0 Tf 0 g) >> >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Resources << /Font << /F1 11 0 R >> >>"
        " /Annots [7 0 R 8 0 R 12 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R"
        " /Resources << /Font << /F1 11 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        f"<< /Length {len(text)} >>\nstream\n{text.decode()}\nendstream",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V (Ann) /Rect [72 560 272 584] /P 3 0 R /F 4 >>",
        "<< /Type /Annot /Subtype /Text /Rect [400 700 420 720] /Contents (A note on the first page) /T (Reviewer)"
        " /P 3 0 R >>",
        "<< /Type /Outlines /First 10 0 R /Last 10 0 R /Count 1 >>",
        "<< /Title (Chapter one) /Parent 9 0 R /Dest [4 0 R /XYZ 0 792 0] >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Annot /Subtype /Link /Rect [72 690 300 720] /Border [0 0 0]"
        " /A << /S /URI /URI (https://example.org) >> >>",
    ])


# --- the check -------------------------------------------------------------------------------------

def tree(shown):
    """Each widget with `parent` (its index) and `window` (index of the nearest container above it)."""
    every, stack = shown["widgets"], []
    for i, w in enumerate(every):
        while stack and every[stack[-1]]["depth"] >= w["depth"]:
            stack.pop()
        w["parent"] = stack[-1] if stack else None
        w["window"] = next((j for j in reversed(stack) if every[j]["role"] in CONTAINERS), None)
        w["index"] = i
        stack.append(i)
    return every


def inside(inner, outer):
    return (inner[0] >= outer[0] - SLACK and inner[1] >= outer[1] - SLACK and inner[2] <= outer[2] + SLACK
            and inner[3] <= outer[3] + SLACK)


def overlap(a, b):
    # Rows of a list reach into the spacing between them by a point or two.
    return min(a[2], b[2]) - max(a[0], b[0]) > 2 and min(a[3], b[3]) - max(a[1], b[1]) > 2


def nested(a, b):
    """One box wholly inside the other: a control on another (a tab's close button)."""
    return inside(a, b) or inside(b, a)


def name(w):
    return f"{w['role']} {w.get('label') or w.get('value') or w.get('description') or w['id']!r}"


def visible(w):
    """The part of a widget's box its window shows (all of it when the registry gives no clip)."""
    rect, clip = w["rect"], w.get("clip")
    if not clip:
        return rect
    return [max(rect[0], clip[0]), max(rect[1], clip[1]), min(rect[2], clip[2]), min(rect[3], clip[3])]


def layout_faults(shown, size, overlay=False, popup=False):
    """The faults of one frame's widgets in a window of `size` points (`overlay`: the newest surface
    floats over the others for a moment, as the palette does; `popup`: a popup menu is open, whose
    windows may cover anything)."""
    every = tree(shown)
    faults = []
    # A container inside its parent is a region of it; one reaching out of it (a popup) is a layer.
    for i, w in enumerate(every):
        holder = every[w["window"]] if w["window"] is not None else None
        w["layer"] = i if w["role"] in CONTAINERS and (
            holder is None or not w.get("rect") or not inside(w["rect"], holder.get("rect") or w["rect"])) \
            else (holder["layer"] if holder else None)
    if shown["missing_glyphs"]:
        faults.append(f"missing glyphs: {shown['missing_glyphs']}")
    faults += modal_faults(every)
    screen = [0, 0, size[0], size[1]]
    shown_parts = {}
    for w in every:
        rect = w.get("rect")
        if not rect or rect[2] - rect[0] <= 0 or rect[3] - rect[1] <= 0:
            continue
        # Part of a widget scrolled out of a region that scrolls is no fault; out of one that does not,
        # it cannot be reached. A window of the program's own (a bar, a panel, a dialog) scrolls nowhere.
        scrolled = (w.get("scrolls") and w.get("clip") and inside(w["clip"], screen)
                    and not (w["role"] in CONTAINERS and w["depth"] == 1))
        part = visible(w)
        if part[2] - part[0] > 0 and part[3] - part[1] > 0:
            shown_parts[w["index"]] = part
        if not scrolled and not inside(rect, screen):
            faults.append(f"outside the program's window: {name(w)} {rect}")
            continue
        holder = every[w["window"]] if w["window"] is not None else None
        if (not scrolled and holder and holder.get("rect") and w["layer"] != w["index"]
                and not inside(rect, holder["rect"])):
            faults.append(f"outside its {holder['role'].lower()} {name(holder)}: {name(w)} {rect}")
        elif (not scrolled and w["role"] not in CONTAINERS and w.get("clip")
              and not inside(rect, [w["clip"][0] - SPILL, w["clip"][1] - SPILL, w["clip"][2] + SPILL,
                                    w["clip"][3] + SPILL])):
            faults.append(f"cut off by its window: {name(w)} {rect} shown {w['clip']}")
        if w.get("cut"):
            box = w.get("text_box") or rect
            faults.append(f"cut text: {name(w)} {box} shown {w.get('clip')}")
    active = [w for w in every if w["role"] in INTERACTIVE and w.get("clickable") and w["index"] in shown_parts]
    for i, a in enumerate(active):
        for b in active[i + 1:]:
            pa, pb = shown_parts[a["index"]], shown_parts[b["index"]]
            if a["layer"] == b["layer"] and overlap(pa, pb) and not nested(pa, pb):
                faults.append(f"overlap: {name(a)} {a['rect']} and {name(b)} {b['rect']}")
    # The program's own surfaces (bars, panels, the floating bars) lie side by side: a control of
    # one over a control or text of another covers it. A window floating out of another (the find
    # bar out of the canvas) is one of them unless a popup is open.
    surfaces = [w["layer"] for w in every if w["role"] == "Window"
                and (w["depth"] == 1 or (not popup and w["layer"] == w["index"]))]
    if overlay:
        surfaces = surfaces[:-1]
    surfaces = set(surfaces)
    clickable = {w["index"] for w in active}
    for a in active:
        if a["layer"] not in surfaces:
            continue
        for b in every:
            if (b["layer"] in surfaces and b["layer"] != a["layer"] and b["index"] in shown_parts
                    and (b["index"] in clickable or b["role"] in TEXTS)
                    and overlap(shown_parts[a["index"]], shown_parts[b["index"]])
                    and (b["index"] not in clickable or b["index"] > a["index"])):
                faults.append(f"covered: {name(b)} {b['rect']} under {name(a)} {a['rect']}")
    return faults


def modal_faults(every):
    """Two modals in one frame replace each other, and neither is seen: the modal layer holds one."""
    modals = [w for w in every if w["role"] == "Dialog" and w["depth"] == 1]
    if len(modals) > 1:
        return [f"{len(modals)} modals at once: " + ", ".join(f"{name(w)} {w.get('rect')}" for w in modals)]
    return []


def dialog_buttons(shown):
    every = tree(shown)
    return {(w.get("label"), i): w["rect"] for i, w in enumerate(every)
            if w["role"] == "Button" and w.get("rect") and w["window"] is not None
            and any(every[j]["role"] == "Dialog" for j in ancestors(every, i))}


def ancestors(every, i):
    while every[i]["parent"] is not None:
        i = every[i]["parent"]
        yield i


class Run:
    """Visits screens in one variant after another and keeps what each showed."""

    def __init__(self, channel, pid):
        self.channel, self.pid = channel, pid
        self.visited, self.failed, self.matched = 0, [], set()
        self.variant = ""
        self.size = SIZES[0]

    def look(self, screen, moving_buttons=True, overlay=False, popup=False):
        """Checks the screen now shown: one frame drawn for the screenshot, then two read."""
        label = f"{self.variant}/{screen}"
        path = os.path.join(SCREENS, label.replace("/", "--") + ".png")
        shot = self.channel.ui("screenshot")
        with open(path, "wb") as f:
            f.write(base64.b64decode(shot["png_base64"]))
        first = self.channel.widgets()
        faults = layout_faults(first, self.size, overlay, popup)
        if moving_buttons:
            before = dialog_buttons(first)
            self.channel.ui("screenshot", region=[0, 0, 4, 4])  # one more frame, no input
            after = dialog_buttons(self.channel.widgets())
            for key, rect in before.items():
                if key in after and max(abs(p - q) for p, q in zip(rect, after[key])) > SLACK:
                    faults.append(f"button moved without input: {key[0]!r} {rect} -> {after[key]}")
        self.visited += 1
        left = []
        for fault in faults:
            known = [k for k in EXPECTED if screen.startswith(k[0]) and fault.startswith(k[1])]
            self.matched.update(known)
            if not known:
                left.append(fault)
        if left:
            self.failed.append((label, left))
            print(f"FAIL {label}: " + "; ".join(left[:6]) + (f" (+{len(left) - 6} more)" if len(left) > 6 else ""),
                  flush=True)

    def resting_tooltip(self, screen):
        """The real pointer rests on the title bar's first icon button: its hover text must show."""
        label = f"{self.variant}/{screen}"
        every = tree(self.channel.widgets())
        bar = next(w for w in every if w["role"] == "Window" and w["depth"] == 1)
        icons = [w for w in every if w["role"] == "Button" and w["window"] == bar["index"]
                 and abs((w["rect"][2] - w["rect"][0]) - (w["rect"][3] - w["rect"][1])) < 1]
        x0, y0, x1, y1 = icons[0]["rect"]
        fault = tooltip_shown_at_rest(lambda: self.channel.widgets()["widgets"], self.window, (x0 + x1) / 2,
                                      (y0 + y1) / 2, away=(self.size[0] / 2, self.size[1] - 40))
        self.visited += 1
        if fault:
            self.failed.append((label, [fault]))
            print(f"FAIL {label}: {fault}", flush=True)

    # --- getting to each screen ------------------------------------------------------------------

    def until(self, check, what):
        return wait_for(check, 20, f"{what} ({self.variant})")

    def containers(self, role=None):
        return [w for w in tree(self.channel.widgets()) if w["role"] in ((role,) if role else CONTAINERS)]

    def dialog_open(self):
        """The modal dialog or the file dialog (a window over the whole program) on screen."""
        every = tree(self.channel.widgets())
        return any(w["role"] == "Dialog" or (w["role"] == "Window" and w["depth"] == 1 and w.get("rect")
                                              and w["rect"][:2] == [0, 0] and w["rect"][3] >= self.size[1] - 1)
                   for w in every)

    def close_dialog(self, file_dialog):
        if file_dialog:
            self.channel.ui("key", key="Escape")
        else:
            self.channel.ui("set", key="dialog", value="none")
        self.until(lambda: not self.dialog_open() and self.channel.state()["dialog"] is None, "the dialog to close")

    def command_dialog(self, screen, command):
        ran = self.channel.ui("command", id=command)
        file_dialog = ran.get("then") == "opened a file dialog"
        self.until(self.dialog_open, f"the dialog of {command}")
        self.look(screen)
        self.close_dialog(file_dialog)

    def option_dialog(self, screen, value):
        self.channel.ui("set", key="dialog", value=value)
        self.until(self.dialog_open, f"the {value} dialog")
        self.look(screen)
        self.close_dialog(False)

    def popup(self, screen, open_it, keys=1):
        """A popup menu `open_it` opens, looked at and closed with Escape (`keys` of them)."""
        before = {w["id"] for w in self.containers("Window")}
        open_it()
        # The popup's windows hold menu entries; a hover text that comes and goes around it holds
        # none, and a bar that shows up late beside it (the annotation bar after the page grid) no
        # entries.
        menus = lambda: {w["id"] for w in self.menu_windows({"MenuItem"}) if w["id"] not in before}
        opened = self.until(menus, f"the popup of {screen}")
        self.look(screen, moving_buttons=False, popup=True)
        for _ in range(keys):
            self.channel.ui("key", key="Escape")
        try:
            self.until(lambda: not opened & {w["id"] for w in self.containers("Window")},
                       f"the popup of {screen} to close")
        except AssertionError:
            self.keep_stuck(screen)
            raise

    def keep_stuck(self, screen):
        """What a screen that did not close shows, beside the screenshots."""
        label = f"{self.variant}--{screen}-stuck"
        with open(os.path.join(SCREENS, label + ".png"), "wb") as f:
            f.write(base64.b64decode(self.channel.ui("screenshot")["png_base64"]))
        with open(os.path.join(SCREENS, label + ".json"), "w") as f:
            json.dump({"state": self.channel.state(), "widgets": self.channel.widgets()}, f, indent=1)

    def menu_windows(self, roles=INTERACTIVE):
        every = tree(self.channel.widgets())
        holders = {w["window"] for w in every if w["role"] in roles}
        return [w for w in every if w["role"] == "Window" and w["index"] in holders]

    def click_id(self, w):
        self.channel.ui("click", id=w["id"])

    def menus(self, prefix):
        """The main menu and each of its submenus."""
        menu = lambda: [w for w in tree(self.channel.widgets()) if w["role"] == "Button" and w["depth"] == 2
                        and w["rect"][1] > 38 and w["rect"][0] < 20][0]
        self.popup(f"{prefix}menu", lambda: self.click_id(menu()))
        self.click_id(menu())
        # The menu's own entries are those right in its window; a submenu's hang under their entry.
        first = self.until(lambda: [w for w in tree(self.channel.widgets()) if w["role"] == "MenuItem"],
                           "the main menu")[0]
        every = tree(self.channel.widgets())
        popup = next(every[w["window"]]["id"] for w in every if w["id"] == first["id"])
        entries = lambda: (lambda every: [w for w in every if w["role"] == "MenuItem" and w["parent"] is not None
                                          and every[w["parent"]]["id"] == popup])(tree(self.channel.widgets()))
        for n in range(len(entries())):
            entry = entries()[n]
            self.click_id(entry)
            self.until(lambda: self.submenu_of(entry["id"]), f"submenu {n}")
            self.look(f"{prefix}menu-{n + 1}", moving_buttons=False, popup=True)
        # Escape closes the submenu, then the menu. The pointer still rests on the last entry, which
        # may open its submenu again on hover in between, so Escape goes on until the menu is shut.
        items = lambda: [w for w in tree(self.channel.widgets()) if w["role"] == "MenuItem"]
        for _ in range(4):
            if not items():
                break
            self.channel.ui("key", key="Escape")
        self.until(lambda: not items(), "the menu to close")

    def submenu_of(self, entry):
        every = tree(self.channel.widgets())
        return [w for w in every if w["role"] == "MenuItem"
                and any(every[j]["id"] == entry for j in ancestors(every, w["index"]))]

    def palette(self, prefix):
        self.channel.ui("set", key="palette", value="")
        self.until(lambda: self.channel.state()["palette_open"], "the palette")
        self.look(f"{prefix}palette", moving_buttons=False, overlay=True)
        self.channel.ui("key", key="Escape")
        self.until(lambda: not self.channel.state()["palette_open"], "the palette to close")

    def tools(self, prefix):
        for tool in HUB_TOOLS:
            self.channel.ui("set", key="tool", value=tool)
            self.until(lambda: self.channel.state()["left_panel"] == f'Tool("{tool}")', f"the {tool} pane")
            self.look(f"{prefix}tool-{tool}", moving_buttons=False)
        # Back to the list of all tools the way a person goes: the pane's back button, its first.
        back = [w for w in tree(self.channel.widgets()) if w["role"] == "Button" and w["depth"] == 2
                and 86 < w["rect"][1] < 130 and w["rect"][0] < 20][0]
        self.click_id(back)
        self.until(lambda: self.channel.state()["left_panel"] == "AllTools", "all tools")


    def panels(self):
        for panel in PANELS:
            self.channel.ui("set", key="panel", value=panel)
            self.until(lambda: (self.channel.state()["right_panel"] or "").lower() == panel, f"the {panel} panel")
            self.look(f"panel-{panel}", moving_buttons=False)
        self.channel.ui("set", key="panel", value="none")

    def find_beside_panes(self):
        """The find bar over the canvas left between the tools pane and a side panel (about 170
        points wide in the smallest window)."""
        self.channel.ui("set", key="panel", value="comments")
        self.channel.ui("set", key="find", value="Layout")
        self.until(lambda: (lambda s: s["active"]["find_open"] and s["right_panel"] == "Comments"
                            and s["left_panel"])(self.channel.state()), "the find bar beside the panes")
        self.look("find-bar-beside-panes", moving_buttons=False)
        self.channel.ui("key", key="Escape")
        self.until(lambda: not self.channel.state()["active"]["find_open"], "the find bar to close")
        self.channel.ui("set", key="panel", value="none")

    def page_point(self):
        page = self.channel.state()["active"]["pages_on_screen"][0]["rect"]
        return (page[0] + page[2]) / 2, min((page[1] + page[3]) / 2, page[1] + 150)

    def organise(self):
        self.channel.ui("set", key="organize", value="on")
        cards = lambda: [w for w in tree(self.channel.widgets()) if w["role"] == "Button"
                         and (w.get("label") or "").endswith(" 2") and w["rect"][3] - w["rect"][1] > 100]
        card = self.until(cards, "the organise view")[0]
        self.look("organise", moving_buttons=False)
        x, y = (card["rect"][0] + card["rect"][2]) / 2, (card["rect"][1] + card["rect"][3]) / 2
        self.popup("organise-card-menu", lambda: self.channel.ui("click", x=x, y=y, button="secondary"))
        self.channel.ui("set", key="organize", value="off")
        self.until(lambda: not self.channel.state()["active"]["organize"], "the organise view to close")

    def document_screens(self):
        self.look("document", moving_buttons=False)
        self.resting_tooltip("document-tooltip")
        x, y = self.page_point()
        self.popup("page-menu", lambda: self.channel.ui("click", x=x, y=y, button="secondary"))
        self.channel.ui("set", key="find", value="Layout")
        self.until(lambda: self.channel.state()["active"]["find_open"], "the find bar")
        self.look("find-bar", moving_buttons=False)
        self.channel.ui("key", key="Escape")
        self.until(lambda: not self.channel.state()["active"]["find_open"], "the find bar to close")
        self.panels()
        self.tools("doc-")
        self.find_beside_panes()
        self.organise()
        self.menus("doc-")
        self.palette("doc-")
        for command in DOCUMENT_DIALOGS:
            self.command_dialog(f"dialog-{command}", command)
        for value in OPTION_DIALOGS:
            self.option_dialog(f"dialog-{value}", value)
        self.channel.ui("set", key="quick", value="select")

    def start_screens(self):
        self.look("start", moving_buttons=False)
        self.resting_tooltip("start-tooltip")
        self.channel.ui("set", key="tools", value="expanded")
        self.look("start-all-tools", moving_buttons=False)
        self.channel.ui("set", key="tools", value="collapsed")
        self.menus("start-")
        for command in START_DIALOGS:
            self.command_dialog(f"start-dialog-{command}", command)

    # --- variants --------------------------------------------------------------------------------

    def set_variant(self, theme, size, language):
        self.variant = f"{theme}-{size[0]}x{size[1]}-{language}"
        self.channel.ui("set", key="theme", value=theme)
        self.channel.ui("set", key="language", value=language)
        if size != self.size:
            subprocess.run(["xdotool", "windowsize", self.window, str(size[0]), str(size[1])], check=True)
            self.size = size
        self.until(lambda: (lambda s: s["theme"].lower() == theme and s["language"] == language)(self.channel.state())
                   and self.channel.ui("screenshot", region=[0, 0, 4, 4]) and self.drawn_size() == size, "the variant")

    def drawn_size(self):
        bars = [w for w in self.channel.widgets()["widgets"] if w["depth"] == 1 and w.get("rect")]
        return (round(max(w["rect"][2] for w in bars)), round(max(w["rect"][3] for w in bars))) if bars else None

    def visit(self, theme, size, language, path):
        """Every screen of one variant, without a document first, then with one."""
        self.set_variant(theme, size, language)
        if self.channel.state()["documents"]:
            self.channel.ui("command", id="file.close")
            self.until(lambda: not self.channel.state()["documents"], "the document to close")
        self.start_screens()
        self.channel.ui("open", path=path)
        self.until(lambda: (lambda s: s["active"] and s["active"]["pages_on_screen"])(self.channel.state()),
                   "the document")
        self.document_screens()
        print(f"{self.variant}: {self.visited} screens so far", flush=True)


def check_layout(program, cli_program):
    full = os.environ.get("QW_LAYOUT_FULL") == "1"
    global SCREENS
    SCREENS = os.path.join(os.getcwd(), "layout_screens_full" if full else "layout_screens")
    if not shutil.which("xdotool"):
        print("xdotool missing: skipped (it sets the window's size)")
        sys.exit(77)
    shutil.rmtree(SCREENS, ignore_errors=True)
    os.makedirs(SCREENS)
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "layout.pdf")
        fixture(path)
        control = os.path.join(folder, "c.json")
        process = start(program, folder, "--control", control)
        connection = None
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")
            channel = Channel(control)
            run = Run(channel, process.pid)
            run.window = wait_for(lambda: subprocess.run(["xdotool", "search", "--pid", str(process.pid)],
                                                         capture_output=True, text=True).stdout.split(), 20,
                                  "the program's window")[-1]
            wait_for(lambda: channel.widgets()["count"], 20, "the first frame")
            for language in ("en", "ja"):
                for size in SIZES:
                    for theme in ("light", "dark"):
                        if full or (theme, size, language) in DEFAULT_VARIANTS:
                            run.visit(theme, size, language, path)
            channel.close()
        finally:
            end(process, connection)
    print(f"layout check: {run.visited} screens visited", flush=True)
    for key, reason in EXPECTED.items():
        if key not in run.matched:
            print(f"expected failure no longer seen: {key}: {reason}")
    assert not run.failed, f"{len(run.failed)} screens with layout faults (listed above)"


if __name__ == "__main__":
    if "--full" in sys.argv:
        sys.argv.remove("--full")
        os.environ["QW_LAYOUT_FULL"] = "1"
    limit = 1400 if os.environ.get("QW_LAYOUT_FULL") == "1" else 380
    sys.exit(desktop_main(__file__, [check_layout], "layout check", tools=("xdotool", "xwd"), timeout=limit))
