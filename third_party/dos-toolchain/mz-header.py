#!/usr/bin/env python3
"""Finishes the MZ header of a freshly linked HDPMI32.EXE, as HX's own
SETMZHDR tool does after its link (a DOS program, so not run here).

HDPMI32 is a 16-bit loader followed by its 32-bit part, which it moves into
extended memory itself. DOS must load only the 16-bit part and give it a
stack: the linker leaves the stack size 0 (stack=0) and declares the whole
file as the load image. So:
  - the initial SP becomes 200h where the linker left 0;
  - the minimum extra allocation becomes the stack's size in paragraphs;
  - the load image ends where the stack segment starts: the file size in
    the header becomes (header paragraphs + SS) * 16 bytes.

Usage: mz-header.py HDPMI32.EXE   (edits the file in place)
"""
import struct
import sys

# Offsets of the words of the MZ header.
LAST_PAGE_BYTES, PAGES, HEADER_PARAS, MIN_ALLOC, SS, SP = 2, 4, 8, 10, 14, 16
DEFAULT_STACK = 0x200


def Word(header, offset):
    return struct.unpack_from("<H", header, offset)[0]


def FinishHeader(header):
    if header[0:2] != b"MZ":
        sys.exit("mz-header: not an MZ program")
    if Word(header, SS) == 0:
        sys.exit("mz-header: the stack segment is 0: the 16-bit part cannot end there")
    sp = Word(header, SP) or DEFAULT_STACK
    struct.pack_into("<H", header, SP, sp)
    struct.pack_into("<H", header, MIN_ALLOC, (sp + 15) // 16)
    image_paras = Word(header, HEADER_PARAS) + Word(header, SS)
    pages, paras_in_last = divmod(image_paras, 32)   # 32 paragraphs to a 512-byte page
    if paras_in_last:
        pages += 1
    struct.pack_into("<H", header, PAGES, pages)
    struct.pack_into("<H", header, LAST_PAGE_BYTES, paras_in_last * 16)   # 0: a full page


def Main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "r+b") as exe:
        header = bytearray(exe.read(0x20))
        if len(header) < 0x20:
            sys.exit("mz-header: the file is shorter than an MZ header")
        FinishHeader(header)
        exe.seek(0)
        exe.write(header)


if __name__ == "__main__":
    Main()
