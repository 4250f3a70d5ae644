// vost/input.hpp - names of keyboard, mouse and joypad input codes
// Three constant tables, one per kind of device, of short English names (letters and digits,
// unique within a table). Each row is a 64-byte slot holding the name as NUL-terminated text,
// zero-filled to the end of the slot; a code's name is the row at its index within its device's
// table, so KeyboardScancodeName[0] is "Escape" and JoypadScancodeName[24] is "Button0".
// Indexing past a table's last row is the caller's error: there are no lookup functions and no
// checks. Joypad places joypad inputs in a numeric input-code space: Count joypads, each owning a
// block of Size consecutive codes, the first block starting at Base; an offset within a block is
// an index into JoypadScancodeName, and offsets 56 to 63 of a block have no name.
// Everything here is constant data with internal linkage and static storage.
#ifndef VOST_INPUT_HPP
#define VOST_INPUT_HPP

#include "vost/detail/abi.hpp"

VOST_NAMESPACE_BEGIN

// clang-format off
// 100 keys: function row, digit row, editing keys, letters, punctuation, keypad, locks, arrows,
// modifiers.
static constexpr char KeyboardScancodeName[100][64] = {
    /*  0 */ "Escape", "F1", "F2", "F3", "F4",
    /*  5 */ "F5", "F6", "F7", "F8", "F9",
    /* 10 */ "F10", "F11", "F12", "PrintScreen", "ScrollLock",
    /* 15 */ "Pause", "Tilde", "Num1", "Num2", "Num3",
    /* 20 */ "Num4", "Num5", "Num6", "Num7", "Num8",
    /* 25 */ "Num9", "Num0", "Dash", "Equal", "Backspace",
    /* 30 */ "Insert", "Delete", "Home", "End", "PageUp",
    /* 35 */ "PageDown", "A", "B", "C", "D",
    /* 40 */ "E", "F", "G", "H", "I",
    /* 45 */ "J", "K", "L", "M", "N",
    /* 50 */ "O", "P", "Q", "R", "S",
    /* 55 */ "T", "U", "V", "W", "X",
    /* 60 */ "Y", "Z", "LeftBracket", "RightBracket", "Backslash",
    /* 65 */ "Semicolon", "Apostrophe", "Comma", "Period", "Slash",
    /* 70 */ "Keypad1", "Keypad2", "Keypad3", "Keypad4", "Keypad5",
    /* 75 */ "Keypad6", "Keypad7", "Keypad8", "Keypad9", "Keypad0",
    /* 80 */ "Point", "Enter", "Add", "Subtract", "Multiply",
    /* 85 */ "Divide", "NumLock", "CapsLock", "Up", "Down",
    /* 90 */ "Left", "Right", "Tab", "Return", "Spacebar",
    /* 95 */ "Menu", "Shift", "Control", "Alt", "Super",
};

// Three axes, then eight buttons.
static constexpr char MouseScancodeName[11][64] = {
    /* 0 */ "Xaxis", "Yaxis", "Zaxis",
    /* 3 */ "Button0", "Button1", "Button2", "Button3", "Button4", "Button5", "Button6", "Button7",
};

// Eight hats, then 16 axes, then 32 buttons.
static constexpr char JoypadScancodeName[56][64] = {
    /*  0 */ "Hat0", "Hat1", "Hat2", "Hat3", "Hat4", "Hat5", "Hat6", "Hat7",
    /*  8 */ "Axis0", "Axis1", "Axis2", "Axis3", "Axis4", "Axis5", "Axis6", "Axis7",
    /* 16 */ "Axis8", "Axis9", "Axis10", "Axis11", "Axis12", "Axis13", "Axis14", "Axis15",
    /* 24 */ "Button0", "Button1", "Button2", "Button3", "Button4", "Button5", "Button6", "Button7",
    /* 32 */ "Button8", "Button9", "Button10", "Button11", "Button12", "Button13", "Button14", "Button15",
    /* 40 */ "Button16", "Button17", "Button18", "Button19", "Button20", "Button21", "Button22", "Button23",
    /* 48 */ "Button24", "Button25", "Button26", "Button27", "Button28", "Button29", "Button30", "Button31",
};

// clang-format on

struct Joypad {
  enum : unsigned { Base = 1153 };
  enum : unsigned { Count = 8, Size = 64 };
};

VOST_NAMESPACE_END

#endif
