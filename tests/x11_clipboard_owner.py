#!/usr/bin/env python3
"""Owns the X11 CLIPBOARD selection and answers its image/png form with a file, until ended.

Usage: x11_clipboard_owner.py FILE.png   (prints "owning" once it holds the selection)
"""
import ctypes, ctypes.util, sys
x = ctypes.CDLL(ctypes.util.find_library("X11"))
class XSelectionRequestEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("owner", ctypes.c_ulong), ("requestor", ctypes.c_ulong),
                ("selection", ctypes.c_ulong), ("target", ctypes.c_ulong), ("property", ctypes.c_ulong),
                ("time", ctypes.c_ulong)]
class XSelectionEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("requestor", ctypes.c_ulong), ("selection", ctypes.c_ulong),
                ("target", ctypes.c_ulong), ("property", ctypes.c_ulong), ("time", ctypes.c_ulong)]
class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("request", XSelectionRequestEvent), ("selection", XSelectionEvent),
                ("pad", ctypes.c_long * 24)]
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XCreateSimpleWindow.restype = ctypes.c_ulong
x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 4 + [ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                              ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

data = open(sys.argv[1], "rb").read()
d = x.XOpenDisplay(None)
w = x.XCreateSimpleWindow(d, x.XDefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0)
clipboard = x.XInternAtom(d, b"CLIPBOARD", 0)
png = x.XInternAtom(d, b"image/png", 0)
x.XSetSelectionOwner(d, clipboard, w, 0)
x.XSync(d, 0)
print("owning", flush=True)
event = XEvent()
while True:
    x.XNextEvent(d, ctypes.byref(event))
    if event.type != 30:  # SelectionRequest
        continue
    r = event.request
    reply = XEvent()
    reply.selection.type = 31  # SelectionNotify
    reply.selection.requestor, reply.selection.selection = r.requestor, r.selection
    reply.selection.target, reply.selection.time, reply.selection.property = r.target, r.time, 0
    if r.target == png:
        x.XChangeProperty(d, r.requestor, r.property, png, 8, 0, data, len(data))
        reply.selection.property = r.property
    x.XSendEvent(d, r.requestor, 0, 0, ctypes.byref(reply))
    x.XFlush(d)
