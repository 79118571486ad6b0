/*
 * Turns a component's text settings into a mesh for the MeshRenderer on the same GameObject. A
 * setter that sees a new value runs ApplyToMesh, which asks TextMeshGenerator for the laid-out
 * text and copies that mesh, transformed, into the one the component owns. ConnectMeshRenderer
 * hands over the mesh's ID and, if needed, the font's material; it runs when the component is
 * added and from ApplyLoadedState, in both cases if the GameObject is active. GetMesh makes the
 * mesh on demand and ReleaseBeforeDestroy destroys it. The fallback font's ID is shared by the
 * components.
 */
#include "Runtime/Text/Components/TextMesh.h"

#include <cmath>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Text/UTF16String.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshTransfer.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/TransferKind.h"
#include "Runtime/Text/Components/StoredColor32.h"
#include "Runtime/Text/Fonts/Font.h"
#include "Runtime/Text/Fonts/FontImpl.h"
#include "Runtime/Text/Generators/TextMeshGenerator.h"

namespace
{
constexpr int32_t kTextMeshStoredVersion = 3;
constexpr uint32_t kTextMeshHideFlags = 61;
constexpr int32_t kGeneratedMeshApplyMode = 4;

// Names the type of the font reference in the stored type tree, so the string is part of the
// stored form.
struct FontReferenceTypeNames
{
    static constexpr const char* kTypeString = "PPtr<Font>";
};

// Stays 0 until GetFont finds the built-in font, and goes back to 0 when a later lookup fails.
int32_t s_BuiltinFontID = 0;

// Connects the renderer but lays out no text; that is left to the setters and ApplyLoadedState.
void HandleTextMeshDidAddComponent(Object* receiver, int32_t, MessageData*)
{
    TextMesh* textMesh = static_cast<TextMesh*>(receiver);
    GameObject* gameObject = textMesh->GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
        textMesh->ConnectMeshRenderer();
}

// Gives null for a component without a GameObject; both callers then leave the renderer step out.
MeshRenderer* FindMeshRenderer(const TextMesh& textMesh)
{
    const GameObject* gameObject = textMesh.GetGameObjectPtr();
    if (gameObject == nullptr)
        return nullptr;
    return static_cast<MeshRenderer*>(FindComponentOfType(*gameObject, *MeshRenderer::GetClassTypeRecord()));
}

// An exact comparison: 0.0 and -0.0 count as the same value, while NaN differs from everything,
// itself included.
bool SameFloat(float a, float b)
{
    return a == b;
}
} // namespace

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(TextMesh, 102, &TextMesh::InitializeClass, nullptr, nullptr)

TextMesh::TextMesh(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}

TextMesh::~TextMesh() = default;

void TextMesh::InitializeClass()
{
    // The handler is bound to this class's type record, which lets it cast the receiver straight
    // to TextMesh.
    GetMessageHandlerTable().RegisterHandler(*GetClassTypeRecord(), g_OnDidAddComponentMessage, &HandleTextMeshDidAddComponent,
        g_OnDidAddComponentMessage.m_ParameterType);
}

// Leaves the text, font, font size, style, colour and rich text flag as they are, and does not
// rebuild the mesh.
void TextMesh::Reset()
{
    Super::Reset();
    m_OffsetZ = 0.0f;
    m_Alignment = 0;
    m_Anchor = 0;
    m_CharacterSize = 1.0f;
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
}

void TextMesh::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    // Connecting comes in addition to the rebuild because ApplyToMesh passes on the mesh's ID but
    // never a material.
    ConnectMeshRenderer();
    ApplyToMesh();
}

void TextMesh::ReleaseBeforeDestroy()
{
    // The component owns the mesh, and the renderer was given just its ID. The pointer is cleared
    // so that nothing here can reach the destroyed mesh.
    DestroyObjectInstance(m_Mesh);
    m_Mesh = nullptr;
    Super::ReleaseBeforeDestroy();
}

