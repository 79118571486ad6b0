/*
 * Places a texture on the screen and draws it as a nine-cell grid through the GUI texture shader.
 * Loading or SetTexture leads to RefreshPropertySheet, which builds the sheet that binds the
 * texture; Render rebuilds it when the texture's size or mip skip has changed. Render then takes
 * the rectangle from GetScreenRect, snaps its edges, lets BuildGrid fill the vertices and indices,
 * and draws them once per shader pass. The texture is held as an instance ID and resolved at each
 * use, so each step copes with a texture that is gone.
 */
#include "Runtime/Rendering/GUI/GUITexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Core/DeviceMatrices.h"
#include "Runtime/Rendering/Core/DrawTexture.h"
#include "Runtime/Rendering/Core/ScreenTextureMesh.h"
#include "Runtime/Rendering/Core/StaticDrawLayouts.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderState.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Textures/Texture.h"
#include "Runtime/Serialization/MathTypes/ColorTransfer.h"
#include "Runtime/Serialization/MathTypes/RectTransfer.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(GUITexture, 131)

namespace
{
struct GUITextureTextureReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Texture>";
};

// Four rows of four vertices make nine cells; at two triangles a cell that is 18 triangles and 54
// indices. BuildGrid writes exactly these counts, so the arrays passed to it must hold them.
constexpr int32_t kGUITextureGridVertices = 16;
constexpr int32_t kGUITextureGridIndices = 54;
constexpr int32_t kGUITextureGridTriangles = 18;

uint32_t GUITextureColorByte(float value)
{
    // NaN clamps to 0 as well: the comparisons below are false for it.
    const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
    // Adding a half before the cut rounds to nearest: 0.5 gives 128, and 1 gives 255.5, cut to
    // 255.
    return uint32_t(clamped * 255.0f + 0.5f);
}

/// The borders of one axis within `size`: each at least 0, together at most `size`.
void ClampGUITextureBorders(float size, float& first, float& second)
{
    // A negative or NaN size becomes 0 first, because std::clamp needs its upper bound not below
    // its lower one. The first border has priority: size 10 with borders 8 and 6 leaves 8 and 2.
    size = size > 0.0f ? size : 0.0f;
    first = std::clamp(first, 0.0f, size);
    second = std::clamp(second, 0.0f, size - first);
}
} // namespace

uint32_t GUITexture::PackColor(const ColorRGBAf& color, bool swapRedBlue)
{
    const uint32_t r = GUITextureColorByte(color.r);
    const uint32_t g = GUITextureColorByte(color.g);
    const uint32_t b = GUITextureColorByte(color.b);
    const uint32_t a = GUITextureColorByte(color.a);
    // Opaque red packs to 0xFF0000FF, or to 0xFFFF0000 with red and blue exchanged; green and
    // alpha keep their places.
    return swapRedBlue ? (b | g << 8 | r << 16 | a << 24) : (r | g << 8 | b << 16 | a << 24);
}

float GUITexture::SnapEdge(float value)
{
    // A whole-number edge half a pixel below a pixel centre stays where it is: floor, not a
    // truncation after subtracting almost one, which moved -2.5 to -3.
    return std::floor(value + 0.5f);
}

void GUITexture::BuildGrid(float x0, float y0, float x1, float y1, int32_t left, int32_t right, int32_t top,
    int32_t bottom, int32_t textureWidth, int32_t textureHeight, uint32_t color, GUITextureVertex* vertices,
    uint16_t* indices)
{
    // A size of 0, as recorded when there is no texture, counts as 1 so that the divisions below
    // stay defined.
    const float w = float(std::max(textureWidth, 1));
    const float h = float(std::max(textureHeight, 1));
    // The texture's share of each border, and the border's place on the screen, each inside its
    // own extent: a border past the texture or the rectangle would fold the grid over itself.
    float uLeft = float(left), uRight = float(right), vBottom = float(bottom), vTop = float(top);
    // Left and bottom are passed first, so when the borders do not fit, right and top give way.
    ClampGUITextureBorders(w, uLeft, uRight);
    ClampGUITextureBorders(h, vBottom, vTop);
    float xLeft = float(left), xRight = float(right), yBottom = float(bottom), yTop = float(top);
    ClampGUITextureBorders(x1 - x0, xLeft, xRight);
    ClampGUITextureBorders(y1 - y0, yBottom, yTop);
    // For x from 100 to 200, borders 10 and 20 and a texture 64 wide, the columns are 100, 110,
    // 180, 200 and their u values 0, 0.15625, 0.6875, 1. The middle cell stretches; the outer ones
    // do not.
    const float xs[4] = {x0, x0 + xLeft, x1 - xRight, x1};
    const float us[4] = {0.0f, uLeft / w, 1.0f - uRight / w, 1.0f};
    const float ys[4] = {y0, std::trunc(y0 + yBottom), std::trunc(y1 - yTop), y1};
    const float vs[4] = {0.0f, vBottom / h, 1.0f - vTop / h, 1.0f};
    const ColorRGBA32 packed = ColorRGBA32::FromPacked(color);
    for (int32_t row = 0; row < 4; ++row)
        for (int32_t column = 0; column < 4; ++column)
            vertices[row * 4 + column] = GUITextureVertex {xs[column], ys[row], 0.0f, packed, us[column], vs[row]};
    int32_t n = 0;
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t column = 0; column < 3; ++column)
        {
            const uint16_t a = uint16_t(row * 4 + column);
            // Cell 0 becomes triangles 0, 4, 1 and 1, 4, 5: they share the diagonal and wind the
            // same way. The last cell starts at vertex 10 and ends at 15.
            for (const uint16_t index : {a, uint16_t(a + 4), uint16_t(a + 1), uint16_t(a + 1), uint16_t(a + 4), uint16_t(a + 5)})
                indices[n++] = index;
        }
}

