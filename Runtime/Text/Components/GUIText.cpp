/*
 * Turns a string and its layout settings into a screen rectangle or a draw, keeping no geometry
 * between calls. Both paths resolve the font and material by instance ID, falling back to a shared
 * built-in font, and then ask the generator cache for the same layout. They place that layout with
 * matching arithmetic, either on whole pixels or in viewport fractions, so a change to one
 * placement needs the same change in the other. Drawing replaces the device's matrices and puts
 * them back afterwards. The stored form is defined here too, with references handled apart from
 * plain values.
 */
#include "Runtime/Text/Components/GUIText.h"

#include <cmath>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Text/UTF16String.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Core/DeviceMatrices.h"
#include "Runtime/Rendering/Core/ProceduralDraws.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderState.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector2Transfer.h"
#include "Runtime/Serialization/TransferKind.h"
#include "Runtime/Text/Components/StoredColor32.h"
#include "Runtime/Text/Fonts/Font.h"
#include "Runtime/Text/Fonts/FontImpl.h"
#include "Runtime/Text/Generators/TextMeshGenerator.h"

namespace
{
constexpr int32_t kGUITextStoredVersion = 3;
// The overlay projection of a text that is not pixel-correct.
constexpr float kGUITextOrthoNear = -1.0f;
// The view places the text's origin at z 0, which lies inside this near and far range.
constexpr float kGUITextOrthoFar = 100.0f;
// A text that is not pixel-correct is drawn at this many viewport units per font unit and pixel
// scale, times the Transform's scale.
constexpr float kGUITextUnitScale = 0.05f;

// Supplies the type name written for the material reference in the stored type tree; changing the
// string changes the stored form.
struct GUITextMaterialReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Material>";
};

// The built-in font, found once and then kept by ID (it may be unloaded); shared by the GUI texts
// and separate from the text meshes' own.
int32_t s_DefaultFontID = 0;

Font* ResolveFont(int32_t instanceID)
{
    return static_cast<Font*>(ResolveReferenceOfClass(instanceID, Font::GetClassTypeRecord()));
}

Material* ResolveMaterial(int32_t instanceID)
{
    return static_cast<Material*>(ResolveReferenceOfClass(instanceID, Material::GetClassTypeRecord()));
}

// A failed lookup stores 0 as the ID, so the next caller searches again; a successful one is
// remembered for every GUI text.
Font* LookUpDefaultFont()
{
    Font* font = static_cast<Font*>(GetBuiltinResourceByPath(Font::GetClassTypeRecord(), core::string("Arial.ttf")));
    s_DefaultFontID = InstanceIDOrZero(font);
    return font;
}

// Halves go up for negative values too: 400.5 gives 401 and -2.5 gives -2, where std::round would
// give -3.
float RoundHalfUp(float value)
{
    return std::floor(value + 0.5f);
}

// A text without a GameObject or Transform sits at the origin instead of failing.
Vector3f TransformPosition(const GUIText& text)
{
    const GameObject* gameObject = text.GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

// The fallback is a scale of 1, since 0 would collapse a text that is not pixel-correct to
// nothing.
Vector3f TransformLossyScale(const GUIText& text)
{
    const GameObject* gameObject = text.GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    return transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
}
} // namespace

QUELT_IMPLEMENT_CATALOGUE_CLASS(GUIText, 132)

GUIText::GUIText(MemLabelIdentifier label, ObjectCreationMode mode) : GUIElement(label, mode) {}

GUIText::~GUIText() = default;

// Text, font, material, colour, font size, font style and rich text are not assigned here.
void GUIText::Reset()
{
    Super::Reset();
    m_Alignment = 0;
    m_Anchor = 0;
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
    m_PixelCorrect = true;
    m_PixelOffset = Vector2f(0.0f, 0.0f);
}

