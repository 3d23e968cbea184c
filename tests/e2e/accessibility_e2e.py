"""Reads the program's accessible tree through pyatspi and checks the editor's text, caret and events.

Usage: accessibility_e2e.py PID WINDOW (the program's process and X window, for xdotool).
"""
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

pid, window = int(sys.argv[1]), sys.argv[2]
DOCUMENT = "Příliš žluťoučký\n\tkůň úpěl\nkonec"


def fail(message):
    print("FAIL:", message, file=sys.stderr)
    sys.exit(1)


def poll(what, condition, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    fail("timed out waiting for " + what)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def walk(node, depth=0, out=None):
    out = [] if out is None else out
    out.append((depth, node))
    for child in node:
        if child is not None:
            walk(child, depth + 1, out)
    return out


def describe(node):
    line = "%s %r" % (node.getRoleName(), node.name)
    states = node.getState()
    flags = [name for name, state in (("focused", pyatspi.STATE_FOCUSED), ("multi-line", pyatspi.STATE_MULTI_LINE),
                                      ("editable", pyatspi.STATE_EDITABLE)) if states.contains(state)]
    if flags:
        line += " [" + ", ".join(flags) + "]"
    try:
        text = node.queryText()
        line += " text=%r caret=%d" % (text.getText(0, min(text.characterCount, 60)), text.caretOffset)
    except NotImplementedError:
        pass
    return line


app = poll("the program on the bus", application)
deadline = time.monotonic() + 10
while True:
    nodes = walk(app)
    if any(node.name == "Text dokumentu" for _, node in nodes) or time.monotonic() > deadline:
        break
    time.sleep(0.05)
print("Accessible tree:")
for depth, node in nodes:
    print("  " * depth + describe(node))

editors = [n for _, n in nodes if n.name == "Text dokumentu"]
if not editors:
    fail("no object named Text dokumentu")
editor = editors[0]
if editor.getRoleName() != "text":
    fail("the editor's role is " + editor.getRoleName())
states = editor.getState()
if not (states.contains(pyatspi.STATE_MULTI_LINE) and states.contains(pyatspi.STATE_EDITABLE)):
    fail("the editor is not a multi-line editable text")
names = {n.name for _, n in nodes if n.getRoleName() == "text"}
for name in ("Hledaný text", "Nahradit za"):
    if name not in names:
        fail("no text box named " + name)

text = editor.queryText()
if text.characterCount != len(DOCUMENT) or text.getText(0, -1) != DOCUMENT:
    fail("the editor reads %r (%d characters)" % (text.getText(0, -1), text.characterCount))
line = text.getTextAtOffset(20, pyatspi.TEXT_BOUNDARY_LINE_START)
if line[0] != "\tkůň úpěl\n":
    fail("the line at offset 20 reads %r" % (line,))

subprocess.run(["xdotool", "key", "--window", window, "ctrl+End"], check=True)
poll("the caret at the end after Ctrl+End", lambda: text.caretOffset == len(DOCUMENT))
print("caret after Ctrl+End:", text.caretOffset)

# A typed letter is announced with its offset and text. The bus tells the program of a new listener
# asynchronously, so a letter typed before that news arrives goes unannounced: type again until one is
# heard (a few tries at most), then every letter typed must be in the document.
heard = []
typed = 0
loop = GLib.MainLoop()


def on_insert(event):
    if event.source == editor or event.source.name == "Text dokumentu":
        heard.append((event.detail1, event.any_data))
        loop.quit()


def type_letter():
    global typed
    subprocess.run(["xdotool", "type", "--window", window, "ž"], check=True)
    typed += 1
    return False


pyatspi.Registry.registerEventListener(on_insert, "object:text-changed:insert")
for attempt in range(5):
    GLib.timeout_add(300, type_letter)
    timer = GLib.timeout_add(3000, loop.quit)
    loop.run()
    if heard:
        GLib.source_remove(timer)
        break
pyatspi.Registry.deregisterEventListener(on_insert, "object:text-changed:insert")
print("heard:", heard, "after typing", typed)
expected = [(len(DOCUMENT) + k, "ž") for k in range(typed)]
if not heard or any(event not in expected for event in heard):
    fail("no text-changed:insert of a typed letter at its offset (%r): %r" % (expected, heard))
poll("every typed letter in the text", lambda: text.getText(0, -1) == DOCUMENT + "ž" * typed)