Rectf GUITexture::GetScreenRect(const Rectf& cameraRect)
{
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // Without a Transform the element is as large as the view and centred on its bottom left
    // corner.
    const Vector3f p = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f scale = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    const float width = cameraRect.width, height = cameraRect.height;
    const Rectf& inset = m_PixelInset;
    // With position 0.5, scale 0.1, a view 800 wide and an inset of x -10 and width 20, the left
    // edge is 360 - 10 = 350 and the right edge 440 + 10 = 450, so the width is 100. At scale 0
    // the inset alone sets the size.
    const float x = (p.x - 0.5f * scale.x) * width + inset.x;
    const float y = (p.y - 0.5f * scale.y) * height + inset.y;
    return Rectf(x, y, (p.x + 0.5f * scale.x) * width + (inset.x + inset.width) - x,
        (p.y + 0.5f * scale.y) * height + (inset.y + inset.height) - y);
}

void GUITexture::Render(const Rectf& cameraRect, GlobalShaderState& context)
{
    Texture* texture = GetTexture();
    GfxDevice* device = GetGfxDevice();
    if (texture == nullptr || device == nullptr)
        return;
    const int32_t mipSkip = texture->HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
    // The sheet was built for a certain size and mip skip; a texture resized since then, or a
    // changed master limit, makes it stale.
    if (texture->GetWidth() != m_TextureWidth || texture->GetHeight() != m_TextureHeight || mipSkip != m_TextureMipSkip)
        RefreshPropertySheet();
    const Material* material = GetGUITextureMaterial();
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    const ParsedShader* form = shader != nullptr ? shader->GetParsedForm() : nullptr;
    TransientGeometryBuffer* buffer = GetDeviceTransientGeometryBuffer(*device);
    // The sheet is tested after the refresh, which may have left it null when the shader or its
    // defaults were not available.
    if (form == nullptr || m_PropertySheet == nullptr || buffer == nullptr)
        return;
    const int32_t active = shader->GetActiveSubShaderIndex();
    if (active < 0 || active >= form->GetSubShaderCount())
        return;

    // Saved only after the last early return, so every path from here on reaches the restore at
    // the end.
    SavedDeviceMatrices saved;
    SaveDeviceMatrices(saved, *device);
    // The projection starts at 0, 0 with the camera's size, matching GetScreenRect, which ignores
    // the camera rectangle's own x and y.
    LoadOrthoForRect(0.0f, 0.0f, cameraRect.width, cameraRect.height, *device, true);
    const Rectf rect = GetScreenRect(cameraRect);
    // Each edge is snapped by itself, not the size: 10.4 and 20.6 become 10 and 21. Two elements
    // that share an edge value therefore still meet after snapping.
    const float x0 = SnapEdge(rect.x), x1 = SnapEdge(rect.x + rect.width);
    const float y0 = SnapEdge(rect.y), y1 = SnapEdge(rect.y + rect.height);
    const uint32_t color = PackColor(m_Color, GetGpuCapabilities().swapRedBlueInColors);

    TransientGeometryChunk chunk;
    // If no chunk is available the drawing is skipped, but the matrices are still restored.
    if (buffer->GetChunk(sizeof(GUITextureVertex), kGUITextureGridVertices, kGUITextureGridIndices,
            kTransientTopologyTriangles, chunk))
    {
        GUITextureVertex vertices[kGUITextureGridVertices];
        uint16_t indices[kGUITextureGridIndices];
        BuildGrid(x0, y0, x1, y1, m_LeftBorder, m_RightBorder, m_TopBorder, m_BottomBorder, m_TextureWidth,
            m_TextureHeight, color, vertices, indices);
        std::memcpy(chunk.m_Vertices, vertices, sizeof(vertices));
        std::memcpy(chunk.m_Indices, indices, sizeof(indices));
        // Hands back the filled chunk with the counts in use; this has to precede the draws, which
        // all reuse the same geometry.
        buffer->ReleaseChunk(chunk, kGUITextureGridVertices, kGUITextureGridIndices);
        static_assert(kGUITextureGridIndices == kGUITextureGridTriangles * 3);
        const StaticVertexLayout& layout = GetLineGeometryLayout(false);
        const SubShader& passes = form->GetSubShader(active);
        for (int32_t i = 0; i < passes.GetPassCount(); ++i)
        {
            const uint32_t channels = passes.GetPass(i)->ApplyPass(0, m_PropertySheet, context, shader, nullptr, nullptr, nullptr);
            // A pass that reports no program has nothing to draw with; the passes after it still
            // get their turn.
            if (channels == kShaderStateNoProgramMask)
                continue;
            buffer->DrawChunk(chunk, channels, kLineGeometryChannels, GetStaticLayoutDeclaration(*device, layout, channels),
                nullptr, 0);
        }
    }
    RestoreDeviceMatrices(saved);
}

