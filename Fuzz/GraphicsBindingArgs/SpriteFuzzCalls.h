/*
 * Drives the sprite bindings with fuzzed arguments while small operation classes answer in place
 * of the engine's sprite code. One shared state object links the two sides: callers store the
 * settings byte and geometry there before a call, the operations read them during it, and objects
 * created on the way are listed there for cleanup. The operations recognise the live sprite,
 * renderer, atlas and group by address and not by type, which lets plain Mesh objects play all
 * four. PrepareSpriteFuzzObjects must run first, since it installs the operations and creates
 * those objects.
 */
#pragma once
// The fuzzer's sprite, sprite renderer, sprite data, sprite atlas and sorting group bindings, the
// array-taking ones first: sprite creation with fuzzed rectangles, pivots, pixels per unit and
// borders on a live 64 x 64 texture, geometry overrides with vertex and index arrays of fuzzed
// length, geometry getters over a fuzzed shared geometry (vertex count, texture-coordinate format
// and width), and atlas arrays of fuzzed length. Small stand-in operations are installed so the
// calls get past the receiver lookup: they read every element the bindings hand them, within the
// counts they are given, and every object a call makes (new sprites, atlas copies) is destroyed
// once the call is over.
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "Fuzz/GraphicsBindingArgs/GraphicsFuzzInput.h"
#include "Fuzz/GraphicsBindingArgs/RendererFuzzCalls.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexData.h"
#include "Runtime/Rendering/Meshes/VertexFormat.h"
#include "Runtime/Rendering/Sprites/SortingGroupScriptOperations.h"
#include "Runtime/Rendering/Sprites/SpriteAtlasScriptOperations.h"
#include "Runtime/Rendering/Sprites/SpriteScriptOperations.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace SpriteFuzzCalls
{
// A short name for the cast helper of the renderer family. The type given must be the binding's
// exact signature, as the cast itself checks nothing.
template<class Function>
Function* As(const void* function)
{
    return RendererFuzzFunction<Function>(function);
}

// The state shared by the callers and the operations. It outlives each call, so whatever a call
// doesn't reset is seen by the next one.
struct Objects
{
    Object* sprite = nullptr;
    Object* renderer = nullptr;
    Object* atlas = nullptr;
    Object* group = nullptr;
    Texture2D* texture = nullptr;
    // Instance IDs and not pointers, so that an entry can name an object that doesn't exist.
    // FindSpritesByName has to cope with such an entry.
    std::vector<int32_t> packed;
    /// The sprite's settings byte and geometry for the current call.
    uint8_t settings = 0;
    // Holds one reference of its own until FuzzGeometry next replaces it. Calls that don't go
    // through FuzzGeometry therefore see the geometry left by an earlier one, or null.
    SharedMeshGeometry* geometry = nullptr;
    /// What the current call made.
    std::vector<Object*> made;
    /// Sums of what the stand-ins read, kept so the reads are not dropped.
    volatile float readSum = 0.0f;
    // Volatile like readSum: a write to it counts as visible behaviour, so the compiler can't
    // discard the loop that computed the value.
    volatile uint32_t indexSum = 0;
    // The colour and mask interaction that GetRendererFields hands out for the live renderer.
    ColorRGBAf color{};
    int32_t maskInteraction = 0;
};

// Gives the one shared state, built on first use. The operations have no pointer to it and reach
// it through this function.
inline Objects& Get()
{
    static Objects s_Objects;
    return s_Objects;
}

/// Destroys what the call made, however it ended.
struct MadeObjectsCleanup
{
    // Callers declare this object before any other local, so it is destroyed last, after the
    // binding has returned and the other locals are gone.
    ~MadeObjectsCleanup()
    {
        for (Object* object : Get().made)
            DestroyObjectInstance(object);
        // Without this the next cleanup would destroy the same objects a second time.
        Get().made.clear();
    }
};

// Answers the sprite and sprite renderer queries with constants or shared state, and reads the
// data passed to it where the bindings hand over fuzzed values. Setters with nothing worth reading
// are empty.
class FuzzSpriteOperations : public SpriteScriptOperations
{
public:
    bool GetSpriteValues(const Object& object, SpriteScriptValues& values) override
    {
        // Only the live sprite has values. A sprite made by NewSprite is refused here, which gives
        // the bindings a failure to handle.
        if (&object != Get().sprite)
            return false;
        values.rect = Rectf(0.0f, 0.0f, 16.0f, 16.0f);
        // The byte that the Sprite receiver helper drew for this call, so the packing getters can
        // meet any bit pattern.
        values.settings = Get().settings;
        return true;
    }
    // Creates a Mesh in the role of a sprite and lists it for cleanup. A failed creation is
    // returned as null and not listed. A caller that can reach this needs a MadeObjectsCleanup, or
    // the object lives on until some later call has one.
    Object* NewSprite() override
    {
        Object* sprite = CreateObjectOfType(Mesh::GetClassTypeRecord());
        if (sprite != nullptr)
            Get().made.push_back(sprite);
        return sprite;
    }
    void Initialize(Object&, Texture2D& texture, const Rectf& rect, const Vector2f& pivot, uint32_t, int32_t, float pixelsPerUnit,
        int32_t, const Vector4f& border, bool) override
    {
        // Takes one value from each thing passed by reference, plus the pixels per unit, so a bad
        // reference would be touched here. The sum has no meaning and may be infinite or not a
        // number.
        Get().readSum = float(texture.GetWidth()) + rect.x + pivot.x + pixelsPerUnit + border.w;
    }
    AABB GetBounds(Object&) override { return AABB::zero; }
    bool UpdateRenderDataUV(Object&) override { return true; }
    SharedMeshGeometry* AcquireSharedGeometry(Object&) override
    {
        // The extra reference is for whoever asked, who is then free to release it. The shared
        // state keeps its own, so that release can't free the geometry held there. Null means
        // FuzzGeometry chose to have none.
        if (Get().geometry != nullptr)
            Get().geometry->AddRef();
        return Get().geometry;
    }
    // Reads every vertex and index within the given counts, so a count larger than its array shows
    // up as a read past the end. Vertices (1, 2) and (3, 4) give a sum of 10. A count of zero
    // reads nothing, and then its pointer may be null.
    void OverrideGeometry(Object&, const Vector2f* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount) override
    {
        float sum = 0.0f;
        for (int32_t i = 0; i < vertexCount; ++i)
            sum += vertices[i].x + vertices[i].y;
        // Unsigned, so the sum would wrap round with defined behaviour if it ever grew too large.
        uint32_t indexSum = 0;
        for (int32_t i = 0; i < indexCount; ++i)
            indexSum += indices[i];
        Get().readSum = sum;
        Get().indexSum = indexSum;
    }
    Vector4f GetInnerUV(Object&) override { return Vector4f(0.0f, 0.0f, 1.0f, 1.0f); }
    Vector4f GetOuterUV(Object&) override { return Vector4f(0.0f, 0.0f, 1.0f, 1.0f); }
    Vector4f GetPadding(Object&) override { return Vector4f(0.0f, 0.0f, 0.0f, 0.0f); }
    bool IsSpriteRenderer(const Object& object) override { return &object == Get().renderer; }
    RendererFields GetRendererFields(Object&) override { return {Get().color, Get().maskInteraction}; }
    int32_t GetDrawMode(Object&) override { return 0; }
    void SetDrawMode(Object&, int32_t) override {}
    bool ShouldSupportTiling(Object&) override { return true; }
    Vector2f GetSize(Object&) override { return Vector2f(1.0f, 1.0f); }
    // Both components are read, so the whole of the struct passed in is touched.
    void SetSize(Object&, const Vector2f& size) override { Get().readSum = size.x + size.y; }
    float GetAdaptiveModeThreshold(Object&) override { return 0.5f; }
    void SetAdaptiveModeThreshold(Object&, float) override {}
    int32_t GetTileMode(Object&) override { return 0; }
    void SetTileMode(Object&, int32_t) override {}
    // Names the live sprite whatever SetSprite was given, since that setter stores nothing. It
    // needs the sprite that PrepareSpriteFuzzObjects creates.
    int32_t GetSpriteID(Object&) override { return Get().sprite->GetInstanceID(); }
    void SetSprite(Object&, int32_t) override {}
    bool GetFlipX(Object&) override { return false; }
    void SetFlipX(Object&, bool) override {}
    bool GetFlipY(Object&) override { return false; }
    void SetFlipY(Object&, bool) override {}
    void RefreshPropertyBlock(Object&) override {}
    AABB GetSpriteBounds(Object&) override { return AABB::zero; }
};

// Plays an atlas whose contents are the fixed ID list in the shared state. Copies made by a call
// don't join that list, so one input can't change what the next finds.
class FuzzAtlasOperations : public SpriteAtlasScriptOperations
{
public:
    void RegisterAtlas(int32_t) override {}
    void SetAtlasRequestHandling(bool) override {}
    bool IsSpriteAtlas(const Object& object) override { return &object == Get().atlas; }
    bool IsVariant(Object&) override { return false; }
    core::string GetTag(Object&) override { return "Fuzz"; }
    void GetPackedSprites(Object&, dynamic_array<int32_t>& ids) override
    {
        // Appends every ID, including the one that names nothing, so the receiving code must
        // handle an ID without an object.
        for (int32_t id : Get().packed)
            ids.push_back(id);
    }
    // Compares names exactly and in list order. With the prepared sprites, "Leaf" gives two IDs,
    // or one when firstOnly is set, and "Stone" gives one.
    void FindSpritesByName(Object&, dynamic_array<int32_t>& ids, const core::string& name, bool firstOnly) override
    {
        for (int32_t id : Get().packed)
        {
            Object* sprite = FindRegisteredObject(id);
            // The lookup gives null for the ID that names nothing, so the null test has to come
            // before the name is read.
            if (sprite != nullptr && name == sprite->GetName())
            {
                ids.push_back(id);
                if (firstOnly)
                    return;
            }
        }
    }
    // Used as the hook for finding atlas copies: the sprite passed in is listed for destruction
    // and no link to an atlas is stored. The cleanup destroys each entry, so a sprite must be
    // listed once only.
    void SetSpriteAtlas(Object& sprite, int32_t) override { Get().made.push_back(&sprite); }
};

// Plays a sorting group that remembers its order and answers everything else with constants. The
// order carries over from one call to the next.
class FuzzSortingGroupOperations : public SortingGroupScriptOperations
{
public:
    bool IsSortingGroup(const Object& object) override { return &object == Get().group; }
    core::string GetSortingLayerName(Object&) override { return "Default"; }
    int32_t GetSortingLayerID(Object&) override { return 0; }
    void SetSortingLayerName(Object&, const core::string&) override {}
    void SetSortingLayerID(Object&, int32_t) override {}
    int32_t GetSortingOrder(Object&) override { return m_Order; }
    // Keeps the low 16 bits, so the order read back lies between -32768 and 32767: 70000 is stored
    // as 4464.
    void SetSortingOrder(Object&, int32_t order) override { m_Order = int16_t(order); }
    uint32_t GetSortingGroupID(Object&) override { return 0; }
    uint32_t GetSortingGroupOrder(Object&) override { return 0; }
    int32_t GetIndex(Object&) override { return 0; }

private:
    int16_t m_Order = 0;
};

// Draws the settings byte first and then the receiver. The byte is taken whatever receiver
// follows, and it must be stored before the binding runs, because GetSpriteValues reads it during
// the call.
inline ScriptingObjectPtr Sprite(GraphicsFuzzInput& in)
{
    Get().settings = in.reader.Byte();
    return in.Receiver(in.runtime.EngineClass("Sprite"), Get().sprite);
}

// This and the two helpers below have the same signature as Sprite, so any of them can be given as
// the receiver argument of the getter and setter templates. They draw no settings byte.
inline ScriptingObjectPtr SpriteRenderer(GraphicsFuzzInput& in)
{
    return in.Receiver(in.runtime.EngineClass("SpriteRenderer"), Get().renderer);
}

// The class lies in a nested namespace, so it is looked up by its full namespace and not through
// EngineClass.
inline ScriptingObjectPtr Atlas(GraphicsFuzzInput& in)
{
    return in.Receiver(in.runtime.Class("QueltEngine.U2D", "SpriteAtlas"), Get().atlas);
}

inline ScriptingObjectPtr Group(GraphicsFuzzInput& in)
{
    return in.Receiver(in.runtime.Class("QueltEngine.Rendering", "SortingGroup"), Get().group);
}

/// Replaces the sprite's geometry: 0 to 64 vertices of fuzzed bytes, positions always, the first
/// texture coordinate sometimes, in a fuzzed format and width, and a fuzzed number of index bytes.
inline void FuzzGeometry(GraphicsFuzzInput& in)
{
    // The geometry of the previous call is released first and the pointer cleared, so the early
    // return below leaves no geometry at all and not a released one.
    Objects& objects = Get();
    if (objects.geometry != nullptr)
        objects.geometry->Release();
    objects.geometry = nullptr;
    // One byte carries three choices. The low three bits all zero mean no geometry, bit 3 adds the
    // texture coordinate and bit 4 makes its format half precision. For example, 26 is 16 + 8 + 2:
    // there is geometry, with a half-precision texture coordinate.
    const uint8_t choice = in.reader.Byte();
    if ((choice & 7) == 0)
        return;
    SharedMeshGeometry* geometry = SharedMeshGeometry::Create(kMemVertexData);
    // The upper bound is exclusive, hence the + 1 to reach the full array length. A count of 0 is
    // possible and gives geometry without vertices.
    const uint32_t count = in.reader.Below(kGraphicsFuzzMaxArrayLength + 1);
    const bool uv = (choice & 8) != 0;
    VertexChannelFormats formats = kDefaultChannelFormats;
    formats.channels[kVertexChannelTexCoord0].format = (choice & 16) != 0 ? kVertexFormatFloat16 : kVertexFormatFloat;
    // Gives a width of 1 to 4 components. It is drawn even when the channel is left out, so the
    // choice doesn't shift the input bytes that follow.
    formats.channels[kVertexChannelTexCoord0].dimension = uint8_t(1 + in.reader.Below(4));
    const uint32_t channels = VertexChannelBit(kVertexChannelVertex) | (uv ? VertexChannelBit(kVertexChannelTexCoord0) : 0u);
    // Both channels go into the first stream and are interleaved there, while the other streams
    // stay empty.
    const uint32_t streams[kMaxVertexStreams] = {channels, 0, 0, 0};
    geometry->m_VertexData.Resize(count, channels, 0, streams, formats);
    // The fill happens after the resize, which settles the size from count, format and width. The
    // test covers a resize that leaves no storage.
    if (geometry->m_VertexData.GetDataPtr() != nullptr)
        in.reader.Fill(geometry->m_VertexData.GetDataPtr(), geometry->m_VertexData.GetDataSize());
    // The size is in bytes: with a maximum of 64 it runs from 0 to 129. Odd sizes are possible, so
    // 129 bytes hold 64 whole 16-bit indices and one byte over. The indices are raw input and may
    // point beyond the vertices.
    geometry->m_IndexBuffer.resize_initialized(in.reader.Below(2 * kGraphicsFuzzMaxArrayLength + 2));
    if (!geometry->m_IndexBuffer.empty())
        in.reader.Fill(geometry->m_IndexBuffer.data(), geometry->m_IndexBuffer.size());
    // Stored once it is complete. The reference from Create now belongs to the shared state and is
    // given up by the release at the top of the next run.
    objects.geometry = geometry;
}

template<int32_t Size>
void FuzzStruct(GraphicsFuzzInput& in, void* value)
{
    in.reader.Fill(value, Size);
}

/// A getter of a struct through a last pointer, on a fuzzed receiver.
template<class Value, ScriptingObjectPtr (*Receiver)(GraphicsFuzzInput&)>
void StructGetter(const void* function, GraphicsFuzzInput& in)
{
    ScriptingObjectPtr self = Receiver(in);
    // Zeroed first, so the value is defined even if the binding returns without writing to it, as
    // it may for a receiver it refuses.
    Value value{};
    As<void(ScriptingObjectPtr, Value*)>(function)(self, &value);
}
} // namespace SpriteFuzzCalls

