#!/usr/bin/env python3
"""Writes the seed corpus of the update fuzz target: tiny WAV, AIFF, AIFC and AU files,
finished, interrupted (header behind or ahead of the data) and with metadata chunks
after the sound data. Run from anywhere; the files go to corpus/update beside this script."""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "update")
FRAMES = [((i * 37) % 200 - 100) * 3 for i in range(24)]  # 16-bit mono


def chunk(tag, body, big):
    head = tag + struct.pack(">I" if big else "<I", len(body))
    return head + body + (b"\0" if len(body) % 2 else b"")


def wav(declared=None, after=b"", bits=16):
    pcm = struct.pack("<%dh" % len(FRAMES), *FRAMES) if bits == 16 else bytes(v & 0xFF for v in FRAMES[:23])
    size = len(pcm) if declared is None else declared
    block = bits // 8
    fmt = struct.pack("<HHIIHH", 1, 1, 8000, 8000 * block, block, bits)
    data = b"data" + struct.pack("<I", size) + pcm + (b"\0" if after and len(pcm) % 2 else b"")
    body = b"WAVE" + chunk(b"fmt ", fmt, False) + data + after
    return b"RIFF" + struct.pack("<I", len(body)) + body


def aiff(declared=None, after=b"", aifc=False):
    pcm = struct.pack(">%dh" % len(FRAMES), *FRAMES)
    size = len(pcm) if declared is None else declared
    rate = bytes([0x40, 0x0B, 0xFA, 0, 0, 0, 0, 0, 0, 0])  # 8000 as an 80-bit extended
    comm = struct.pack(">HIH", 1, size // 2, 16) + rate
    if aifc:
        comm += b"NONE" + bytes([14]) + b"not compressed" + b"\0"
    ssnd = b"SSND" + struct.pack(">III", size + 8, 0, 0) + pcm
    body = (b"AIFC" if aifc else b"AIFF") + chunk(b"COMM", comm, True) + ssnd + after
    return b"FORM" + struct.pack(">I", len(body)) + body


def au(declared=None, little=False):
    pcm = struct.pack(("<" if little else ">") + "%dh" % len(FRAMES), *FRAMES)
    size = len(pcm) if declared is None else declared
    order = "<" if little else ">"
    return (b"dns." if little else b".snd") + struct.pack(order + "5I", 24, size, 3, 8000, 1) + pcm


LIST = chunk(b"LIST", b"INFOISFT\x06\0\0\0Tessk\0", False)
ID3 = chunk(b"id3 ", b"ID3\x03\0\0\0\0\0\x01z", False)
ANNO = chunk(b"ANNO", b"dictation", True)
COMT = chunk(b"COMT", b"\0\x01\0\0\0\0\0\0\0\x02ok", True)

FILES = {
    "finished.wav": wav(),
    "list-after-data.wav": wav(after=LIST),
    "odd-data-id3-after.wav": wav(after=ID3, bits=8),
    "placeholder.wav": wav(declared=0x7FFFFFDB),
    "short-header.wav": wav(declared=10),
    "finished.aiff": aiff(),
    "anno-after-sound.aiff": aiff(after=ANNO),
    "comt-after-sound.aifc": aiff(after=COMT, aifc=True),
    "short-header.aiff": aiff(declared=10),
    "finished.au": au(),
    "unknown-length.au": au(declared=0xFFFFFFFF),
    "short-header-little.au": au(declared=10, little=True),
}

if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for name, content in FILES.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(content)
