#!/usr/bin/env python3
"""Prints, for every HTML page below a web export, its key and the CSP hashes of
its inline scripts in document order, computed with Python's own HTML parser,
hashlib and base64 so that the embedding tool is checked against independent code."""
import base64
import hashlib
import os
import sys
from html.parser import HTMLParser


class Scripts(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=False)
        self.inline = []
        self._current = None

    def handle_starttag(self, tag, attrs):
        if tag == "script":
            has_src = any(name == "src" for name, _ in attrs)
            self._current = None if has_src else []

    def handle_endtag(self, tag):
        if tag == "script":
            if self._current is not None:
                self.inline.append("".join(self._current))
            self._current = None

    def handle_data(self, data):
        if self._current is not None:
            self._current.append(data)


def csp_hash(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode("utf-8")).digest()).decode() + "'"


root = sys.argv[1]
for folder, _, files in os.walk(root):
    for name in files:
        if not name.endswith(".html"):
            continue
        path = os.path.join(folder, name)
        parser = Scripts()
        with open(path, encoding="utf-8", newline="") as f:
            parser.feed(f.read().replace("\r\n", "\n").replace("\r", "\n"))
        key = "/" + os.path.relpath(path, root).replace(os.sep, "/")
        print(" ".join([key] + [csp_hash(s) for s in parser.inline]))
