// The internal calls of Sprite, SpriteRenderer and the sprite data functions. Sprites and sprite
// renderers reach the bindings through the operations their subsystem installs; without them no
// object is either, every instance call raises the table style's NullReferenceException and
// Sprite.Create makes nothing. Creation's checks of the script's rectangle and pixels per unit are
// the bindings' own and come before anything is made; the geometry getters copy the sprite's
// shared mesh into new arrays while holding a reference on it, so a rebuild of the sprite during
// the copy cannot free what is being read.
#include <cstdint>
#include <cstring>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexData.h"
#include "Runtime/Rendering/Meshes/VertexFormat.h"
#include "Runtime/Rendering/Sprites/SpriteScriptOperations.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
/// The mode a sprite made from a script is applied with.
constexpr int32_t kSpriteCreatedFromScript = 4;
/// Creation passes no outline detail of its own.
constexpr int32_t kSpriteDefaultOutlineDetail = -1;

/// The sprite behind the wrapper with the operations that reach it; NullReferenceException when
/// there is no engine object, no operations or the object is no sprite.
struct SpriteBindingTarget
{
    Object& sprite;
    SpriteScriptOperations& operations;
    // A snapshot taken when the object is looked up. The plain getters answer from it without a
    // further call, and it does not follow changes made to the sprite afterwards.
    SpriteScriptValues values;
};

// One lookup serves as type check and as field read: GetSpriteValues answers false for an object
// that is no sprite and otherwise fills the snapshot. The result holds references, so it is meant
// to live no longer than the internal call that asked for it.
SpriteBindingTarget SpriteOrRaise(ScriptingObjectPtr self)
{
    Object* sprite = NativeOrNull<Object>(self);
    SpriteScriptOperations* operations = GetSpriteScriptOperations();
    SpriteScriptValues values;
    // The order of the tests matters: both pointers are known to be non-null before the last test
    // uses them, and the dereferences in the return rely on the raise not coming back.
    if (sprite == nullptr || operations == nullptr || !operations->GetSpriteValues(*sprite, values))
        RaiseNullReferenceException();
    return {*sprite, *operations, values};
}

// The counterpart of SpriteBindingTarget for sprite renderers. It carries no snapshot, so each
// getter reads the current state through the operations.
struct SpriteRendererBindingTarget
{
    Object& renderer;
    SpriteScriptOperations& operations;
};

// Works as SpriteOrRaise does, but with a pure type test, since there are no values to collect
// here.
SpriteRendererBindingTarget SpriteRendererOrRaise(ScriptingObjectPtr self)
{
    Object* renderer = NativeOrNull<Object>(self);
    SpriteScriptOperations* operations = GetSpriteScriptOperations();
    if (renderer == nullptr || operations == nullptr || !operations->IsSpriteRenderer(*renderer))
        RaiseNullReferenceException();
    return {*renderer, *operations};
}

/// A stored reference as its wrapper: 0 gives null, else the live object or the loaded one.
ScriptingObjectPtr SpriteReferenceWrapper(int32_t instanceID)
{
    return instanceID != 0 ? GetManagedWrapperForInstanceID(instanceID) : nullptr;
}

// Tightly packed means packed without the rectangle flag. A sprite that is not packed at all gives
// false whatever its other bits are, so the texture rectangle getters still answer for it.
bool SpriteIsTightlyPacked(uint8_t settings)
{
    return (settings & kSpriteSettingsPacked) != 0 && (settings & kSpriteSettingsRectanglePacking) == 0;
}