/// Appends this family's calls.
inline void AddSpriteFuzzCalls(std::vector<GraphicsFuzzCall>& calls)
{
    namespace F = SpriteFuzzCalls;
    using Object = ScriptingObjectPtr;
    // Within this function Object means a scripting reference, not the engine class of that name,
    // so the signatures below describe what the bindings take from script.
    const GraphicsFuzzCall added[] = {
        {"QueltEngine.Sprite::INTERNAL_CALL_Create",
            [](const void* f, GraphicsFuzzInput& in) {
                F::MadeObjectsCleanup cleanup;
                Object texture = in.Receiver(in.runtime.EngineClass("Texture2D"), F::Get().texture);
                Rectf rect;
                Vector2f pivot;
                Vector4f border;
                // The structs are filled with raw bytes, so their floats can be anything,
                // including infinities, values that are not numbers, and negative widths and
                // heights.
                in.reader.Fill(&rect, sizeof(rect));
                in.reader.Fill(&pivot, sizeof(pivot));
                in.reader.Fill(&border, sizeof(border));
                const float pixelsPerUnit = in.Float();
                const uint32_t extrude = in.reader.U32();
                // All but one of the values are already in locals. The remaining integer is the
                // only read in the argument list, so the order of reads stays fixed.
                F::As<Object(Object, const Rectf*, const Vector2f*, float, uint32_t, int32_t, const Vector4f*)>(f)(
                    texture, &rect, &pivot, pixelsPerUnit, extrude, in.Int(), &border);
            }},
        {"QueltEngine.Sprite::OverrideGeometry",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::Sprite(in);
                // The two arrays are drawn separately, so their lengths are unrelated and the
                // indices may exceed the number of vertices.
                ScriptingArrayPtr vertices = in.Array(in.runtime.EngineClass("Vector2"), sizeof(Vector2f));
                ScriptingArrayPtr triangles = in.Array(in.runtime.Class("System", "UInt16"), sizeof(uint16_t));
                F::As<void(Object, ScriptingArrayPtr, ScriptingArrayPtr)>(f)(self, vertices, triangles);
            }},
        {"QueltEngine.Sprite::get_vertices",
            [](const void* f, GraphicsFuzzInput& in) {
                // Must come before the call, because the binding gets its geometry from
                // AcquireSharedGeometry, which returns what this stored. The settings byte and
                // receiver are drawn after it. The uv and triangles entries below work the same
                // way.
                F::FuzzGeometry(in);
                F::As<ScriptingArrayPtr(Object)>(f)(F::Sprite(in));
            }},
        {"QueltEngine.Sprite::get_uv",
            [](const void* f, GraphicsFuzzInput& in) {
                F::FuzzGeometry(in);
                F::As<ScriptingArrayPtr(Object)>(f)(F::Sprite(in));
            }},
        {"QueltEngine.Sprite::get_triangles",
            [](const void* f, GraphicsFuzzInput& in) {
                F::FuzzGeometry(in);
                F::As<ScriptingArrayPtr(Object)>(f)(F::Sprite(in));
            }},
        {"QueltEngine.U2D.SpriteAtlas::GetSprites",
            [](const void* f, GraphicsFuzzInput& in) {
                F::MadeObjectsCleanup cleanup;
                Object self = F::Atlas(in);
                ScriptingArrayPtr sprites = in.Array(in.runtime.EngineClass("Sprite"), sizeof(Object));
                // The element bytes were fuzzed: an array of references starts out null.
                for (int32_t i = 0; i < GetScriptingArrayLength(sprites); ++i)
                    SetScriptingArrayElementObject(sprites, i, nullptr);
                // The array's length is fuzzed while the atlas always offers four IDs, so it may
                // be shorter or longer than the list of sprites.
                F::As<int32_t(Object, ScriptingArrayPtr)>(f)(self, sprites);
            }},
        {"QueltEngine.U2D.SpriteAtlas::GetSpritesByName",
            [](const void* f, GraphicsFuzzInput& in) {
                F::MadeObjectsCleanup cleanup;
                Object self = F::Atlas(in);
                ScriptingArrayPtr sprites = in.Array(in.runtime.EngineClass("Sprite"), sizeof(Object));
                // Cleared for the same reason as in GetSprites: fuzzed bytes must not be taken for
                // object references.
                for (int32_t i = 0; i < GetScriptingArrayLength(sprites); ++i)
                    SetScriptingArrayElementObject(sprites, i, nullptr);
                // Half the names are one a packed sprite has.
                ScriptingStringPtr name = in.Bool() ? in.runtime.NewString("Leaf") : in.String();
                F::As<int32_t(Object, ScriptingArrayPtr, ScriptingStringPtr)>(f)(self, sprites, name);
            }},
        {"QueltEngine.U2D.SpriteAtlas::GetSprite",
            [](const void* f, GraphicsFuzzInput& in) {
                F::MadeObjectsCleanup cleanup;
                Object self = F::Atlas(in);
                // A purely fuzzed name would seldom match a packed sprite, so half the calls use
                // one that does and reach the code that follows a successful search.
                ScriptingStringPtr name = in.Bool() ? in.runtime.NewString("Leaf") : in.String();
                F::As<Object(Object, ScriptingStringPtr)>(f)(self, name);
            }},
        {"QueltEngine.U2D.SpriteAtlasManager::Register",
            [](const void* f, GraphicsFuzzInput& in) { F::As<void(Object)>(f)(F::Atlas(in)); }},
        {"QueltEngine.Sprite::INTERNAL_get_textureRect", &F::StructGetter<Rectf, F::Sprite>},
        {"QueltEngine.Sprite::Internal_GetTextureRectOffset", &F::StructGetter<Vector2f, F::Sprite>},
        {"QueltEngine.Sprite::Internal_GetPivot", &F::StructGetter<Vector2f, F::Sprite>},
        {"QueltEngine.Sprite::get_packingMode", &RendererFuzzValueGetter<int32_t, F::Sprite>},
        {"QueltEngine.Sprite::get_packingRotation", &RendererFuzzValueGetter<int32_t, F::Sprite>},
        {"QueltEngine.Sprites.DataUtility::Internal_GetMinSize", &F::StructGetter<Vector2f, F::Sprite>},
        {"QueltEngine.SpriteRenderer::INTERNAL_set_size",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::SpriteRenderer(in);
                Vector2f size;
                in.reader.Fill(&size, sizeof(size));
                F::As<void(Object, const Vector2f*)>(f)(self, &size);
            }},
        {"QueltEngine.SpriteRenderer::INTERNAL_set_color",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::SpriteRenderer(in);
                ColorRGBAf color;
                in.reader.Fill(&color, sizeof(color));
                F::As<void(Object, const ColorRGBAf*)>(f)(self, &color);
            }},
        {"QueltEngine.SpriteRenderer::SetSprite_INTERNAL",
            [](const void* f, GraphicsFuzzInput& in) {
                // The renderer is fixed in a local first, since the sprite helper in the argument
                // list draws input too.
                Object self = F::SpriteRenderer(in);
                F::As<void(Object, Object)>(f)(self, F::Sprite(in));
            }},
        {"QueltEngine.SpriteRenderer::GetSprite_INTERNAL", &RendererFuzzGetter<Object, F::SpriteRenderer>},
        {"QueltEngine.SpriteRenderer::set_maskInteraction", &RendererFuzzSetter<int32_t, F::SpriteRenderer, &RendererFuzzInt>},
        {"QueltEngine.Rendering.SortingGroup::set_sortingOrder", &RendererFuzzSetter<int32_t, F::Group, &RendererFuzzInt>},
        {"QueltEngine.Rendering.SortingGroup::set_sortingLayerName",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::Group(in);
                F::As<void(Object, ScriptingStringPtr)>(f)(self, in.String());
            }},
        {"QueltEngine.Rendering.SortingGroup::get_sortingLayerName", &RendererFuzzGetter<ScriptingStringPtr, F::Group>},
    };
    // Copies the entries out of the local table, after those that other families have already
    // added.
    calls.insert(calls.end(), std::begin(added), std::end(added));
}

