#!/usr/bin/env python3
"""Renders zelkon.svg to zelkon.png (64 x 64) through librsvg and cairo, then zelkon.ico with ImageMagick,
and the installed theme icons hicolor/NxN/apps/zelkon.png at the usual sizes from 16 to 256.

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
cairo.cairo_scale.argtypes = [ctypes.c_void_p, ctypes.c_double, ctypes.c_double]
rsvg.rsvg_handle_render_cairo.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
cairo.cairo_surface_write_to_png.argtypes = [ctypes.c_void_p, ctypes.c_char_p]

error = ctypes.c_void_p()
handle = rsvg.rsvg_handle_new_from_file(os.path.join(here, "zelkon.svg").encode(), ctypes.byref(error))
if not handle:
    raise SystemExit("cannot read zelkon.svg")


def render(size, png):
    """Draws the 64-unit drawing scaled to size x size pixels into the file png."""
    surface = cairo.cairo_image_surface_create(0, size, size)  # CAIRO_FORMAT_ARGB32
    context = cairo.cairo_create(surface)
    cairo.cairo_scale(context, size / 64, size / 64)
    if not rsvg.rsvg_handle_render_cairo(handle, context):
        raise SystemExit("cannot render zelkon.svg")
    os.makedirs(os.path.dirname(png), exist_ok=True)
    cairo.cairo_surface_write_to_png(surface, png.encode())


png = os.path.join(here, "zelkon.png")
render(64, png)
for size in (16, 22, 24, 32, 48, 64, 128, 256):
    render(size, os.path.join(here, "hicolor", f"{size}x{size}", "apps", "zelkon.png"))
subprocess.run(["convert", png, "-define", "icon:auto-resize=64,48,32,16", os.path.join(here, "zelkon.ico")], check=True)
