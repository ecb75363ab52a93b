#!/usr/bin/python3
"""Writes the compiled help file the help viewer's tests read: tests/shell/help/a.chm.

    make_help_fixture.py [PROJECT.hhp [OUT.chm]]

Compiles a help project (default: a/a.hhp beside this script) into a ".chm" whose files
are all stored uncompressed (content section 0), which every reader of the format
accepts. What it writes:
  - the project's [FILES], the contents file and the index file under "/" + their names;
  - "#SYSTEM": version 3 and the records of the contents file (0), the index file (1),
    the default topic (2) and the title (3), each text in the project's code page
    (Windows-1251) and ended by a zero byte;
  - the context map: "#IVB" (its length, then a context number and an offset into
    "#STRINGS" per [MAP] entry whose alias names a file) and "#STRINGS" (a zero byte,
    then the topic names, each ended by a zero byte);
  - one directory chunk (PMGL) holding every name, sorted without regard to letter case.

The project compiler of fp-utils (chmcmd) writes the context map with the absolute path
of the folder it compiled in, which no reader can resolve inside the file; hence this
script. The fixture is committed; run this script again after changing the project.
"""

import os
import struct
import sys

CHUNK = 4096
DIR_UUID = bytes.fromhex("10fd017caa7bd0119e0c00a0c922e6ec")
STREAM_UUID = bytes.fromhex("11fd017caa7bd0119e0c00a0c922e6ec")
LANG_RUSSIAN = 0x0419


def encint(value):
    """The variable-length integer of the directory: 7 bits a byte, high bit: more."""
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def read_project(path):
    sections = {}
    current = None
    with open(path, encoding="cp1251") as f:
        for raw in f:
            line = raw.strip()
            if not line or line.startswith(";"):
                continue
            if line.startswith("[") and line.endswith("]"):
                current = line[1:-1].upper()
                sections.setdefault(current, [])
                continue
            if current is not None:
                sections[current].append(line)
    options = {}
    for line in sections.get("OPTIONS", []):
        key, _, value = line.partition("=")
        options[key.strip().lower()] = value.strip()
    aliases = {}
    for line in sections.get("ALIAS", []):
        key, _, value = line.partition("=")
        aliases[key.strip().upper()] = value.strip()
    contexts = []
    for line in sections.get("MAP", []):
        words = line.split()
        if len(words) == 3 and words[0] == "#define":
            contexts.append((words[1].upper(), int(words[2], 0)))
    return options, sections.get("FILES", []), aliases, contexts


def system_record(code, data):
    return struct.pack("<HH", code, len(data)) + data


def build(project, out_path):
    base = os.path.dirname(os.path.abspath(project))
    options, files, aliases, contexts = read_project(project)
    names = list(files)
    for key in ("contents file", "index file"):
        if options.get(key) and options[key] not in names:
            names.append(options[key])

    content = {}
    for name in names:
        with open(os.path.join(base, name.replace("\\", "/")), "rb") as f:
            content["/" + name.replace("\\", "/")] = f.read()

    system = struct.pack("<I", 3)
    for code, key in ((0, "contents file"), (1, "index file"), (2, "default topic"), (3, "title")):
        if options.get(key):
            system += system_record(code, options[key].encode("cp1251") + b"\0")
    content["/#SYSTEM"] = system

    strings = b"\0"
    entries = b""
    for alias, number in contexts:
        topic = aliases.get(alias)
        if topic is None:
            continue
        entries += struct.pack("<II", number, len(strings))
        strings += topic.replace("\\", "/").encode("cp1251") + b"\0"
    content["/#IVB"] = struct.pack("<I", len(entries)) + entries
    content["/#STRINGS"] = strings

    # Folder entries for every folder that holds a file, then the files, laid out in the
    # content section in name order.
    folders = {"/"}
    for name in content:
        parts = name.split("/")[1:-1]
        for depth in range(1, len(parts) + 1):
            folders.add("/" + "/".join(parts[:depth]) + "/")
    data = b""
    directory = []
    for name in sorted(set(content) | folders, key=lambda n: n.lower()):
        if name in folders:
            directory.append((name, 0, 0, 0))
            continue
        directory.append((name, 0, len(data), len(content[name])))
        data += content[name]

    listing = b""
    for name, space, start, length in directory:
        raw = name.encode("utf-8")
        listing += encint(len(raw)) + raw + encint(space) + encint(start) + encint(length)
    if 0x14 + len(listing) + 2 > CHUNK:
        sys.exit("make_help_fixture: the directory does not fit in one chunk")
    free = CHUNK - 0x14 - len(listing)
    chunk = b"PMGL" + struct.pack("<IIii", free, 0, -1, -1) + listing
    chunk += b"\0" * (free - 2) + struct.pack("<H", len(directory))

    itsp = b"ITSP" + struct.pack("<iiiIiiiiiIiI", 1, 0x54, 0x0A, CHUNK, 2, 1, -1, 0, -1, 1, -1, LANG_RUSSIAN)
    itsp += b"\0" * 16 + b"\0" * 16
    assert len(itsp) == 0x54

    itsf_len = 0x60
    section0_offset = itsf_len
    section0_len = 0x18
    dir_offset = section0_offset + section0_len
    dir_len = len(itsp) + len(chunk)
    data_offset = dir_offset + dir_len
    total = data_offset + len(data)
    itsf = b"ITSF" + struct.pack("<iiiII", 3, itsf_len, 1, 0, LANG_RUSSIAN) + DIR_UUID + STREAM_UUID
    itsf += struct.pack("<QQQQQ", section0_offset, section0_len, dir_offset, dir_len, data_offset)
    assert len(itsf) == itsf_len
    section0 = struct.pack("<IIQII", 0x01FE, 0, total, 0, 0)

    with open(out_path + ".tmp", "wb") as f:
        f.write(itsf + section0 + itsp + chunk + data)
    os.replace(out_path + ".tmp", out_path)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    project = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "a", "a.hhp")
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "a.chm")
    build(project, out)


if __name__ == "__main__":
    main()
