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
#include <cstdint>
#include <functional>
#include <string>

#include "Runtime/IMGUI/Styles/GUIStyle.h"

struct SerializedFileFixture;

/// The skin's six styles as the file holds them, for programs that draw what a game's skin draws.
struct BuiltinGameSkinStyles
{
    GUIStyle box, button, toggle, label, textField, window;
};

/// The styles with their backgrounds set to the instance IDs `textureID` answers for the textures'
/// names ("GameSkin/button.png", ...). False with `error` set when it answers 0 for one.
bool MakeBuiltinGameSkinStyles(const std::function<int32_t(const char* textureName)>& textureID, BuiltinGameSkinStyles& styles,
    std::string& error);
/// A skin texture's ring width and its ring and fill colours; false for a name that is not one.
bool FindBuiltinGameSkinTexture(const char* name, int32_t& border, uint8_t ring[3], uint8_t fill[3]);

/// The skin's textures, its script and the skin. False with `error` set when the built-in table
/// lacks one of their rows.
bool AddBuiltinGameSkin(SerializedFileFixture& fixture, std::string& error);