template<class TransferFunction>
void TextMesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kTextMeshStoredVersion);
    constexpr bool kRemaps = TransferFunction::kKind == TransferKind::ReferenceRemap;
    StoredReference<FontReferenceTypeNames> font{m_Font};
    // A remap pass deals with references alone, and the font is the one this class adds to its
    // base. The ID is taken back only if the transfer writes back. The other branch is the stored
    // layout, where the order of the calls is the order of the fields.
    if constexpr (kRemaps)
    {
        transfer.Transfer(font, "m_Font");
        if (transfer.IsWriteBack())
            m_Font = font.m_InstanceID;
        return;
    }
    else
    {
        transfer.Transfer(m_Text, "m_Text");
        transfer.Transfer(m_OffsetZ, "m_OffsetZ");
        transfer.Transfer(m_CharacterSize, "m_CharacterSize");
        transfer.Transfer(m_LineSpacing, "m_LineSpacing");
        transfer.Transfer(m_Anchor, "m_Anchor");
        transfer.Transfer(m_Alignment, "m_Alignment");
        transfer.Transfer(m_TabSize, "m_TabSize");
        transfer.Transfer(m_FontSize, "m_FontSize");
        transfer.Transfer(m_FontStyle, "m_FontStyle");
        transfer.Transfer(m_RichText, "m_RichText");
        // The flag before this is a bool, so padding is needed before the font reference starts.
        transfer.Align();
        transfer.Transfer(font, "m_Font");
        if constexpr (TransferFunction::kIsReading)
            m_Font = font.m_InstanceID;
        // Unlike the font, nothing is copied back after a read: the wrapper has to reach m_Color
        // itself.
        StoredColor32 color{m_Color};
        transfer.Transfer(color, "m_Color");
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(TextMesh)

Font* TextMesh::GetFont() const
{
    if (Font* font = static_cast<Font*>(ResolveReferenceOfClass(m_Font, Font::GetClassTypeRecord())))
        return font;
    // The built-in font is looked up until found, and then kept (by ID: it may be unloaded).
    if (Font* builtin = static_cast<Font*>(ResolveReferenceOfClass(s_BuiltinFontID, Font::GetClassTypeRecord())))
        return builtin;
    Font* builtin = static_cast<Font*>(GetBuiltinResourceByPath(Font::GetClassTypeRecord(), core::string("Arial.ttf")));
    s_BuiltinFontID = InstanceIDOrZero(builtin);
    return builtin;
}

Mesh* TextMesh::GetMesh()
{
    // Creation can fail, so the callers must be ready for null.
    if (m_Mesh == nullptr)
    {
        m_Mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        if (m_Mesh != nullptr)
        {
            m_Mesh->Reset();
            m_Mesh->ApplyLoadedState(kGeneratedMeshApplyMode);
            m_Mesh->SetHideFlags(kTextMeshHideFlags);
        }
    }
    return m_Mesh;
}

void TextMesh::ConnectMeshRenderer()
{
    MeshRenderer* renderer = FindMeshRenderer(*this);
    if (renderer == nullptr)
        return;
    Mesh* mesh = GetMesh();
    renderer->SetCachedMeshID(InstanceIDOrZero(mesh));
    if (renderer->GetMaterialCount() < 1)
        return;
    const int32_t material = renderer->GetMaterial(0);
    // Asks for the base Object type, so whatever live object the slot names is kept. An ID of 0,
    // or one whose object is gone, falls through to the font's material.
    if (material != 0 && ResolveReferenceOfClass(material, Object::GetClassTypeRecord()) != nullptr)
        return;
    if (const Font* font = GetFont())
        renderer->SetMaterial(font->GetMaterial(), 0);
}

void TextMesh::ApplyToMesh()
{
    // Counted before the early returns, so a rebuild that ends with an empty mesh counts too.
    ++m_RebuildCount;
    Mesh* mesh = GetMesh();
    if (mesh == nullptr)
        return;
    Font* font = GetFont();
    TextMeshGenerator* generator = nullptr;
    if (font != nullptr)
    {
        const UTF16String text(m_Text.c_str(), kMemUTF16String);
        // Character size and z offset are not part of the request; they come in through the matrix
        // below.
        generator = TextMeshGenerator::Get(text, &font->GetImpl(), m_Anchor, m_Alignment, m_RichText, false, 0.0f, m_TabSize,
            m_LineSpacing, 1.0f, m_Color, m_FontSize, m_FontStyle);
    }
    if (generator == nullptr || generator->GetMesh() == nullptr)
    {
        // Nothing to draw with: the mesh stays empty, and the object says so once.
        mesh->Clear(false);
        if (!m_ReportedNoFont)
        {
            m_ReportedNoFont = true;
            ReportLogEntry("Couldn't load default font!", 0, "", 0, kLogModeError, GetInstanceID());
        }
        return;
    }
    const float W = generator->GetRect().width;
    const Vector2f shift = generator->GetBlockAnchorShift();
    float ox = shift.x;
    const float oy = shift.y;
    // Adds half or all of the block's width for alignments 1 and 2. For "abcd", 40 wide with
    // anchor 4, that is 20 or 40 units, and it keeps the centre at x 0 whichever alignment is set.
    if (m_Alignment == 1)
        ox += W * 0.5f;
    else if (m_Alignment == 2)
        ox += W;
    // The font cannot be null here, since a generator is requested only with one.
    const float s = m_CharacterSize * font->GetImpl().m_PixelScale;
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(ox * s, oy * s, m_OffsetZ));
    // The y scale is negative because the generator's y grows downwards and the mesh's upwards.
    // With s = 1 and anchor 8, "abcd" has the shift (-40, 20), so its corner (40, 20) lands on
    // (-40 + 40, 20 - 20) = (0, 0). The shift is multiplied by s to stay in proportion, the z
    // offset is not.
    matrix.Scale(Vector3f(s, -s, s));
    mesh->CopyTransformed(*generator->GetMesh(), matrix);
    AABB bounds;
    // The copied mesh still has the generator's untransformed bounds, so they go through the same
    // matrix; otherwise they would not enclose the moved and scaled vertices.
    TransformAABB(mesh->GetBounds(), matrix, bounds);
    mesh->SetBounds(bounds);
    if (MeshRenderer* renderer = FindMeshRenderer(*this))
        renderer->SetCachedMeshID(mesh->GetInstanceID());
}

