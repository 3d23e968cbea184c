#!/usr/bin/env python3
"""Renders zelkon.svg to zelkon.png (64 x 64) through librsvg and cairo, then zelkon.ico with ImageMagick.

Run from anywhere after editing the SVG; the PNG and ICO are committed beside it.
"""
import ctypes
import os
import subprocess

here = os.path.dirname(os.path.abspath(__file__))
rsvg = ctypes.CDLL("librsvg-2.so.2")
cairo = ctypes.CDLL("libcairo.so.2")
for fn in ("rsvg_handle_new_from_file",):
    getattr(rsvg, fn).restype = ctypes.c_void_p
cairo.cairo_image_surface_create.restype = ctypes.c_void_p
cairo.cairo_create.restype = ctypes.c_void_p
cairo.cairo_create.argtypes = [ctypes.c_void_p]
rsvg.rsvg_handle_render_cairo.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
cairo.cairo_surface_write_to_png.argtypes = [ctypes.c_void_p, ctypes.c_char_p]

error = ctypes.c_void_p()
handle = rsvg.rsvg_handle_new_from_file(os.path.join(here, "zelkon.svg").encode(), ctypes.byref(error))
if not handle:
    raise SystemExit("cannot read zelkon.svg")
surface = cairo.cairo_image_surface_create(0, 64, 64)  # CAIRO_FORMAT_ARGB32
context = cairo.cairo_create(surface)
if not rsvg.rsvg_handle_render_cairo(handle, context):
    raise SystemExit("cannot render zelkon.svg")
png = os.path.join(here, "zelkon.png")
cairo.cairo_surface_write_to_png(surface, png.encode())
subprocess.run(["convert", png, "-define", "icon:auto-resize=64,48,32,16", os.path.join(here, "zelkon.ico")], check=True)
