#!/usr/bin/env python3
# Writes the directory-heavy fuzz inputs: deep and wide nesting of ARC and Spark directories,
# thousands of members in one directory, empty directories, names repeated or unsafe, a file
# and a directory of one name, and damaged directories (sizes wrong, not closed, cut short,
# nested past the walk's limit). Inputs of up to 4096 bytes go into the walk and catalog
# corpora under the hash of their bytes; the two larger ones into fuzz/seeds. Run from the
# repository's top: python3 fuzz/make_directory_inputs.py
import hashlib, os, struct
def crc16(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc
D, T = 0x0E22, 0x689C
def header(method, name, stored, crc, length):
    n = name.encode('latin-1')[:13].ljust(13, b'\0')
    h = b'\x1a' + bytes([method]) + n + struct.pack('<IHHH', stored, D, T, crc)
    if method != 1: h += struct.pack('<I', length)
    return h
def stored(name, text):
    t = text.encode() if isinstance(text, str) else text
    return header(2, name, len(t), crc16(t), len(t)) + t
def arc6dir(name, records):
    data = records + b'\x1a\x1f'
    return header(30, name, len(data), 0, 0) + data
def sparkdir(name, records):
    data = records + b'\x1a\x80'
    h = header(2, name, len(data), crc16(data), len(data))
    h = h[:1] + bytes([0x82]) + h[2:]
    return h + struct.pack('<III', 0xFFFDDC00, 0, 0x33) + data
END = b'\x1a\x00'
out = []  # (seed name for a large input, bytes)
# deep nesting
deep = stored("DEEP.TXT", "deep")
for i in range(20): deep = arc6dir("L%d" % i, deep)
out.append((None, deep + END))
# many sibling directories with a few files each, and empty ones between
many = b''
for i in range(300):
    many += arc6dir("D%03d" % i, stored("A.TXT", "a%d" % i) + stored("B.TXT", "b")) + arc6dir("E%03d" % i, b'')
out.append(("many_dirs.arc", many + END))
# thousands of members inside one directory
out.append(("big_dir.arc", arc6dir("BIG", b''.join(stored("F%04d.TXT" % i, "x") for i in range(2000))) + END))
# Spark and ARC directories mixed, nested both ways, names repeated
mix = sparkdir("Acorn", arc6dir("DOS", stored("X", "x")) + sparkdir("Void", b'')) + \
      arc6dir("DOCS", stored("READ.ME", "1")) + arc6dir("DOCS", stored("READ.ME", "2")) + \
      arc6dir("docs", sparkdir("Inner", stored("R", "r")))
out.append((None, mix + END))
# a file and a directory of one name, both orders; unsafe directory names
clash = stored("SUB", "file") + arc6dir("SUB", stored("IN.TXT", "in")) + arc6dir("TWO", b'') + stored("TWO", "f") + \
        arc6dir("..", stored("EVIL.TXT", "e")) + arc6dir(".", stored("EVIL.TXT", "e")) + arc6dir("A\\B", b'') + arc6dir("C\x01D", b'')
out.append((None, clash + END))
# damaged directories: size too small, too large, not closed, cut short inside
inner = stored("I.TXT", "inner")
d = arc6dir("S", inner)
small = bytearray(d); small[15:19] = struct.pack('<I', len(inner) - 3)
large = bytearray(d); large[15:19] = struct.pack('<I', len(inner) + 500)
out.append((None, bytes(small) + stored("AFTER.TXT", "after") + END))
out.append((None, bytes(large) + stored("AFTER.TXT", "after") + END))
out.append((None, header(30, "OPEN", len(inner) + 2, 0, 0) + inner + END))
out.append((None, arc6dir("CUT", b''.join(stored("F%d" % i, "y" * 50) for i in range(40)))[:1200]))
# directories nested past the walk's limit
over = b''
for i in range(70): over = arc6dir("N", over)
out.append((None, over + END))
for seed, data in out:
    if seed:
        assert len(data) <= 65536
        open(os.path.join("fuzz/seeds", seed), "wb").write(data)
        continue
    assert len(data) <= 4096
    name = hashlib.sha1(data).hexdigest()
    for target in ("walk", "catalog"):
        open(os.path.join("fuzz/corpus", target, name), "wb").write(data)