// The order of the calls is the order of the stored fields, so moving one changes the binary
// layout. References go through wrappers whose IDs must be copied back into the members, whereas
// StoredColor32 holds a reference to m_Color and updates it by itself.
template<class TransferFunction>
void GUIText::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kGUITextStoredVersion);
    constexpr bool kRemaps = TransferFunction::kKind == TransferKind::ReferenceRemap;
    StoredReference<FontReferenceNames> font{m_Font};
    StoredReference<GUITextMaterialReferenceNames> material{m_Material};
    // A remap pass concerns object references only, so it visits the two IDs and skips the values.
    if constexpr (kRemaps)
    {
        transfer.Transfer(font, "m_Font");
        transfer.Transfer(material, "m_Material");
        // The IDs change only when the pass says it writes back; otherwise the references are
        // merely visited.
        if (transfer.IsWriteBack())
        {
            m_Font = font.m_InstanceID;
            m_Material = material.m_InstanceID;
        }
        return;
    }
    else
    {
        transfer.Transfer(m_Text, "m_Text");
        transfer.Transfer(m_Anchor, "m_Anchor");
        transfer.Transfer(m_Alignment, "m_Alignment");
        transfer.Transfer(m_PixelOffset, "m_PixelOffset");
        transfer.Transfer(m_LineSpacing, "m_LineSpacing");
        transfer.Transfer(m_TabSize, "m_TabSize");
        transfer.Transfer(font, "m_Font");
        transfer.Transfer(material, "m_Material");
        if constexpr (TransferFunction::kIsReading)
        {
            m_Font = font.m_InstanceID;
            m_Material = material.m_InstanceID;
        }
        transfer.Transfer(m_FontSize, "m_FontSize");
        transfer.Transfer(m_FontStyle, "m_FontStyle");
        StoredColor32 color{m_Color};
        transfer.Transfer(color, "m_Color");
        transfer.Transfer(m_PixelCorrect, "m_PixelCorrect");
        transfer.Transfer(m_RichText, "m_RichText");
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(GUIText)

Font* GUIText::GetFont() const
{
    if (Font* font = ResolveFont(m_Font))
        return font;
    if (Font* builtin = ResolveFont(s_DefaultFontID))
        return builtin;
    return LookUpDefaultFont();
}

// The text's own material wins over its font's. The built-in font is consulted only when one of
// the two is still missing, and it then fills just the missing part. If it cannot be found, the
// result is a null pair even when the text's own font was resolved.
std::pair<Font*, Material*> GUIText::GetFontAndMaterial() const
{
    Font* font = ResolveFont(m_Font);
    Material* material = ResolveMaterial(m_Material);
    if (material == nullptr && font != nullptr)
        material = ResolveMaterial(font->GetMaterial());
    if (font != nullptr && material != nullptr)
        return {font, material};
    Font* builtin = ResolveFont(s_DefaultFontID);
    // The material check sits inside this branch, so it runs only on the call that finds the font.
    // Later calls resolve the remembered ID, skip the message and may return a font with a null
    // material.
    if (builtin == nullptr)
    {
        builtin = LookUpDefaultFont();
        if (builtin == nullptr)
        {
            ReportLogEntry("Couldn't load default font!", 0, "", 0, kLogModeLog, GetInstanceID());
            return {nullptr, nullptr};
        }
        if (ResolveMaterial(builtin->GetMaterial()) == nullptr)
        {
            ReportLogEntry("Couldn't load default font material!", 0, "", 0, kLogModeLog, GetInstanceID());
            return {nullptr, nullptr};
        }
    }
    if (font == nullptr)
        font = builtin;
    if (material == nullptr)
        material = ResolveMaterial(builtin->GetMaterial());
    return {font, material};
}

// Null stores 0, which makes the text use its font's material again.
void GUIText::SetMaterial(Material* material)
{
    m_Material = InstanceIDOrZero(material);
}

// Measuring and drawing both come through here with identical settings, which keeps the screen
// rectangle and the drawn text on the same layout.
TextMeshGenerator* GUIText::Generate(Font& font) const
{
    const UTF16String text(m_Text.c_str(), kMemUTF16String);
    return TextMeshGenerator::Get(text, &font.GetImpl(), m_Anchor, m_Alignment, m_RichText, m_PixelCorrect, 0.0f, m_TabSize,
        m_LineSpacing, 1.0f, m_Color, m_FontSize, m_FontStyle);
}

// The camera rectangle is ignored in favour of the whole screen's size, unlike in Render.
Rectf GUIText::GetScreenRect(const Rectf&)
{
    const Rectf none(0.0f, 0.0f, 0.0f, 0.0f);
    if (m_Text.empty())
        return none;
    // Measuring needs the font alone, so a null material beside a valid font does not empty the
    // rectangle.
    Font* font = GetFontAndMaterial().first;
    TextMeshGenerator* generator = font != nullptr ? Generate(*font) : nullptr;
    if (generator == nullptr)
        return none;
    const float W = generator->GetRect().width;
    const float H = generator->GetRect().height;
    const Vector2f shift = generator->GetBlockAnchorShift();
    const Vector3f position = TransformPosition(*this);
    const float sw = static_cast<float>(GetFrameScreenServices().GetScreenWidth());
    const float sh = static_cast<float>(GetFrameScreenServices().GetScreenHeight());
    Rectf rect;
    if (m_PixelCorrect)
    {
        // Only the reference point is rounded; the anchor shift is added afterwards. With a screen
        // width of 800, position 0.5 and offset 3.4, the point 403.4 becomes 403.
        rect.x = RoundHalfUp(sw * position.x + m_PixelOffset.x) + shift.x;
        rect.y = RoundHalfUp(sh * position.y + m_PixelOffset.y) + shift.y;
        rect.width = W;
        // Screen y grows upwards while the text hangs down from its top edge, hence the negative
        // height, which is turned round below.
        rect.height = -H;
    }
    else
    {
        // The pixel offset plays no part in this mode. A block 40 units wide at pixel scale 1 and
        // scale 1 spans 40 * 0.05 = 2 viewport widths, or 1600 pixels on a screen of 800.
        const float pixelScale = font->GetImpl().m_PixelScale;
        const Vector3f scale = TransformLossyScale(*this);
        const float sx = kGUITextUnitScale * pixelScale * scale.x;
        const float sy = -kGUITextUnitScale * pixelScale * scale.y;
        rect.x = (position.x + shift.x * sx) * sw;
        rect.y = (position.y - shift.y * sy) * sh;
        rect.width = W * sx * sw;
        rect.height = H * sy * sh;
    }
    // Moves the origin to the lower edge: y 300 with height -20 becomes y 280 with height 20.
    if (rect.height < 0.0f)
    {
        rect.y += rect.height;
        rect.height = -rect.height;
    }
    return rect;
}

void GUIText::Render(const Rectf& cameraRect, GlobalShaderState& context)
{
    if (m_Text.empty())
        return;
    const auto [font, material] = GetFontAndMaterial();
    GfxDevice* device = GetGfxDevice();
    // These early returns come before the matrices are saved, so leaving here needs no restore.
    if (font == nullptr || material == nullptr || device == nullptr)
        return;
    TextMeshGenerator* generator = Generate(*font);
    Mesh* mesh = generator != nullptr ? generator->GetMesh() : nullptr;
    if (mesh == nullptr || mesh->GetGeometry().m_IndexBuffer.empty())
        return;

    SavedDeviceMatrices saved;
    SaveDeviceMatrices(saved, *device);
    const float W = generator->GetRect().width;
    Vector2f shift = generator->GetBlockAnchorShift();
    // The generator centres lines of alignment 1 on x = 0 and ends those of alignment 2 there: the
    // block's left edge goes back to 0, where the screen rectangle has it.
    if (m_Alignment == 1)
        shift.x += m_PixelCorrect ? RoundHalfUp(W * 0.5f) : W * 0.5f;
    else if (m_Alignment == 2)
        shift.x += W;
    const Vector3f position = TransformPosition(*this);
    Matrix4x4f view;
    if (m_PixelCorrect)
    {
        // This load also sets an identity view, so the text's own view has to be set after it.
        LoadOrthoForRect(0.0f, 0.0f, cameraRect.width, cameraRect.height, *device, true);
        const float px = RoundHalfUp(position.x * cameraRect.width + m_PixelOffset.x);
        const float py = RoundHalfUp(position.y * cameraRect.height + m_PixelOffset.y);
        // A vertex (x, y) ends at (px + x + shift.x, py - y + shift.y): the y flip turns the
        // generator's downward y into the projection's upward y, and the shift is negated to
        // survive that flip.
        view.SetTranslate(Vector3f(px, py, 0.0f));
        view.Scale(Vector3f(1.0f, -1.0f, 1.0f));
        view.Translate(Vector3f(shift.x, -shift.y, 0.0f));
    }
    else
    {
        // The projection spans 0 to 1 on both axes, so positions are viewport fractions whatever
        // the camera's size.
        Matrix4x4f projection;
        projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, kGUITextOrthoNear, kGUITextOrthoFar);
        device->SetProjectionMatrix(projection);
        const float pixelScale = font->GetImpl().m_PixelScale;
        const Vector3f scale = TransformLossyScale(*this);
        const float sx = kGUITextUnitScale * pixelScale * scale.x;
        const float sy = -kGUITextUnitScale * pixelScale * scale.y;
        // The translation is applied outside the scale, so the shift must be multiplied by sx and
        // sy by hand. Since sy is negative for a positive scale, subtracting moves a positive
        // shift upwards.
        view.SetTranslate(Vector3f(position.x + shift.x * sx, position.y - shift.y * sy, 0.0f));
        view.Scale(Vector3f(sx, sy, 1.0f));
    }
    device->SetViewMatrix(view);
    for (int32_t pass = 0; pass < material->GetPassCount(); ++pass)
    {
        const uint32_t channels = material->SetPass(pass, context, 0);
        // A pass that yields no program is skipped, and the remaining passes are still drawn.
        if (channels != kShaderStateNoProgramMask)
            DrawMeshFirstSubMesh(channels, *mesh);
    }
    // Nothing returns between the save and this line; an early exit added there would leave the
    // text's matrices on the device.
    RestoreDeviceMatrices(saved);
}