GUITexture::GUITexture(MemLabelIdentifier label, ObjectCreationMode mode)
    : GUIElement(label, mode)
    , m_TextureMipSkip(Texture::GetMasterTextureLimit())
{
}

GUITexture::~GUITexture()
{
    ReleaseSharedParameterSheet(m_PropertySheet);
    m_PropertySheet = nullptr;
}

void GUITexture::Reset()
{
    Super::Reset();
    m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    m_PixelInset = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    m_LeftBorder = m_RightBorder = m_TopBorder = m_BottomBorder = 0;
}

void GUITexture::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    // Stored data may name an object that is no texture: it is never drawn as one, and the
    // reference is kept as stored so that nothing is lost when the object is written again.
    if (m_Texture != 0 && GetTexture() == nullptr)
    {
        // The second lookup accepts an object of any class. It separates a reference of the wrong
        // kind, which is reported, from one that resolves to nothing, which stays silent.
        if (const Object* other = ResolveReferenceOfClass(m_Texture, Object::GetClassTypeRecord()))
        {
            ReportLogEntry(FormatString("GUITexture: the texture reference names a %s, not a texture; nothing is drawn.",
                               other->GetTypeRecord()->className).c_str(),
                0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
        }
    }
    // Only the ID and the plain settings are stored, so the sheet and the recorded size have to be
    // rebuilt from them here.
    RefreshPropertySheet();
}

Texture* GUITexture::GetTexture() const
{
    return static_cast<Texture*>(ResolveReferenceOfClass(m_Texture, Texture::GetClassTypeRecord()));
}

void GUITexture::SetTexture(Texture* texture)
{
    m_Texture = texture != nullptr ? texture->GetInstanceID() : 0;
    // Recorded here as well as in the refresh, because the refresh returns early without a texture
    // or shader and would leave the previous texture's size in place.
    m_TextureWidth = texture != nullptr ? texture->GetWidth() : 0;
    m_TextureHeight = texture != nullptr ? texture->GetHeight() : 0;
    m_TextureMipSkip = texture != nullptr && !texture->HasMipMap() ? 0 : Texture::GetMasterTextureLimit();
    RefreshPropertySheet();
}

void GUITexture::SetBorders(int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    m_LeftBorder = left;
    m_RightBorder = right;
    m_TopBorder = top;
    m_BottomBorder = bottom;
}

void GUITexture::RefreshPropertySheet()
{
    Texture* texture = GetTexture();
    if (texture == nullptr)
        return;
    const Material* material = GetGUITextureMaterial();
    const Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    if (shader == nullptr)
        return;
    // The new sheet is made before the old one is released, so a failed clone leaves the element
    // with the sheet it had.
    ShaderParameterSheet* sheet = shader->CloneDefaultProperties(GetMemoryLabel());
    if (sheet == nullptr)
        return;
    ReleaseSharedParameterSheet(m_PropertySheet);
    m_PropertySheet = sheet;

    // Render compares these three with the texture's current values; recording them here keeps it
    // from rebuilding at each draw.
    m_TextureWidth = texture->GetWidth();
    m_TextureHeight = texture->GetHeight();
    m_TextureMipSkip = texture->HasMipMap() ? Texture::GetMasterTextureLimit() : 0;

    SetGUITextureProperty(*sheet, *texture);
}

template<class TransferFunction>
void GUITexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    StoredReference<GUITextureTextureReferenceNames> texture;
    // The ID goes in before the transfer and comes out after it, so one function serves both
    // directions: writing sends the current ID and reading replaces it.
    texture.m_InstanceID = m_Texture;
    transfer.Transfer(texture, "m_Texture");
    m_Texture = texture.m_InstanceID;
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_PixelInset, "m_PixelInset");
    transfer.Transfer(m_LeftBorder, "m_LeftBorder");
    transfer.Transfer(m_RightBorder, "m_RightBorder");
    transfer.Transfer(m_TopBorder, "m_TopBorder");
    transfer.Transfer(m_BottomBorder, "m_BottomBorder");
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(GUITexture)
