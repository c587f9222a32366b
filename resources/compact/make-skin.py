#!/usr/bin/env python3
"""Writes dbtrim's stored skin: skin.ini compressed as qCompress does (big-endian length, then zlib)."""
import struct
import zlib
from pathlib import Path

here = Path(__file__).resolve().parent
text = (here / "skin.ini").read_bytes()
(here / "skin.dat").write_bytes(struct.pack(">I", len(text)) + zlib.compress(text, 9))
