#pragma once
// The built-in game skin of the immediate-mode GUI as this project writes it into the built-in
// resources file: "GameSkin/GameSkin.guiskin", a MonoBehaviour of the "GUISkin" script (the
// managed QueltEngine.GUISkin of "QueltEngine.IMGUIModule.dll"), whose script fields are the skin's
// font (none: the built-in default font) and its six styles, and the nine-slice textures the styles
// name. Each texture is 16 x 16, point filtered and clamped, one colour with a ring of another
// `border` texels wide; every style draws it with that border:
//   box, button, button hover, button active, toggle, toggle on, window, window on, textfield,
//   textfield on (the table in BuiltinGameSkin.cpp gives the colours, borders and paddings).
// The label has no background. Written with the engine's own writers. Test programs and tools only.
#include <string>

struct SerializedFileFixture;

/// The skin's textures, its script and the skin. False with `error` set when the built-in table
/// lacks one of their rows.
bool AddBuiltinGameSkin(SerializedFileFixture& fixture, std::string& error);
