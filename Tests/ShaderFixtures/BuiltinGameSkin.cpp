/*
 * Supplies the built-in game skin: ten small two-colour textures and six GUI styles that use them.
 * One table describes the textures, and one function builds the styles from an array of texture
 * instance IDs in that table's order. The styles can be handed to a caller that already has the
 * textures, or written into a fixture file together with the textures, a script and a behaviour.
 * In the file case textures and script are added and mapped first, because the skin refers to
 * them, and the styles' bytes are appended to the behaviour's last.
 */
#include "Tests/ShaderFixtures/BuiltinGameSkin.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/IMGUI/Styles/GUIStyle.h"
#include "Runtime/IMGUI/Styles/GUIStyleTransfer.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Tests/ShaderFixtures/BlitFixtureShaders.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// Width and height of each texture in texels. The widest border, 4, still leaves an 8 by 8 fill
// (16 - 2 * 4).
constexpr int32_t kGameSkinTextureSide = 16;

// One table row: a frame `border` texels wide in the `ring` colour around a centre in the `fill`
// colour, both as red, green, blue bytes.
struct GameSkinTexture
{
    const char* name;
    int32_t border;
    uint8_t ring[3];
    uint8_t fill[3];
};
// Indexes the table below and the arrays of textures and instance IDs, so the order here must be
// the table's. An enumerator added without a row would leave a zeroed last entry with a null name,
// which the name comparisons cannot take.
enum GameSkinTextureIndex : int32_t
{
    kSkinBox,
    kSkinButton,
    kSkinButtonHover,
    kSkinButtonActive,
    kSkinToggle,
    kSkinToggleOn,
    kSkinWindow,
    kSkinWindowOn,
    kSkinTextField,
    kSkinTextFieldOn,
    kSkinTextureCount
};
// The names serve as row names in the built-in table and as keys for the lookups by name. The
// border widths are repeated in the styles below; change both together, or the stretched part of
// the image no longer matches the fill.
constexpr GameSkinTexture kGameSkinTextures[kSkinTextureCount] = {
    {"GameSkin/box.png", 3, {70, 70, 80}, {45, 45, 52}},
    {"GameSkin/button.png", 3, {30, 30, 34}, {85, 85, 95}},
    {"GameSkin/button hover.png", 3, {30, 30, 34}, {105, 105, 118}},
    {"GameSkin/button active.png", 3, {30, 30, 34}, {60, 60, 68}},
    {"GameSkin/toggle.png", 2, {30, 30, 34}, {200, 200, 205}},
    {"GameSkin/toggle on.png", 2, {30, 30, 34}, {90, 160, 90}},
    {"GameSkin/window.png", 4, {40, 50, 90}, {60, 60, 70}},
    {"GameSkin/window on.png", 4, {60, 80, 140}, {65, 65, 76}},
    {"GameSkin/textfield.png", 2, {30, 30, 34}, {20, 20, 22}},
    {"GameSkin/textfield on.png", 2, {90, 120, 200}, {20, 20, 22}},
};

// Returns a live object the caller must destroy, or null with no error text set; the caller words
// the message.
Texture2D* MakeGameSkinTexture(const GameSkinTexture& described)
{
    Texture2D* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    if (texture == nullptr)
        return nullptr;
    texture->SetName(described.name);
    const int32_t side = kGameSkinTextureSide;
    if (!texture->CreatePixelStorage(side, side, kTexFormatRGBA32, 0, 1, -1, 0) || texture->GetPixelData() == nullptr)
    {
        DestroyObjectInstance(texture);
        return nullptr;
    }
    uint8_t* texels = texture->GetPixelData()->GetBytes();
    const int32_t b = described.border;
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x)
        {
            // With a border of 3, columns and rows 0-2 and 13-15 are ring and 3-12 are fill. The
            // pattern is symmetric, so it looks the same whichever row is stored first.
            const bool ring = x < b || y < b || x >= side - b || y >= side - b;
            const uint8_t* color = ring ? described.ring : described.fill;
            // Four bytes per texel, rows packed without gaps: x = 2, y = 1 lies at (1 * 16 + 2) *
            // 4 = 72.
            uint8_t* texel = texels + (size_t(y) * side + size_t(x)) * 4;
            texel[0] = color[0];
            texel[1] = color[1];
            texel[2] = color[2];
            texel[3] = 255;
        }
    // Each pixel of a nine-slice shows one texel.
    texture->SetFilterMode(0);
    texture->SetWrapMode(1);
    return texture;
}

// The skin's script fields in the managed class's order: the font, then the six styles.
struct GameSkinFields
{
    GUIFontReference font;
    GUIStyle box, button, toggle, label, textField, window;

    // The order of these calls is the order of the bytes appended to the stored behaviour, so
    // moving one changes the layout a reader must expect.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(font, "m_Font");
        transfer.Transfer(box, "m_box");
        transfer.Transfer(button, "m_button");
        transfer.Transfer(toggle, "m_toggle");
        transfer.Transfer(label, "m_label");
        transfer.Transfer(textField, "m_textField");
        transfer.Transfer(window, "m_window");
    }
};

