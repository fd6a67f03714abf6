#!/usr/bin/env python3
"""Writes the notes fixtures of tests/data/notes and the seed corpora of fuzz/notes.

The bytes are built here from the record layout itself, not by the program's writer,
so that the reader is checked against the format rather than against its own output.
Run from the repository root: tests/notes/makeNotesFixtures.py
"""
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
DATA = os.path.join(ROOT, "tests", "data", "notes")
CORPUS = os.path.join(ROOT, "fuzz", "notes", "corpus")
MAGIC = b"***TESSARK** BKM***"


def u16(v):
    return struct.pack("<H", v)


def u32(v):
    return struct.pack("<I", v)


def count(n):
    return u16(n) if n < 0xFFFF else u16(0xFFFF) + u32(n)


def string(s):
    b = s if isinstance(s, bytes) else s.encode("utf-8")
    n = len(b)
    if n < 255:
        prefix = bytes([n])
    elif n < 0xFFFE:
        prefix = b"\xff" + u16(n)
    else:
        prefix = b"\xff" + u16(0xFFFF) + u32(n)
    return prefix + b


def strings(items):
    return count(len(items)) + b"".join(string(s) for s in items)


def words(items):
    return count(len(items)) + b"".join(u16(v) for v in items)


def dwords(items):
    return count(len(items)) + b"".join(u32(v) for v in items)


def qualities(version):
    """Members are 100, 101, ... in stored order."""
    present = {1: 17, 2: 18, 3: 19}[version]
    return u16(version) + b"".join(struct.pack("<i", 100 + i) for i in range(present))


def record(version, c):
    """One collection record of `version` from the dictionary `c`."""
    out = u16(version) + strings(c["labels"]) + dwords(c["times"]) + words(c["keys"])
    out += strings(c["key_texts"]) + strings(c["details"])
    if version >= 2:
        out += strings(c["titles"])
    if version >= 3:
        out += dwords(c["created"])
    if version == 4:
        out += u32(c["compat"])
    if version >= 5:
        # The quality record's own version follows the notes version: 1, 2, then 3.
        out += qualities(min(3, version - 4))
    if version >= 6:
        out += string(c["recording_title"])
    if version >= 7:
        out += words(c["dont_export"]) + words(c["cut_audio"])
    if version >= 8:
        out += words(c["new_folder"])
    if version >= 9:
        out += strings(c["markers"])
    if version >= 10:
        out += u32(c["option"])
    if version >= 11:
        out += words(c["table_a"])
    if version >= 12:
        out += words(c["table_b"])
    if version >= 13:
        out += u32(c["tag"]) + string(c["writer_version"])
    return out


def primary():
    markers = [""] * 25
    markers[3] = "Motion"
    markers[13] = "Vote"
    return {
        "labels": [""] + ["Type %d" % i for i in range(1, 10)],
        "times": [0, 1500, 61250],
        "keys": [0, 3, 13],
        "key_texts": ["", "Motion", "Vote"],
        # Windows-1252 bytes as an older copy on Windows stored them: "café" and "€5".
        "details": ["", b"caf\xe9", b"\x805"],
        "titles": ["Start Recording [9:00:00]", "Motion", "Vote taken"],
        "created": [1700000000, 1700000001, 0],
        "compat": 1,
        "recording_title": "Board meeting",
        "dont_export": [0, 1, 0],
        "cut_audio": [0, 0, 1],
        "new_folder": [1, 0, 0],
        "markers": markers,
        "option": 7,
        "table_a": list(range(25)),
        "table_b": [2] * 25,
        "tag": 5,
        "writer_version": "6.0.21",
    }


def secondary():
    return {
        "labels": ["1"] * 10,
        "times": [500],
        "keys": [0],
        "key_texts": [""],
        "details": ["second"],
        "titles": ["Secondary"],
        "created": [0],
        "compat": 0,
        "recording_title": "",
        "dont_export": [0],
        "cut_audio": [0],
        "new_folder": [0],
        "markers": [""] * 25,
        "option": 0,
        "table_a": [0] * 25,
        "table_b": [1] * 25,
        "tag": 999,
        "writer_version": "6.0.22",
    }


def agenda():
    c = secondary()
    c.update({
        "times": [0, 1, 3],
        "keys": [0, 0, 0],
        "key_texts": ["", "", ""],
        "details": ["Apologies", "", "Budget\nStaffing"],
        "titles": ["Welcome", "Minutes", "Reports"],
        "created": [0, 0, 0],
        "recording_title": "Monthly board",
        "dont_export": [0, 0, 0],
        "cut_audio": [0, 0, 0],
        "new_folder": [0, 0, 0],
        "markers": [""] + ["Marker %d" % k for k in range(1, 25)],
    })
    return c


def body(version):
    return record(version, primary()) + record(version, secondary())


def trailer(notes_body):
    return MAGIC + notes_body + u32(len(MAGIC) + len(notes_body) + 4)


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    audio = bytes(range(256)) * 4  # stands in for the sound data before a trailer
    for v in range(1, 14):
        write(DATA, "v%02d.tkx" % v, body(v))
    write(DATA, "conference.tf3", audio + trailer(body(13)))
    write(DATA, "agenda.agd", record(13, agenda()))
    # Three times but one title: the per-note arrays disagree.
    unequal = dict(primary(), titles=["only one"])
    write(DATA, "unequal-arrays.tkx", record(13, unequal) + record(13, secondary()))

    # Seeds: valid files of several versions, and broken ones near the interesting edges.
    nf = os.path.join(CORPUS, "notes_file")
    for v in (1, 4, 7, 13):
        write(nf, "v%02d" % v, body(v))
    write(nf, "truncated", body(13)[:-9])
    write(nf, "unequal-arrays", record(13, unequal) + record(13, secondary()))
    write(nf, "huge-count", u16(13) + strings([""] * 10) + u16(0xFFFF) + u32(0xFFFFFFF0))
    write(nf, "version-14", u16(14) + body(13)[2:])

    tr = os.path.join(CORPUS, "notes_trailer")
    write(tr, "valid", audio[:64] + trailer(body(13)))
    write(tr, "old-version", audio[:16] + trailer(body(5)))
    write(tr, "length-too-big", audio[:64] + trailer(body(13))[:-4] + u32(0x7FFFFFFF))
    write(tr, "no-magic", audio[:64] + b"x" * 19 + body(13) + u32(19 + len(body(13)) + 4))

    ag = os.path.join(CORPUS, "agenda_file")
    write(ag, "valid", record(13, agenda()))
    write(ag, "v09", record(9, agenda()))
    write(ag, "cut", record(13, agenda())[:40])


if __name__ == "__main__":
    main()