// Makes a sprite in three stages: check the arguments, create and initialize the native object,
// then wrap it. A missing texture, missing operations or a failed creation give null, while bad
// arguments raise.
ScriptingObjectPtr Sprite_INTERNAL_CALL_Create(ScriptingObjectPtr texture, const Rectf* rect, const Vector2f* pivot,
    float pixelsPerUnit, uint32_t extrude, int32_t meshType, const Vector4f* border)
{
    // The texture comes first: without a Texture2D behind the wrapper the result is null, even
    // when the other arguments would have raised.
    Texture2D* source = NativeOrNull<Texture2D>(texture);
    if (source == nullptr)
        return nullptr;
    // These must precede the rectangle test and Initialize, which dereference the three pointers.
    RaiseArgumentNullIfNull(rect, "rect");
    RaiseArgumentNullIfNull(pivot, "pivot");
    RaiseArgumentNullIfNull(border, "border");
    const int32_t width = source->GetWidth();
    const int32_t height = source->GetHeight();
    // A rectangle starting left of or below the texture, or of no area, is refused as one that
    // reaches past it: the sprite's mesh would read pixels outside the texture either way. Written
    // as what a fitting rectangle is, so that a NaN anywhere in it is refused too.
    const bool fits = rect->x >= 0.0f && rect->y >= 0.0f && rect->width > 0.0f && rect->height > 0.0f
        && rect->x + rect->width <= float(width) && rect->y + rect->height <= float(height);
    // The far edges may touch the texture's border. On a 64x64 texture the rectangle (32, 0, 32,
    // 64) fits because 32 + 32 is 64, while (33, 0, 32, 64) reaches 65 and is refused.
    if (!fits)
        RaiseArgumentException("Could not create sprite (%f, %f, %f, %f) from a %dx%d texture.", double(rect->x),
            double(rect->y), double(rect->width), double(rect->height), width, height);
    if (pixelsPerUnit <= 0.0f)
        RaiseArgumentException("PixelToUnits must be set to a positive non-zero value.");
    SpriteScriptOperations* operations = GetSpriteScriptOperations();
    // Missing operations and a failed NewSprite both end as a null sprite, so the one test below
    // covers the two cases.
    Object* sprite = operations != nullptr ? operations->NewSprite() : nullptr;
    if (sprite == nullptr)
        return nullptr;
    // A new object is reset and has its state applied before Initialize works on it, so that
    // Initialize starts from default fields and not from unset ones.
    sprite->Reset();
    sprite->ApplyLoadedState(kSpriteCreatedFromScript);
    operations->Initialize(*sprite, *source, *rect, *pivot, extrude, meshType, pixelsPerUnit, kSpriteDefaultOutlineDetail,
        *border, false);
    // Applied a second time because the first application ran before Initialize had received the
    // texture, rectangle, pivot and border.
    sprite->ApplyLoadedState(kSpriteCreatedFromScript);
    // The wrapper is made last, so the script gets the sprite only once it is fully set up.
    return GetOrCreateManagedWrapper(sprite);
}

void Sprite_INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* value)
{
    // The output pointer is checked before the sprite, here and in the other getters that write
    // through a pointer: when both are missing, the script sees the argument exception and not the
    // null reference one.
    RaiseArgumentNullIfNull(value, "value");
    SpriteBindingTarget target = SpriteOrRaise(self);
    *value = target.operations.GetBounds(target.sprite);
}

void Sprite_INTERNAL_get_rect(ScriptingObjectPtr self, Rectf* value)
{
    RaiseArgumentNullIfNull(value, "value");
    *value = SpriteOrRaise(self).values.rect;
}

float Sprite_get_pixelsPerUnit(ScriptingObjectPtr self) { return SpriteOrRaise(self).values.pixelsPerUnit; }

// The snapshot holds the texture as an instance ID, which is turned into a wrapper only on
// request. A sprite without a texture has ID 0 and gives null.
ScriptingObjectPtr Sprite_get_texture(ScriptingObjectPtr self) { return SpriteReferenceWrapper(SpriteOrRaise(self).values.textureID); }

ScriptingObjectPtr Sprite_get_associatedAlphaSplitTexture(ScriptingObjectPtr self)
{
    return SpriteReferenceWrapper(SpriteOrRaise(self).values.alphaTextureID);
}

// The rectangle has a meaning only when the sprite occupies a rectangle of its texture, so a
// tightly packed sprite raises and the output stays unwritten.
void Sprite_INTERNAL_get_textureRect(ScriptingObjectPtr self, Rectf* value)
{
    RaiseArgumentNullIfNull(value, "value");
    // The values are copied out because the target returned by SpriteOrRaise is a temporary that
    // ends with this statement.
    const SpriteScriptValues values = SpriteOrRaise(self).values;
    if (SpriteIsTightlyPacked(values.settings))
        RaiseQueltException("Sprite is not rectangle-packed. TextureRect is invalid.");
    *value = values.textureRect;
}

