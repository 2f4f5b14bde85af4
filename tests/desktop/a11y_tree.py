#!/usr/bin/python3
"""Finds texts in the program's accessibility tree, as a screen reader reads it over AT-SPI.

    a11y_tree.py <document name> <file of texts: a JSON list>

Looks for the document of that name (the page's title; an empty name: every document) in the
application "pluvo" and checks that each text stands in the name, description or text of one
of the document's accessible objects. Reading a document whole is also what makes the web view
report its changes to a screen reader, as it does once a reader has met it. Prints the texts it misses and ends with 1 when there are any; the tree follows the
page a moment late, so it reads it again for up to ten seconds before giving up.
"""
import json
import sys
import time

import pyatspi


def strings(node, found, depth=0):
    if depth > 60:
        return
    try:
        found.append(node.name or "")
        found.append(node.description or "")
        try:
            found.append(node.queryText().getText(0, -1))
        except NotImplementedError:
            pass
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:  # an object that went away while it was read
        return
    for child in children:
        if child is not None:
            strings(child, found, depth + 1)


def documents(node, name, depth=0):
    if node is None or depth > 12:
        return []
    try:
        if node.getRoleName() == "document web":
            return [node] if name in ("", node.name) else []
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:
        return []
    return [d for child in children for d in documents(child, name, depth + 1)]


def missing(name, texts):
    desktop = pyatspi.Registry.getDesktop(0)
    apps = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
    docs = [d for app in apps if app is not None and app.name == "pluvo" for d in documents(app, name)]
    if not docs:
        return None
    found = []
    for doc in docs:
        strings(doc, found)
    tree = "\n".join(" ".join(s.split()) for s in found)
    return [t for t in texts if t not in tree]


def main():
    name, path = sys.argv[1], sys.argv[2]
    with open(path, encoding="utf-8") as f:
        texts = json.load(f)
    deadline = time.monotonic() + 10
    while True:
        lost = missing(name, texts)
        if lost == [] or time.monotonic() > deadline:
            break
        time.sleep(0.5)
    if lost is None:
        print(f"  no document named {name!r} in the accessibility tree")
        return 1
    for t in lost:
        print(f"  not in the accessibility tree: {t!r}")
    return 1 if lost else 0


if __name__ == "__main__":
    sys.exit(main())
