#!/usr/bin/python3
"""Writes down what the program "pluvo" tells a screen reader, as AT-SPI events bring it.

    a11y_events.py <file>

One line for each, in the order they arrive, written at once:
    live <page>: <text>
                   an element added to a live region of one of its pages (what a reader that
                   follows live regions says); the page is its document's name
    shown <text>   an info bar, alert or notification of its own shown (what a reader says of
                   the desktop's own announcements), with the text of its labels
Prints "listening" on the standard output once it listens; runs until it is ended.
"""
import sys

import pyatspi

SHOWN_ROLES = {pyatspi.ROLE_INFO_BAR, pyatspi.ROLE_ALERT, pyatspi.ROLE_NOTIFICATION}


def from_pluvo(obj):
    try:
        return obj.getApplication().name == "pluvo"
    except Exception:
        return False


def attributes(obj):
    try:
        return dict(a.split(":", 1) for a in obj.getAttributes())
    except Exception:
        return {}


def document_of(obj):
    for _ in range(100):
        if obj is None:
            break
        try:
            if obj.getRoleName() == "document web":
                return obj.name
            obj = obj.parent
        except Exception:
            break
    return "?"


def text_of(obj, depth=0):
    """The object's text, else its name, else its children's texts."""
    if obj is None or depth > 8:
        return ""
    try:
        text = obj.queryText().getText(0, -1).replace("\ufffc", "").strip()
        if text:
            return text
    except Exception:
        pass
    try:
        if obj.name:
            return obj.name
        parts = [text_of(obj.getChildAtIndex(i), depth + 1) for i in range(obj.childCount)]
    except Exception:
        return ""
    return " ".join(p for p in parts if p)


def main():
    out = open(sys.argv[1], "a", encoding="utf-8", buffering=1)

    def on_added(event):
        if not from_pluvo(event.source):
            return
        if attributes(event.source).get("container-live", "off") in ("", "off"):
            return
        text = " ".join(text_of(event.any_data).split())
        out.write(f"live {document_of(event.source)}: {text}\n")

    def on_showing(event):
        if not event.detail1 or not from_pluvo(event.source):
            return
        try:
            if event.source.getRole() not in SHOWN_ROLES:
                return
        except Exception:
            return
        out.write("shown " + " ".join(text_of(event.source).split()) + "\n")

    pyatspi.Registry.registerEventListener(on_added, "object:children-changed:add")
    pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")
    print("listening", flush=True)
    pyatspi.Registry.start()


if __name__ == "__main__":
    main()