bool Sprite_get_packed(ScriptingObjectPtr self) { return (SpriteOrRaise(self).values.settings & kSpriteSettingsPacked) != 0; }

// Answers 1 for rectangle packing and 0 for tight packing. An unpacked sprite has neither mode and
// raises, so that 0 cannot be mistaken for it.
int32_t Sprite_get_packingMode(ScriptingObjectPtr self)
{
    const uint8_t settings = SpriteOrRaise(self).values.settings;
    if ((settings & kSpriteSettingsPacked) == 0)
        RaiseQueltException("Sprite is not packed.");
    return (settings & kSpriteSettingsRectanglePacking) != 0 ? 1 : 0;
}

int32_t Sprite_get_packingRotation(ScriptingObjectPtr self)
{
    const uint8_t settings = SpriteOrRaise(self).values.settings;
    if ((settings & kSpriteSettingsPacked) == 0)
        RaiseQueltException("Sprite is not packed.");
    // The mask comes before the shift: it drops the packing and mesh flags that share the byte,
    // and the shift then brings the rotation down to start at bit 0.
    return (settings & kSpriteSettingsRotationMask) >> kSpriteSettingsRotationShift;
}

// Follows the same rule as the texture rectangle: tightly packed sprites raise, unpacked ones are
// answered.
void Sprite_Internal_GetTextureRectOffset(ScriptingObjectPtr self, Vector2f* output)
{
    RaiseArgumentNullIfNull(output, "output");
    const SpriteScriptValues values = SpriteOrRaise(self).values;
    if (SpriteIsTightlyPacked(values.settings))
        RaiseQueltException("Sprite is not rectangle-packed. TextureRectOffset is invalid.");
    *output = values.textureRectOffset;
}

// The stored pivot is a fraction of the rectangle, and the script gets it scaled by the
// rectangle's size. For a 100x50 rectangle, a pivot of (0.5, 0) becomes (50, 0). The rectangle's
// own x and y are not added, so the result is relative to its corner.
void Sprite_Internal_GetPivot(ScriptingObjectPtr self, Vector2f* output)
{
    RaiseArgumentNullIfNull(output, "output");
    const SpriteScriptValues values = SpriteOrRaise(self).values;
    *output = Vector2f(values.rect.width * values.pivot.x, values.rect.height * values.pivot.y);
}

void Sprite_INTERNAL_get_border(ScriptingObjectPtr self, Vector4f* value)
{
    RaiseArgumentNullIfNull(value, "value");
    *value = SpriteOrRaise(self).values.border;
}

/// Holds one reference on a sprite's shared geometry while a getter copies it.
class SpriteGeometryReference
{
public:
    // Takes over a reference the caller has already acquired and adds none of its own. Null is
    // accepted for a sprite without geometry.
    explicit SpriteGeometryReference(SharedMeshGeometry* geometry) : m_Geometry(geometry) {}
    ~SpriteGeometryReference()
    {
        if (m_Geometry != nullptr)
            m_Geometry->Release();
    }
    // A copy would release the same reference a second time, so copying and assignment are ruled
    // out.
    SpriteGeometryReference(const SpriteGeometryReference&) = delete;
    SpriteGeometryReference& operator=(const SpriteGeometryReference&) = delete;
    // The pointer is borrowed: it may be used only while this holder is in scope.
    SharedMeshGeometry* Get() const { return m_Geometry; }

private:
    SharedMeshGeometry* m_Geometry;
};

