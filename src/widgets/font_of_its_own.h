#pragma once

#include <QFont>

// A copy of font that asks for the same font but shares no font engines with it.
// Copies of a font share its engines, and a thread that finds engines another
// thread loaded drops them and loads its own: text laid out on another thread,
// or laid out to load a thread's engines ahead, wants a font of its own. Setting
// an attribute and setting it back detaches the copy.
inline QFont fontOfItsOwn(QFont font)
{
    font.setUnderline(!font.underline());
    font.setUnderline(!font.underline());
    return font;
}