// Equal is an expression over the parameter `value`, so each use below picks its own comparison:
// SameFloat for floats, the packed value for the colour. The field is stored before ApplyToMesh
// runs, because that reads the fields. An inactive GameObject does not stop the rebuild.
#define QUELT_TEXT_MESH_SETTER(Name, Field, Type, Equal) \
    void TextMesh::Set##Name(Type value) \
    { \
        if (Equal) \
            return; \
        Field = value; \
        ApplyToMesh(); \
    }

QUELT_TEXT_MESH_SETTER(Font, m_Font, int32_t, m_Font == value)
QUELT_TEXT_MESH_SETTER(FontSize, m_FontSize, int32_t, m_FontSize == value)
QUELT_TEXT_MESH_SETTER(FontStyle, m_FontStyle, int32_t, m_FontStyle == value)
QUELT_TEXT_MESH_SETTER(OffsetZ, m_OffsetZ, float, SameFloat(m_OffsetZ, value))
QUELT_TEXT_MESH_SETTER(Alignment, m_Alignment, int16_t, m_Alignment == value)
QUELT_TEXT_MESH_SETTER(Anchor, m_Anchor, int16_t, m_Anchor == value)
QUELT_TEXT_MESH_SETTER(CharacterSize, m_CharacterSize, float, SameFloat(m_CharacterSize, value))
QUELT_TEXT_MESH_SETTER(LineSpacing, m_LineSpacing, float, SameFloat(m_LineSpacing, value))
QUELT_TEXT_MESH_SETTER(TabSize, m_TabSize, float, SameFloat(m_TabSize, value))
QUELT_TEXT_MESH_SETTER(RichText, m_RichText, bool, m_RichText == value)
QUELT_TEXT_MESH_SETTER(Color, m_Color, ColorRGBA32, m_Color.ToPacked() == value.ToPacked())

#undef QUELT_TEXT_MESH_SETTER

void TextMesh::SetText(const core::string& text)
{
    if (m_Text == text)
        return;
    m_Text = text;
    ApplyToMesh();
}