/// The (x, y) of every vertex of one channel, read with the channel's stream stride. A geometry
/// without the channel, without vertex bytes, or whose channel is not at least two 32-bit floats
/// gives an empty array: there is nothing of that meaning to read.
void SpriteCopyChannel(SharedMeshGeometry* geometry, int channel, dynamic_array<Vector2f>& out)
{
    if (geometry == nullptr)
        return;
    VertexData& data = geometry->m_VertexData;
    const ChannelInfo& info = data.GetChannel(channel);
    const uint8_t* first = data.GetChannelDataPtr(channel);
    // All three tests guard the raw copy below, which reads two floats from each vertex. A channel
    // of three floats passes, and its third component is left out.
    if (first == nullptr || info.format != kVertexFormatFloat || info.dimension < 2)
        return;
    const uint32_t count = data.GetVertexCount();
    const uint32_t stride = data.GetChannelStride(channel);
    // The elements can stay uninitialized because the loop writes every one of them.
    out.resize_uninitialized(count);
    // The stride is the distance between two vertices in the stream, not the size of the value:
    // with a stride of 20, vertex 3 is read at byte 60. The offset is widened to size_t before
    // multiplying so that a large mesh does not wrap at 32 bits, and memcpy needs no alignment of
    // the source.
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(&out[i], first + size_t(i) * stride, sizeof(Vector2f));
}

// Shared by the vertex and UV getters: it optionally refreshes the UVs, copies the channel into a
// native temporary, then builds the script's array from that.
ScriptingArrayPtr SpriteChannelArray(ScriptingObjectPtr self, int channel, bool updateUV)
{
    if (updateUV)
    {
        // The refresh has to come before the geometry is acquired, or the copy could be of the UVs
        // as they were. The inner scope keeps this first target from being used afterwards.
        SpriteBindingTarget first = SpriteOrRaise(self);
        first.operations.UpdateRenderDataUV(first.sprite);
    }
    // Looked up anew, so that what follows does not rely on a target taken before the refresh.
    SpriteBindingTarget target = SpriteOrRaise(self);
    dynamic_array<Vector2f> values(kMemTempAlloc);
    {
        // The inner scope gives the reference back before the managed array is allocated; from
        // then on only the temporary is needed.
        SpriteGeometryReference geometry(target.operations.AcquireSharedGeometry(target.sprite));
        SpriteCopyChannel(geometry.Get(), channel, values);
    }
    return NewScriptingArrayFrom(GetCoreScriptingClasses().Class(kCoreRowVector2), values.data(), int32_t(values.size()));
}

// Positions need no UV refresh, hence false. Only x and y reach the script.
ScriptingArrayPtr Sprite_get_vertices(ScriptingObjectPtr self) { return SpriteChannelArray(self, kVertexChannelVertex, false); }

ScriptingArrayPtr Sprite_get_triangles(ScriptingObjectPtr self)
{
    SpriteBindingTarget target = SpriteOrRaise(self);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    {
        SpriteGeometryReference geometry(target.operations.AcquireSharedGeometry(target.sprite));
        if (geometry.Get() != nullptr)
        {
            // The index buffer is stored as bytes and read as 16-bit indices: 12 bytes give 6
            // indices, or two triangles. The division rounds down, so an odd last byte would be
            // ignored.
            const dynamic_array<uint8_t>& bytes = geometry.Get()->m_IndexBuffer;
            indices.resize_uninitialized(bytes.size() / sizeof(uint16_t));
            // An empty buffer may have no data pointer, and memcpy must not be given a null one
            // even for zero bytes.
            if (!indices.empty())
                std::memcpy(indices.data(), bytes.data(), indices.size() * sizeof(uint16_t));
        }
    }
    // Without geometry the temporary is still empty, so the array is made with a length of 0.
    return NewScriptingArrayFrom(GetCommonScriptingClasses().uInt16, indices.data(), int32_t(indices.size()));
}

ScriptingArrayPtr Sprite_get_uv(ScriptingObjectPtr self) { return SpriteChannelArray(self, kVertexChannelTexCoord0, true); }