/// Installs the stand-in operations and makes the live sprite, renderer, atlas with its packed
/// sprites, sorting group and texture this family's calls use; once.
inline void PrepareSpriteFuzzObjects(FakeScriptingRuntime&)
{
    namespace F = SpriteFuzzCalls;
    // Static because only their addresses are handed over below, and the bindings use them for as
    // long as the fuzzer runs.
    static F::FuzzSpriteOperations s_Sprites;
    static F::FuzzAtlasOperations s_Atlases;
    static F::FuzzSortingGroupOperations s_Groups;
    SetSpriteScriptOperations(&s_Sprites);
    SetSpriteAtlasScriptOperations(&s_Atlases);
    SetSortingGroupScriptOperations(&s_Groups);
    F::Objects& objects = F::Get();
    // Four separate objects of one type are enough, as the operations tell them apart by address.
    // The texture further down has to be a real Texture2D, because Initialize asks it for its
    // width.
    objects.sprite = CreateObjectOfType(Mesh::GetClassTypeRecord());
    objects.renderer = CreateObjectOfType(Mesh::GetClassTypeRecord());
    objects.atlas = CreateObjectOfType(Mesh::GetClassTypeRecord());
    objects.group = CreateObjectOfType(Mesh::GetClassTypeRecord());
    // The repeated name lets a search find more than one sprite, which makes the firstOnly case
    // differ from the full search.
    for (const char* name : {"Leaf", "Stone", "Leaf"})
    {
        Object* packed = CreateObjectOfType(Mesh::GetClassTypeRecord());
        packed->SetName(name);
        // Only the ID is kept. The object itself stays alive and is found again through the
        // registry.
        objects.packed.push_back(packed->GetInstanceID());
    }
    // An ID that names nothing.
    objects.packed.push_back(-987654);
    objects.texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    // Gives the texture its pixel storage and a real size, so that rectangles can be compared with
    // actual dimensions.
    objects.texture->CreatePixelStorage(64, 64, 4, 0, 1, -1, 0);
}
