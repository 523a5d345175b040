"""Named fields for the events an event listener receives. Copy this file next to your game.

A listener's handleEvent_(self, window, event) gets every event as a 56-byte buffer holding SDL 2's
SDL_Event. decode(event) reads the fields of the common events into an Event object, and the K_...
names below are the key codes of the common keys:

    import orvoengine as oe
    import events

    class Input(oe.EventListener_):
        def handleEvent_(self, window, event):
            e = events.decode(event)
            if e.kind == events.QUIT or (e.kind == events.KEY_DOWN and e.key == events.K_ESCAPE):
                window.close()
                return True
            if e.kind == events.CLICK:
                print("clicked at", e.x, e.y)
                return True
            return False    # not handled: older listeners are asked next

Return False for the mouse presses, motions and releases you do not use up: the event manager
turns the unhandled ones of the left button into its own CLICK, LONG_CLICK_... and DRAG_... events,
which reach the listeners right after.

The fields are those of the README's "What an event holds", read at the byte offsets of LAYOUT
below with the struct module. The standard library is all this file needs besides the engine.
"""
import struct

import orvoengine as oe

# -- Kinds of events: Event.kind is one of these texts ------------------------------------------

QUIT = "quit"                    # the window's close button (the engine does not close by itself)
WINDOW = "window"                # something happened to the window: see window_event
KEY_DOWN = "key_down"            # a key pressed (again and again while it is held: see repeat)
KEY_UP = "key_up"                # a key released
TEXT_INPUT = "text_input"        # text typed, with Shift and the keyboard layout applied
MOUSE_MOTION = "mouse_motion"
MOUSE_DOWN = "mouse_down"        # a mouse button pressed
MOUSE_UP = "mouse_up"            # a mouse button released
MOUSE_WHEEL = "mouse_wheel"
# The event manager's own, made from the left button's unhandled presses, motions and releases:
CLICK = "click"                  # released near the press, within the event manager's longClickTimeout
LONG_CLICK_BEGIN = "long_click_begin"    # held longer than that without moving away
LONG_CLICK_MOTION = "long_click_motion"
LONG_CLICK_END = "long_click_end"
DRAG_BEGIN = "drag_begin"        # moved maxDistanceForClick pixels or more while held
DRAG_MOTION = "drag_motion"
DRAG_END = "drag_end"
OTHER = "other"                  # any other event (only its type is read)

# SDL's type numbers (the unsigned 32-bit number at offset 0) and the engine's, for each kind.
KINDS = {
    0x100: QUIT, 0x200: WINDOW, 0x300: KEY_DOWN, 0x301: KEY_UP, 0x303: TEXT_INPUT,
    0x400: MOUSE_MOTION, 0x401: MOUSE_DOWN, 0x402: MOUSE_UP, 0x403: MOUSE_WHEEL,
    oe.EVENT_CLICK: CLICK, oe.EVENT_LONG_CLICK_BEGIN: LONG_CLICK_BEGIN,
    oe.EVENT_LONG_CLICK_MOTION: LONG_CLICK_MOTION, oe.EVENT_LONG_CLICK_END: LONG_CLICK_END,
    oe.EVENT_DRAG_BEGIN: DRAG_BEGIN, oe.EVENT_DRAG_MOTION: DRAG_MOTION, oe.EVENT_DRAG_END: DRAG_END,
}

# -- Where each kind keeps its fields: (field, byte offset, struct format) -------------------------
# "<" is little-endian; i a signed 32-bit int, I unsigned, H a 16-bit unsigned, B a byte, f a float.
# x and y are window pixels from the top-left corner, y downwards.

LAYOUT = {
    QUIT: [],
    WINDOW: [("window_event", 12, "<B")],
    KEY_DOWN: [("scancode", 16, "<i"), ("key", 20, "<i"), ("mods", 24, "<H"), ("repeat", 13, "<B")],
    KEY_UP: [("scancode", 16, "<i"), ("key", 20, "<i"), ("mods", 24, "<H")],
    TEXT_INPUT: [("text", 12, "32s")],
    MOUSE_MOTION: [("x", 20, "<i"), ("y", 24, "<i"), ("dx", 28, "<i"), ("dy", 32, "<i"), ("buttons", 16, "<I")],
    MOUSE_DOWN: [("button", 16, "<B"), ("clicks", 18, "<B"), ("x", 20, "<i"), ("y", 24, "<i")],
    MOUSE_UP: [("button", 16, "<B"), ("clicks", 18, "<B"), ("x", 20, "<i"), ("y", 24, "<i")],
    MOUSE_WHEEL: [("wheel_x", 16, "<i"), ("wheel_y", 20, "<i"), ("precise_x", 28, "<f"), ("precise_y", 32, "<f"),
                  ("x", 36, "<i"), ("y", 40, "<i")],
    CLICK: [("x", 20, "<i"), ("y", 24, "<i")],
    LONG_CLICK_BEGIN: [("x", 20, "<i"), ("y", 24, "<i")],
    LONG_CLICK_MOTION: [("x", 20, "<i"), ("y", 24, "<i"), ("dx", 28, "<i"), ("dy", 32, "<i")],
    LONG_CLICK_END: [("x", 20, "<i"), ("y", 24, "<i")],
    # dx, dy of DRAG_BEGIN: the whole move since the press, which was at (x - dx, y - dy).
    DRAG_BEGIN: [("x", 20, "<i"), ("y", 24, "<i"), ("dx", 28, "<i"), ("dy", 32, "<i")],
    DRAG_MOTION: [("x", 20, "<i"), ("y", 24, "<i"), ("dx", 28, "<i"), ("dy", 32, "<i")],
    DRAG_END: [("x", 20, "<i"), ("y", 24, "<i")],
    OTHER: [],
}