void Sprite_OverrideGeometry(ScriptingObjectPtr self, ScriptingArrayPtr vertices, ScriptingArrayPtr triangles)
{
    SpriteBindingTarget target = SpriteOrRaise(self);
    // Only sprites with the tight mesh flag accept other geometry. For the rest the call logs an
    // error and leaves the sprite unchanged, with no exception for the script to catch.
    if ((target.values.settings & kSpriteSettingsTightMesh) == 0)
    {
        const core::string message = FormatString("Not allowed to override geometry on sprite '%s'", target.sprite.GetName());
        // The instance ID ties the log entry to the sprite concerned.
        ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, target.sprite.GetInstanceID());
        return;
    }
    // The two calls below fill in these counts, so each pointer is passed on together with the
    // length of its own array.
    int32_t vertexCount = 0;
    int32_t indexCount = 0;
    const Vector2f* vertexData = ScriptingArrayElements<Vector2f>(vertices, vertexCount);
    const uint16_t* indexData = ScriptingArrayElements<uint16_t>(triangles, indexCount);
    target.operations.OverrideGeometry(target.sprite, vertexData, vertexCount, indexData, indexCount);
}

int32_t SpriteRenderer_get_drawMode(ScriptingObjectPtr self)
{
    SpriteRendererBindingTarget target = SpriteRendererOrRaise(self);
    return target.operations.GetDrawMode(target.renderer);
}

void SpriteRenderer_set_drawMode(ScriptingObjectPtr self, int32_t mode)
{
    SpriteRendererBindingTarget target = SpriteRendererOrRaise(self);
    target.operations.SetDrawMode(target.renderer, mode);
}

bool SpriteRenderer_get_shouldSupportTiling(ScriptingObjectPtr self)
{
    SpriteRendererBindingTarget target = SpriteRendererOrRaise(self);
    return target.operations.ShouldSupportTiling(target.renderer);
}

void SpriteRenderer_INTERNAL_get_size(ScriptingObjectPtr self, Vector2f* value)
{
    RaiseArgumentNullIfNull(value, "value");
    SpriteRendererBindingTarget target = SpriteRendererOrRaise(self);
    *value = target.operations.GetSize(target.renderer);
}

void SpriteRenderer_INTERNAL_set_size(ScriptingObjectPtr self, const Vector2f* value)
{
    RaiseArgumentNullIfNull(value, "value");
    SpriteRendererBindingTarget target = SpriteRendererOrRaise(self);
    target.operations.SetSize(target.renderer, *value);
}

float SpriteRenderer_get_adaptiveModeThreshold(ScriptingObjectPtr self)
{
    SpriteRendererBindingTarget target = SpriteRendererOrRaise(self);
    return target.operations.GetAdaptiveModeThreshold(target.renderer);
}

void SpriteRenderer_set_adaptiveModeThreshold(ScriptingObjectPtr self, float threshold)
{
    SpriteRendererBindingTarget target = SpriteRendererOrRaise(self);
    target.operations.SetAdaptiveModeThreshold(target.renderer, threshold);
}

int32_t SpriteRenderer_get_tileMode(ScriptingObjectPtr self)
{
    SpriteRendererBindingTarget target = SpriteRendererOrRaise(self);
    return target.operations.GetTileMode(target.renderer);
}

void SpriteRenderer_set_tileMode(ScriptingObjectPtr self, int32_t mode)
{
    SpriteRendererBindingTarget target = SpriteRendererOrRaise(self);
    target.operations.SetTileMode(target.renderer, mode);
}

ScriptingObjectPtr SpriteRenderer_GetSprite_INTERNAL(ScriptingObjectPtr self)
{
    SpriteRendererBindingTarget target = SpriteRendererOrRaise(self);
    // A renderer showing no sprite has ID 0 and gives null.
    return SpriteReferenceWrapper(target.operations.GetSpriteID(target.renderer));
}

void SpriteRenderer_SetSprite_INTERNAL(ScriptingObjectPtr self, ScriptingObjectPtr sprite)
{
    SpriteRendererBindingTarget target = SpriteRendererOrRaise(self);
    // The sprite is handed over as its instance ID, the same form in which the getter receives it
    // back.
    target.operations.SetSprite(target.renderer, GetInstanceIDOfWrapper(sprite));
}

void SpriteRenderer_INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* value)
{
    RaiseArgumentNullIfNull(value, "value");
    SpriteRendererBindingTarget target = SpriteRendererOrRaise(self);
    *value = target.operations.GetRendererFields(target.renderer).color;
}

