# SPDX-License-Identifier: GPL-2.0-or-later
"""What the tests of lumaro.exe under Wine see and do on the X server that
Wine draws its windows on: the top-level windows and their names, their
pixels, and a close request as a window manager sends it (WM_DELETE_WINDOW,
which Wine turns into the window's WM_CLOSE). Xlib through ctypes: the
machine has libX11 but no Python binding for it."""
import ctypes
import ctypes.util

_x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")

Window = ctypes.c_ulong
Atom = ctypes.c_ulong


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int),
                ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", Window),
                ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
                ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XImage(ctypes.Structure):
    # The leading fields only: the image is read, never made here.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int),
                ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", Window), ("message_type", Atom),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("client", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_x.XOpenDisplay.restype = ctypes.c_void_p
_x.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x.XDefaultRootWindow.restype = Window
_x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window),
                          ctypes.POINTER(Window),
                          ctypes.POINTER(ctypes.POINTER(Window)),
                          ctypes.POINTER(ctypes.c_uint)]
_x.XFetchName.argtypes = [ctypes.c_void_p, Window,
                          ctypes.POINTER(ctypes.c_char_p)]
_x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window,
                                    ctypes.POINTER(XWindowAttributes)]
_x.XGetImage.restype = ctypes.POINTER(XImage)
_x.XGetImage.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int,
                         ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                         ctypes.c_int]
_x.XFree.argtypes = [ctypes.c_void_p]
_x.XInternAtom.restype = Atom
_x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long,
                          ctypes.POINTER(XEvent)]
_x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x.XCreateGC.restype = ctypes.c_void_p
_x.XCreateGC.argtypes = [ctypes.c_void_p, Window, ctypes.c_ulong, ctypes.c_void_p]
_x.XSetForeground.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_ulong]
_x.XSetSubwindowMode.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int]
_x.XFillRectangle.argtypes = [ctypes.c_void_p, Window, ctypes.c_void_p, ctypes.c_int,
                              ctypes.c_int, ctypes.c_uint, ctypes.c_uint]
_x.XFreeGC.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
_x.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x.XSetErrorHandler.argtypes = [_ERROR_HANDLER]

_IS_VIEWABLE = 2
_INCLUDE_INFERIORS = 1
_ZPIXMAP = 2
_CLIENT_MESSAGE = 33


@_ERROR_HANDLER
def _ignore_errors(_display, _event):
    # A window may go between two requests about it; that is an answer.
    return 0


class XClient:
    def __init__(self, display_name):
        self.display = _x.XOpenDisplay(display_name.encode())
        if not self.display:
            raise RuntimeError(f"cannot open the X display {display_name!r}")
        _x.XSetErrorHandler(_ignore_errors)

    def close(self):
        _x.XCloseDisplay(self.display)

    def _children(self, window):
        root, parent = Window(), Window()
        children = ctypes.POINTER(Window)()
        count = ctypes.c_uint()
        if not _x.XQueryTree(self.display, window, ctypes.byref(root),
                             ctypes.byref(parent), ctypes.byref(children),
                             ctypes.byref(count)):
            return []
        found = [children[i] for i in range(count.value)]
        if children:
            _x.XFree(children)
        return found

    def name(self, window):
        name = ctypes.c_char_p()
        if not _x.XFetchName(self.display, window, ctypes.byref(name)) or not name.value:
            return ""
        text = name.value.decode("utf-8", "replace")
        _x.XFree(name)
        return text

    def attributes(self, window):
        attributes = XWindowAttributes()
        if not _x.XGetWindowAttributes(self.display, window, ctypes.byref(attributes)):
            return None
        return attributes

    def shown_windows_named(self, title):
        """The viewable top-level windows whose name is title."""
        root = _x.XDefaultRootWindow(self.display)
        shown = []
        for window in self._children(root):
            attributes = self.attributes(window)
            if attributes and attributes.map_state == _IS_VIEWABLE \
                    and self.name(window) == title:
                shown.append(window)
        return shown

    def pixels(self, window):
        """The window's pixels as (width, height, a function of x and y giving
        0xRRGGBB); None when the window is gone."""
        attributes = self.attributes(window)
        if not attributes:
            return None
        width, height = attributes.width, attributes.height
        image = _x.XGetImage(self.display, window, 0, 0, width, height,
                             0xFFFFFFFF, _ZPIXMAP)
        if not image:
            return None
        picture = image.contents
        if picture.bits_per_pixel != 32:
            raise RuntimeError("the tests read 24-bit screens in 32-bit pixels, "
                               f"not {picture.bits_per_pixel}")
        stride = picture.bytes_per_line
        data = ctypes.string_at(picture.data, stride * height)
        _x.XFree(ctypes.c_void_p(picture.data))
        _x.XFree(image)

        def at(x, y):
            offset = y * stride + x * 4
            return int.from_bytes(data[offset:offset + 4], "little") & 0xFFFFFF
        return width, height, at

    def fill(self, window, rgb):
        """Paints the whole window, its children too, in one colour, as a
        stale picture no one draws over would stay."""
        attributes = self.attributes(window)
        if not attributes:
            return
        gc = _x.XCreateGC(self.display, window, 0, None)
        _x.XSetForeground(self.display, gc, rgb)
        _x.XSetSubwindowMode(self.display, gc, _INCLUDE_INFERIORS)
        _x.XFillRectangle(self.display, window, gc, 0, 0, attributes.width,
                          attributes.height)
        _x.XFreeGC(self.display, gc)
        _x.XSync(self.display, 0)

    def send_close_request(self, window):
        protocols = _x.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        delete = _x.XInternAtom(self.display, b"WM_DELETE_WINDOW", 0)
        event = XEvent()
        event.client.type = _CLIENT_MESSAGE
        event.client.window = window
        event.client.message_type = protocols
        event.client.format = 32
        event.client.l[0] = delete
        event.client.l[1] = 0  # CurrentTime
        _x.XSendEvent(self.display, window, 0, 0, ctypes.byref(event))
        _x.XSync(self.display, 0)