ColorRGBAf SkinGrey(float value)
{
    return ColorRGBAf(value, value, value, 1.0f);
}

// `state` indexes m_States without a range check; pass one of the kGUIStyle state constants.
// `textureID` is an instance ID.
void SetSkinBackground(GUIStyle& style, int32_t state, int32_t textureID)
{
    style.m_States[state].background = textureID;
}

// The border is the same on all four sides, like the ring of the textures.
void SetSkinInsets(GUIStyle& style, int32_t border, RectOffset padding)
{
    style.m_Border = RectOffset {border, border, border, border};
    style.m_Padding = padding;
}

// `textures`: the instance IDs of the skin's textures, in the table's order.
GameSkinFields MakeGameSkinFields(const int32_t (&textures)[kSkinTextureCount])
{
    // What is not assigned below, the font included, keeps its default. The IDs are used as given,
    // so callers check them first.
    GameSkinFields skin;
    const auto name = [](GUIStyle& style, const char* text) { style.m_Name = text; };
    name(skin.box, "box");
    SetSkinBackground(skin.box, kGUIStyleNormal, textures[kSkinBox]);
    SetSkinInsets(skin.box, 3, RectOffset {4, 4, 4, 4});
    skin.box.m_States[kGUIStyleNormal].textColor = SkinGrey(0.8f);
    skin.box.m_Alignment = 1;

    name(skin.button, "button");
    SetSkinBackground(skin.button, kGUIStyleNormal, textures[kSkinButton]);
    SetSkinBackground(skin.button, kGUIStyleHover, textures[kSkinButtonHover]);
    SetSkinBackground(skin.button, kGUIStyleActive, textures[kSkinButtonActive]);
    // A button that is on shares the pressed look, so it needs no texture of its own.
    SetSkinBackground(skin.button, kGUIStyleOnNormal, textures[kSkinButtonActive]);
    SetSkinInsets(skin.button, 3, RectOffset {6, 6, 3, 3});
    // Every state gets the colour, including those without a background of their own.
    for (GUIStyleState& state : skin.button.m_States)
        state.textColor = SkinGrey(0.9f);
    skin.button.m_Alignment = 4;

    name(skin.toggle, "toggle");
    SetSkinBackground(skin.toggle, kGUIStyleNormal, textures[kSkinToggle]);
    SetSkinBackground(skin.toggle, kGUIStyleOnNormal, textures[kSkinToggleOn]);
    skin.toggle.m_Border = RectOffset {2, 2, 2, 2};
    skin.toggle.m_Padding = RectOffset {18, 0, 2, 0};
    skin.toggle.m_Overflow = RectOffset {0, 0, 0, 0};
    skin.toggle.m_ImagePosition = kGUIImageLeft;
    for (GUIStyleState& state : skin.toggle.m_States)
        state.textColor = SkinGrey(0.9f);

    name(skin.label, "label");
    skin.label.m_Padding = RectOffset {2, 2, 2, 2};
    // The label has no background, and only its normal state gets a colour.
    skin.label.m_States[kGUIStyleNormal].textColor = SkinGrey(0.9f);
    skin.label.m_WordWrap = 1;

    name(skin.textField, "textfield");
    SetSkinBackground(skin.textField, kGUIStyleNormal, textures[kSkinTextField]);
    // Focus changes only the ring, from (30, 30, 34) to (90, 120, 200); the fill is the same in
    // both textures.
    SetSkinBackground(skin.textField, kGUIStyleFocused, textures[kSkinTextFieldOn]);
    SetSkinInsets(skin.textField, 2, RectOffset {3, 3, 3, 3});
    for (GUIStyleState& state : skin.textField.m_States)
        state.textColor = SkinGrey(0.8f);
    skin.textField.m_Clipping = 1;

    name(skin.window, "window");
    SetSkinBackground(skin.window, kGUIStyleNormal, textures[kSkinWindow]);
    SetSkinBackground(skin.window, kGUIStyleOnNormal, textures[kSkinWindowOn]);
    SetSkinInsets(skin.window, 4, RectOffset {8, 8, 20, 8});
    for (GUIStyleState& state : skin.window.m_States)
        state.textColor = SkinGrey(0.9f);
    skin.window.m_Alignment = 1;
    skin.window.m_ContentOffset = Vector2f(0.0f, -18.0f);
    return skin;
}
} // namespace

// Asks `textureID` for each table name in turn and stops at the first 0, which means missing.
bool MakeBuiltinGameSkinStyles(const std::function<int32_t(const char* textureName)>& textureID, BuiltinGameSkinStyles& styles,
    std::string& error)
{
    int32_t textureIDs[kSkinTextureCount] = {};
    for (int32_t i = 0; i < kSkinTextureCount; ++i)
        if ((textureIDs[i] = textureID(kGameSkinTextures[i].name)) == 0)
        {
            error = std::string("the skin texture ") + kGameSkinTextures[i].name + " is missing";
            return false;
        }
    // Reached only with all the IDs found, so `styles` is untouched on failure.
    const GameSkinFields fields = MakeGameSkinFields(textureIDs);
    styles.box = fields.box;
    styles.button = fields.button;
    styles.toggle = fields.toggle;
    styles.label = fields.label;
    styles.textField = fields.textField;
    styles.window = fields.window;
    return true;
}

