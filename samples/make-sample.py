#!/usr/bin/env python3
"""Writes sample.pdf: three pages of text in Helvetica with a title and an outline-free catalog."""
import zlib

pages = [
    ["Quirewell sample", "", "This small file is written by samples/make-sample.py.",
     "It has three pages of plain text in Helvetica."],
    ["Page two", "", "PDF files are made of numbered objects, a cross-reference",
     "table that says where each object starts, and a trailer."],
    ["Page three", "", "The end of the sample. Caf\xe9 au lait costs 3.50 \u20ac here."],
]

objs = {}
objs[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
kids = []
n = 3
objs[n] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
font = n
n += 1
for lines in pages:
    ops = [b"BT", b"/F1 24 Tf", b"72 720 Td", b"28 TL"]
    for i, line in enumerate(lines):
        text = line.encode("cp1252").replace(b"\\", b"\\\\").replace(b"(", b"\\(").replace(b")", b"\\)")
        ops.append(b"(" + text + b") '")
        if i == 0:
            ops += [b"/F1 12 Tf", b"16 TL"]
    ops.append(b"ET")
    content = zlib.compress(b"\n".join(ops) + b"\n", 9)
    objs[n] = b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(content) + content + b"\nendstream"
    objs[n + 1] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                   b"/Resources << /Font << /F1 %d 0 R >> >> /Contents %d 0 R >>" % (font, n))
    kids.append(n + 1)
    n += 2
objs[2] = b"<< /Type /Pages /Count %d /Kids [%s] >>" % (len(kids), b" ".join(b"%d 0 R" % k for k in kids))
info = n
objs[info] = b"<< /Title (Quirewell sample) /Author (Quirewell) /CreationDate (D:20261216120000Z) >>"

out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
offsets = {}
for num in sorted(objs):
    offsets[num] = len(out)
    out += b"%d 0 obj\n" % num + objs[num] + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (info + 1)
for num in range(1, info + 1):
    out += b"%010d 00000 n \n" % offsets[num]
out += b"trailer\n<< /Size %d /Root 1 0 R /Info %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (info + 1, info, xref)
open(__file__.rsplit("/", 1)[0] + "/sample.pdf" if "/" in __file__ else "sample.pdf", "wb").write(out)