# -- Values of the fields ------------------------------------------------------------------------

# Event.button of MOUSE_DOWN and MOUSE_UP; Event.buttons of MOUSE_MOTION adds up 1, 2 and 4.
BUTTON_LEFT, BUTTON_MIDDLE, BUTTON_RIGHT = 1, 2, 3
# Event.mods: the modifier keys held (Event.shift, .ctrl and .alt test them).
MOD_SHIFT, MOD_CTRL, MOD_ALT = 0x3, 0xC0, 0x300
# Event.window_event of WINDOW.
WINDOW_ENTER, WINDOW_LEAVE, WINDOW_FOCUS_GAINED, WINDOW_FOCUS_LOST = 10, 11, 12, 13

# Key codes (Event.key): what the key means in the keyboard's layout, the same with or without
# Shift. A printable key's code is its lower-case character, ord("a"): K_a ... K_z, K_0 ... K_9, and
# key(",") for any other printable key.
K_BACKSPACE, K_TAB, K_RETURN, K_ESCAPE, K_SPACE, K_DELETE = 8, 9, 13, 27, 32, 127
K_INSERT, K_HOME, K_PAGEUP, K_END, K_PAGEDOWN = 0x40000049, 0x4000004A, 0x4000004B, 0x4000004D, 0x4000004E
K_RIGHT, K_LEFT, K_DOWN, K_UP = 0x4000004F, 0x40000050, 0x40000051, 0x40000052
K_LCTRL, K_LSHIFT, K_LALT, K_RCTRL, K_RSHIFT, K_RALT = (0x400000E0, 0x400000E1, 0x400000E2, 0x400000E4,
                                                       0x400000E5, 0x400000E6)
K_F1, K_F2, K_F3, K_F4, K_F5, K_F6 = range(0x4000003A, 0x40000040)
K_F7, K_F8, K_F9, K_F10, K_F11, K_F12 = range(0x40000040, 0x40000046)
(K_a, K_b, K_c, K_d, K_e, K_f, K_g, K_h, K_i, K_j, K_k, K_l, K_m, K_n, K_o, K_p, K_q, K_r, K_s, K_t, K_u, K_v,
 K_w, K_x, K_y, K_z) = range(ord("a"), ord("z") + 1)
K_0, K_1, K_2, K_3, K_4, K_5, K_6, K_7, K_8, K_9 = range(ord("0"), ord("9") + 1)


def key(character):
    """The key code of a printable key: key("a") == K_a, key("[") for the key that types "["."""
    return ord(character.lower())


class Event:
    """One decoded event: its `kind` (QUIT, KEY_DOWN, CLICK, ...), SDL's `type` number, and the fields
    its kind has in LAYOUT; the fields it does not have are None."""

    # Every field, None unless the event's kind has it.
    window_event = scancode = key = mods = repeat = text = None
    x = y = dx = dy = buttons = button = clicks = None
    wheel_x = wheel_y = precise_x = precise_y = None

    def __init__(self, type_number, kind):
        self.type = type_number
        self.kind = kind

    @property
    def shift(self):
        """A Shift key was held (key events only)."""
        return bool((self.mods or 0) & MOD_SHIFT)

    @property
    def ctrl(self):
        return bool((self.mods or 0) & MOD_CTRL)

    @property
    def alt(self):
        return bool((self.mods or 0) & MOD_ALT)

    def __repr__(self):
        fields = ", ".join("%s=%r" % (name, getattr(self, name)) for name, _, _ in LAYOUT[self.kind])
        return "Event(%s%s)" % (self.kind, ", " + fields if fields else "")


def decode(event):
    """The Event of a listener's event buffer (or any 56 bytes of an SDL_Event)."""
    data = bytes(event)
    type_number = struct.unpack_from("<I", data, 0)[0]
    decoded = Event(type_number, KINDS.get(type_number, OTHER))
    for name, offset, layout in LAYOUT[decoded.kind]:
        value = struct.unpack_from(layout, data, offset)[0]
        if name == "text":
            value = value.split(b"\0", 1)[0].decode("utf-8", "replace")   # ended by a zero byte
        elif name == "repeat":
            value = bool(value)         # True for the repeats of a key held down
        setattr(decoded, name, value)
    return decoded