// Matches the whole name, case included, and writes the outputs only on a match:
// "GameSkin/window.png" gives border 4, ring (40, 50, 90) and fill (60, 60, 70).
bool FindBuiltinGameSkinTexture(const char* name, int32_t& border, uint8_t ring[3], uint8_t fill[3])
{
    for (const GameSkinTexture& texture : kGameSkinTextures)
        if (std::strcmp(texture.name, name) == 0)
        {
            border = texture.border;
            std::copy(texture.ring, texture.ring + 3, ring);
            std::copy(texture.fill, texture.fill + 3, fill);
            return true;
        }
    return false;
}

// On false the live objects are destroyed, but textures already added stay in the fixture, so
// treat it as partly filled.
bool AddBuiltinGameSkin(SerializedFileFixture& fixture, std::string& error)
{
    const int64_t skinIdentifier = BuiltinTableLocalIdentifier("GameSkin/GameSkin.guiskin", error, MonoBehaviour::GetClassTypeRecord());
    // Skipped when the skin has no row, which lets the one test below cover both lookups.
    const int64_t scriptIdentifier = skinIdentifier != 0 ? BuiltinTableLocalIdentifier("GUISkin", error, MonoScript::GetClassTypeRecord()) : 0;
    if (scriptIdentifier == 0)
        return false;
    Texture2D* textures[kSkinTextureCount] = {};
    std::vector<Object*> made;
    // Destroys the objects listed in `made`; each exit after the first texture is made goes
    // through it.
    const auto destroyMade = [&made] {
        for (Object* object : made)
            DestroyObjectInstance(object);
    };
    for (int32_t i = 0; i < kSkinTextureCount; ++i)
    {
        const int64_t identifier = BuiltinTableLocalIdentifier(kGameSkinTextures[i].name, error, Texture2D::GetClassTypeRecord());
        textures[i] = identifier != 0 ? MakeGameSkinTexture(kGameSkinTextures[i]) : nullptr;
        if (textures[i] == nullptr)
        {
            // A failed lookup has set its own message, which is kept; a failed creation sets none.
            // This relies on `error` being empty on entry.
            if (error.empty())
                error = std::string("the skin texture ") + kGameSkinTextures[i].name + " could not be made";
            destroyMade();
            return false;
        }
        made.push_back(textures[i]);
        fixture.AddObject(*textures[i], identifier);
        fixture.MapReference(textures[i]->GetInstanceID(), 0, identifier);
    }

    auto* script = static_cast<MonoScript*>(CreateObjectOfType(MonoScript::GetClassTypeRecord()));
    auto* skin = static_cast<MonoBehaviour*>(CreateObjectOfType(MonoBehaviour::GetClassTypeRecord()));
    // Either one may exist without the other, and neither is in `made` yet, so they are destroyed
    // one by one here.
    if (script == nullptr || skin == nullptr)
    {
        error = "the skin's script or behaviour could not be made";
        if (script != nullptr)
            DestroyObjectInstance(script);
        if (skin != nullptr)
            DestroyObjectInstance(skin);
        destroyMade();
        return false;
    }
    made.push_back(script);
    made.push_back(skin);
    script->SetName("GUISkin");
    script->SetNames("GUISkin", "QueltEngine", kIMGUIModuleAssemblyName);
    fixture.AddObject(*script, scriptIdentifier);
    // Mapped before the skin is added, since the skin holds this instance ID.
    fixture.MapReference(script->GetInstanceID(), 0, scriptIdentifier);
    skin->SetScriptInstanceIDUnchecked(script->GetInstanceID());
    skin->SetName("GameSkin");
    skin->SetEnabled(true);
    // The behaviour's own fields, then its script's: the stored layout is the behaviour's, so a
    // reader keeps the rest for the instance the script makes and reads it in the class's order.
    const size_t stored = fixture.AddObject(*skin, skinIdentifier);
    int32_t textureIDs[kSkinTextureCount] = {};
    for (int32_t i = 0; i < kSkinTextureCount; ++i)
        textureIDs[i] = textures[i]->GetInstanceID();
    // The same styles as MakeBuiltinGameSkinStyles gives, here with the instance IDs of the
    // textures mapped above.
    GameSkinFields fields = MakeGameSkinFields(textureIDs);
    const std::vector<uint8_t> scriptFields =
        WriteFixtureFieldBytes(fixture, [&fields](BinaryStreamWriteTransfer& transfer) { fields.Transfer(transfer); });
    // `stored` is the index of the skin's entry; the script's bytes go directly behind the
    // behaviour's own.
    std::vector<uint8_t>& data = fixture.objects[stored].data;
    data.insert(data.end(), scriptFields.begin(), scriptFields.end());
    // The objects are kept until here because their instance IDs are used up to the writing of the
    // fields.
    destroyMade();
    return true;
}