void SpriteRenderer_INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    RaiseArgumentNullIfNull(value, "value");
    SpriteRendererBindingTarget target = SpriteRendererOrRaise(self);
    // GetRendererFields gives access to the component's own fields and not to a copy, so this
    // assignment changes the renderer itself.
    target.operations.GetRendererFields(target.renderer).color = *value;
}

bool SpriteRenderer_get_flipX(ScriptingObjectPtr self)
{
    SpriteRendererBindingTarget target = SpriteRendererOrRaise(self);
    return target.operations.GetFlipX(target.renderer);
}

void SpriteRenderer_set_flipX(ScriptingObjectPtr self, uint8_t flip)
{
    SpriteRendererBindingTarget target = SpriteRendererOrRaise(self);
    // The script's bool arrives as a byte, and any value other than 0 counts as true.
    target.operations.SetFlipX(target.renderer, flip != 0);
}

bool SpriteRenderer_get_flipY(ScriptingObjectPtr self)
{
    SpriteRendererBindingTarget target = SpriteRendererOrRaise(self);
    return target.operations.GetFlipY(target.renderer);
}

void SpriteRenderer_set_flipY(ScriptingObjectPtr self, uint8_t flip)
{
    SpriteRendererBindingTarget target = SpriteRendererOrRaise(self);
    target.operations.SetFlipY(target.renderer, flip != 0);
}

int32_t SpriteRenderer_get_maskInteraction(ScriptingObjectPtr self)
{
    SpriteRendererBindingTarget target = SpriteRendererOrRaise(self);
    return target.operations.GetRendererFields(target.renderer).maskInteraction;
}

void SpriteRenderer_set_maskInteraction(ScriptingObjectPtr self, int32_t interaction)
{
    SpriteRendererBindingTarget target = SpriteRendererOrRaise(self);
    target.operations.GetRendererFields(target.renderer).maskInteraction = interaction;
    // The refresh must follow the assignment; run earlier, it would work from the previous
    // interaction.
    target.operations.RefreshPropertyBlock(target.renderer);
}

void SpriteRenderer_INTERNAL_CALL_GetSpriteBounds(ScriptingObjectPtr self, AABB* value)
{
    RaiseArgumentNullIfNull(value, "value");
    SpriteRendererBindingTarget target = SpriteRendererOrRaise(self);
    *value = target.operations.GetSpriteBounds(target.renderer);
}

// The sprite is an ordinary argument in these data functions, but it goes through the same lookup,
// so a null or destroyed one raises a NullReferenceException and not an argument exception.
void DataUtility_INTERNAL_CALL_GetInnerUV(ScriptingObjectPtr sprite, Vector4f* value)
{
    RaiseArgumentNullIfNull(value, "value");
    SpriteBindingTarget target = SpriteOrRaise(sprite);
    *value = target.operations.GetInnerUV(target.sprite);
}

void DataUtility_INTERNAL_CALL_GetOuterUV(ScriptingObjectPtr sprite, Vector4f* value)
{
    RaiseArgumentNullIfNull(value, "value");
    SpriteBindingTarget target = SpriteOrRaise(sprite);
    *value = target.operations.GetOuterUV(target.sprite);
}

void DataUtility_INTERNAL_CALL_GetPadding(ScriptingObjectPtr sprite, Vector4f* value)
{
    RaiseArgumentNullIfNull(value, "value");
    SpriteBindingTarget target = SpriteOrRaise(sprite);
    *value = target.operations.GetPadding(target.sprite);
}

// The smallest size is what the borders alone take up: x and z add up to the width, y and w to the
// height. A border of (4, 2, 6, 3) gives (10, 5), and a sprite without borders gives (0, 0).
void DataUtility_Internal_GetMinSize(ScriptingObjectPtr sprite, Vector2f* output)
{
    RaiseArgumentNullIfNull(output, "output");
    const Vector4f border = SpriteOrRaise(sprite).values.border;
    *output = Vector2f(border.x + border.z, border.y + border.w);
}
} // namespace

#include "SpriteBindings.gen.h"
