// The sprite, sprite renderer and sprite data bindings on the fake runtime. No sprite subsystem
// exists yet, so the tests install recording sprite operations over stand-in objects (text
// assets, and meshes for the sprites creation makes) with real shared geometry records: the names in order, creation's own checks and their
// messages (the origin and size refusals among them) before anything is made, the receiver
// lookup, the packing queries, the geometry copies and their reference, the geometry override's
// mesh-type gate, the data functions and the renderer's plain fields beside its operations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexData.h"
#include "Runtime/Rendering/Meshes/VertexFormat.h"
#include "Runtime/Rendering/Sprites/SpriteScriptOperations.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
// Looks a binding up by its full registered name: class "Sprites.DataUtility" with member
// "Internal_GetMinSize" becomes "QueltEngine.Sprites.DataUtility::Internal_GetMinSize". The caller
// supplies the native signature as the template argument, so it has to follow the binding's
// parameter list when that changes. A name that is not registered fails the expectation with that
// name before the null pointer goes back to the caller.
template<class Function>
Function* SpriteCall(const char* className, const char* member)
{
    Function* function =
        FindRegisteredBindingAs<Function>(&RegisterSpriteBindings, std::string("QueltEngine.") + className + "::" + member);
    EXPECT_NE(function, nullptr) << className << "::" << member;
    return function;
}

/// Sprite operations over stand-in objects, recording the calls that are not plain reads.
class RecordingSpriteOperations : public SpriteScriptOperations
{
public:
    struct RendererState
    {
        ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
        int32_t maskInteraction = 0;
        int32_t drawMode = 0;
        Vector2f size{1.0f, 1.0f};
        float threshold = 0.5f;
        int32_t tileMode = 0;
        int32_t spriteID = 0;
        bool flipX = false;
        bool flipY = false;
    };
    // The arguments of one Initialize call. Rectangle, pivot and border are held by value because
    // the binding hands them over by reference and they may be gone when the test looks; sprite
    // and texture stay pointers so that identity can be compared.
    struct Initialization
    {
        Object* sprite;
        Texture2D* texture;
        Rectf rect;
        Vector2f pivot;
        uint32_t extrude;
        int32_t meshType;
        float pixelsPerUnit;
        int32_t outlineDetail;
        Vector4f border;
        bool physicsShape;
    };
    // The arguments of one OverrideGeometry call. The pointers are kept as received, without
    // copying what they point at, so a test can compare them with the address of the managed
    // array's first element.
    struct Override
    {
        const Vector2f* vertices;
        int32_t vertexCount;
        const uint16_t* indices;
        int32_t indexCount;
    };

    // Gives back the one reference the geometry map holds for each entry, and destroys the objects
    // NewSprite made, which the fixture's own object list does not contain. It runs after
    // TearDown, when the bindings no longer point here.
    ~RecordingSpriteOperations() override
    {
        for (auto& [sprite, geometry] : geometries)
            geometry->Release();
        for (Object* made : madeSprites)
            DestroyObjectInstance(made);
    }

    // The answer false is how the bindings learn that an object is no sprite. The values are
    // copied out, so a later change to the map does not reach a copy taken earlier; a binding has
    // to ask again to see it.
    bool GetSpriteValues(const Object& object, SpriteScriptValues& out) override
    {
        auto found = sprites.find(&object);
        if (found == sprites.end())
            return false;
        out = found->second;
        return true;
    }
    // Makes the bare object only. Ownership stays with this class through madeSprites, so a test
    // must not destroy the sprite it gets back from creation.
    Object* NewSprite() override
    {
        calls.push_back("NewSprite");
        // A mesh: a class the runtime has a managed class for, so the new sprite gets a wrapper.
        Object* sprite = CreateObjectOfType(Mesh::GetClassTypeRecord());
        madeSprites.push_back(sprite);
        return sprite;
    }
    // Records the arguments and leaves the sprite map alone. A sprite made through creation is
    // therefore still unknown to GetSpriteValues, and the instance getters would treat its wrapper
    // as having no sprite.
    void Initialize(Object& sprite, Texture2D& texture, const Rectf& rect, const Vector2f& pivot, uint32_t extrude,
        int32_t meshType, float pixelsPerUnit, int32_t outlineDetail, const Vector4f& border, bool physicsShape) override
    {
        calls.push_back("Initialize");
        initializations.push_back({&sprite, &texture, rect, pivot, extrude, meshType, pixelsPerUnit, outlineDetail, border,
            physicsShape});
    }
    // Six different numbers, so a binding that swapped centre and extent, or two of the axes,
    // would not match.
    AABB GetBounds(Object&) override { return AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(4.0f, 5.0f, 6.0f)); }
    // Recorded by name because its place relative to AcquireSharedGeometry matters: texture
    // coordinates have to be brought up to date before the geometry is read.
    bool UpdateRenderDataUV(Object& sprite) override
    {
        calls.push_back("UpdateRenderDataUV");
        // As a sprite that the update destroyed: it is no sprite any more.
        if (forgetOnUVUpdate)
            sprites.erase(&sprite);
        // The answer stays true even when the sprite was just forgotten, so the return value does
        // not give the loss away and only a second lookup can notice it.
        return true;
    }
    // Hands the caller a reference of its own, on top of the one the map keeps. The caller has to
    // release it, which the tests verify by expecting a count of 1 after the getters ran. A sprite
    // without an entry gives null, with nothing to release.
    SharedMeshGeometry* AcquireSharedGeometry(Object& sprite) override
    {
        calls.push_back("AcquireSharedGeometry");
        auto found = geometries.find(&sprite);
        if (found == geometries.end())
            return nullptr;
        found->second->AddRef();
        return found->second;
    }
    void OverrideGeometry(Object&, const Vector2f* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount) override
    {
        calls.push_back("OverrideGeometry");
        overrides.push_back({vertices, vertexCount, indices, indexCount});
    }
    Vector4f GetInnerUV(Object&) override { return Vector4f(0.1f, 0.2f, 0.3f, 0.4f); }
    Vector4f GetOuterUV(Object&) override { return Vector4f(0.0f, 0.0f, 1.0f, 1.0f); }
    Vector4f GetPadding(Object&) override { return Vector4f(1.0f, 2.0f, 3.0f, 4.0f); }

    // Membership in the map is what makes an object a renderer here. The accessors below use at(),
    // which throws std::out_of_range for an unknown object, so the bindings have to ask this
    // question before calling any of them.
    bool IsSpriteRenderer(const Object& object) override { return renderers.count(&object) != 0; }
    // Gives access to the stored colour and mask interaction themselves rather than to a snapshot.
    // There is no colour or mask setter among these operations, so a binding writes through the
    // returned fields, and the tests find the new values in the map afterwards.
    RendererFields GetRendererFields(Object& renderer) override
    {
        // Must be a reference: with a local copy of the state, what the bindings write would never
        // reach the map.
        RendererState& state = renderers.at(&renderer);
        return {state.color, state.maskInteraction};
    }
    int32_t GetDrawMode(Object& renderer) override { return renderers.at(&renderer).drawMode; }
    void SetDrawMode(Object& renderer, int32_t mode) override
    {
        calls.push_back("SetDrawMode " + std::to_string(mode));
        renderers.at(&renderer).drawMode = mode;
    }
    bool ShouldSupportTiling(Object& renderer) override { return renderers.at(&renderer).spriteID == 0; }
    Vector2f GetSize(Object& renderer) override { return renderers.at(&renderer).size; }
    void SetSize(Object& renderer, const Vector2f& size) override
    {
        calls.push_back("SetSize");
        renderers.at(&renderer).size = size;
    }
    float GetAdaptiveModeThreshold(Object& renderer) override { return renderers.at(&renderer).threshold; }
    void SetAdaptiveModeThreshold(Object& renderer, float threshold) override
    {
        calls.push_back("SetAdaptiveModeThreshold");
        renderers.at(&renderer).threshold = threshold;
    }
    int32_t GetTileMode(Object& renderer) override { return renderers.at(&renderer).tileMode; }
    void SetTileMode(Object& renderer, int32_t mode) override
    {
        calls.push_back("SetTileMode " + std::to_string(mode));
        renderers.at(&renderer).tileMode = mode;
    }
    int32_t GetSpriteID(Object& renderer) override { return renderers.at(&renderer).spriteID; }
    // Receives an instance ID instead of an object, and the ID goes into the recorded text. That
    // makes it visible that null and destroyed sprites both arrive as 0.
    void SetSprite(Object& renderer, int32_t spriteID) override
    {
        calls.push_back("SetSprite " + std::to_string(spriteID));
        renderers.at(&renderer).spriteID = spriteID;
    }
    bool GetFlipX(Object& renderer) override { return renderers.at(&renderer).flipX; }
    void SetFlipX(Object& renderer, bool flip) override
    {
        // The value is part of the recorded text, so a setter that ignored its argument or wrote
        // to the other axis would show up in the comparison of calls.
        calls.push_back(flip ? "SetFlipX 1" : "SetFlipX 0");
        renderers.at(&renderer).flipX = flip;
    }
    bool GetFlipY(Object& renderer) override { return renderers.at(&renderer).flipY; }
    void SetFlipY(Object& renderer, bool flip) override
    {
        calls.push_back(flip ? "SetFlipY 1" : "SetFlipY 0");
        renderers.at(&renderer).flipY = flip;
    }
    // Records the mask interaction as it stands at this moment. If a binding refreshed first and
    // stored afterwards, the text would carry the old value: "RefreshPropertyBlock 0" instead of
    // "RefreshPropertyBlock 2".
    void RefreshPropertyBlock(Object& renderer) override
    {
        calls.push_back("RefreshPropertyBlock " + std::to_string(renderers.at(&renderer).maskInteraction));
    }
    AABB GetSpriteBounds(Object&) override { return AABB(Vector3f(0.5f, 0.5f, 0.0f), Vector3f(0.5f, 0.5f, 0.0f)); }

    // Keyed by address; having an entry is what makes an object a sprite. References to the values
    // stay valid while other entries come and go, as std::map guarantees, so tests may hold one
    // and edit it between calls.
    std::map<const Object*, SpriteScriptValues> sprites;
    std::map<const Object*, RendererState> renderers;
    // Each entry owns one reference to its geometry, which the destructor releases. A test that
    // puts a geometry in here hands its creation reference over and must not release it itself.
    std::map<const Object*, SharedMeshGeometry*> geometries;
    std::vector<Object*> madeSprites;
    std::vector<Initialization> initializations;
    std::vector<Override> overrides;
    // The recorded operations in order. Plain reads stay out of it, so an empty list means that
    // nothing was made, changed, refreshed or acquired. Tests clear it between steps to compare
    // only what the last step did.
    std::vector<std::string> calls;
    // Set by the test that needs the sprite to vanish in the middle of a call, during the texture
    // coordinate update.
    bool forgetOnUVUpdate = false;
};

/// A geometry of `count` vertices whose positions (three floats) and first texture coordinates
/// (two floats) lie interleaved in one stream: position i = (i, 10 + i, 99), uv i = (i / 10, 1 - i / 10).
SharedMeshGeometry* MakeSpriteGeometry(uint32_t count, bool withUV, size_t indexCount)
{
    // The reference from Create passes to the caller, who stores the geometry in the operations'
    // map and thereby leaves the release to its destructor.
    SharedMeshGeometry* geometry = SharedMeshGeometry::Create(kMemVertexData);
    // Without texture coordinates the channel's bit stays clear, so the vertex data has no such
    // channel at all. That differs from a channel full of zeros and is the case in which get_uv
    // has to give an empty array.
    const uint32_t channels = VertexChannelBit(kVertexChannelVertex) | (withUV ? VertexChannelBit(kVertexChannelTexCoord0) : 0u);
    // All the channels go into stream 0 and the other streams stay empty. This forces the
    // interleaved layout, in which a getter that assumed tightly packed elements would read the
    // wrong bytes.
    const uint32_t streams[kMaxVertexStreams] = {channels, 0, 0, 0};
    geometry->m_VertexData.Resize(count, channels, 0, streams, kDefaultChannelFormats);
    VertexData& data = geometry->m_VertexData;
    for (uint32_t i = 0; i < count; ++i)
    {
        // The third component, 99, belongs to no expected result. A getter that copied the three
        // floats straight through instead of taking two per vertex would put it into the managed
        // array.
        const float position[3] = {float(i), 10.0f + float(i), 99.0f};
        // Steps by the channel's stride, not by the size of a position. With both channels present
        // a vertex takes at least 20 bytes, 12 of position and 8 of texture coordinate, so
        // stepping by 12 would overwrite the neighbouring data.
        std::memcpy(data.GetChannelDataPtr(kVertexChannelVertex) + i * data.GetChannelStride(kVertexChannelVertex), position,
            sizeof(position));
        if (withUV)
        {
            const float uv[2] = {float(i) / 10.0f, 1.0f - float(i) / 10.0f};
            std::memcpy(data.GetChannelDataPtr(kVertexChannelTexCoord0) + i * data.GetChannelStride(kVertexChannelTexCoord0), uv,
                sizeof(uv));
        }
    }
    // The buffer is sized in bytes while indexCount counts 16-bit indices: 6 indices need 12
    // bytes.
    geometry->m_IndexBuffer.resize_initialized(indexCount * sizeof(uint16_t));
    for (size_t i = 0; i < indexCount; ++i)
    {
        // Each triangle starts one vertex after the one before it. For six indices, i = 0 to 2
        // gives 0, 1, 2 and i = 3 to 5 gives 0+1, 1+1, 2+1, that is 1, 2, 3. The highest index is
        // 3, which fits the four vertices it is used with.
        const uint16_t index = uint16_t(i % 3 + i / 3);
        std::memcpy(geometry->m_IndexBuffer.data() + i * sizeof(uint16_t), &index, sizeof(index));
    }
    return geometry;
}

// Supplies each test with a fake runtime, the recording operations installed for the bindings, a
// 64x64 texture with its wrapper, and one known sprite named "Leaf" in m_Self. Tests shape that
// sprite through Values() and read the effects from m_Operations.
class SpriteBindings : public testing::Test
{
protected:
    void SetUp() override
    {
        // Comes first because the objects below are created from the type records of registered
        // classes.
        EnsureAllClassesRegistered();
        SetSpriteScriptOperations(&m_Operations);
        m_Texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
        // The size matters to the creation tests: 64x64 is both the limit their rectangles are
        // measured against and part of the expected messages. The assertion stops the set-up if
        // the storage cannot be made.
        ASSERT_TRUE(m_Texture->CreatePixelStorage(64, 64, 4, 0, 1, -1, 0));
        m_TextureWrapper = m_Runtime.WrapperOf(*m_Texture);
        m_Self = AddSprite("Leaf", SpriteScriptValues());
        // Throws away whatever the set-up logged, so a test that compares the logged errors
        // exactly sees only its own.
        m_Runtime.TakeLoggedErrors();
    }
    void TearDown() override
    {
        // Uninstalls the operations before anything is destroyed, because the bindings hold a
        // plain pointer to a member of this fixture. Tests that already installed null themselves
        // are not disturbed by doing it again.
        SetSpriteScriptOperations(nullptr);
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
        DestroyObjectInstance(m_Texture);
    }

    /// A stand-in sprite (a text asset of that name) the operations know, behind a Sprite wrapper.
    ScriptingObjectPtr AddSprite(const char* name, const SpriteScriptValues& values)
    {
        Object* sprite = NewStandIn(name);
        m_Operations.sprites[sprite] = values;
        return m_Runtime.NewWrapper(m_Runtime.EngineClass("Sprite"), sprite);
    }
    ScriptingObjectPtr AddRenderer()
    {
        Object* renderer = NewStandIn("Renderer");
        // The bare subscript is the insertion: std::map's operator[] adds a RendererState with its
        // default values under this key. Without it the object would be no renderer.
        m_Operations.renderers[renderer];
        return m_Runtime.NewWrapper(m_Runtime.EngineClass("SpriteRenderer"), renderer);
    }
    // Creates a named object and takes charge of destroying it in TearDown. On its own it is known
    // to the operations neither as sprite nor as renderer, which one test uses as its foreign
    // object.
    Object* NewStandIn(const char* name)
    {
        Object* object = CreateObjectOfType(TextAsset::GetClassTypeRecord());
        object->SetName(name);
        m_Objects.push_back(object);
        return object;
    }
    // Dereferences at once, so it may only be given a wrapper with a live object behind it, never
    // null or a destroyed wrapper.
    Object& Native(ScriptingObjectPtr wrapper) { return *static_cast<Object*>(GetWrapperNativePointer(wrapper)); }
    // Gives the stored values by reference, so an edit is what the next binding call reads. The
    // at() throws for an object that was not added as a sprite.
    SpriteScriptValues& Values(ScriptingObjectPtr wrapper) { return m_Operations.sprites.at(&Native(wrapper)); }

    // Declared before the operations and therefore destroyed after them. The runtime is still
    // there when the operations' destructor destroys sprites that have wrappers.
    FakeScriptingRuntime m_Runtime;
    RecordingSpriteOperations m_Operations;
    Texture2D* m_Texture = nullptr;
    ScriptingObjectPtr m_TextureWrapper = nullptr;
    ScriptingObjectPtr m_Self = nullptr;
    std::vector<Object*> m_Objects;
};

using SpriteCreate = ScriptingObjectPtr(ScriptingObjectPtr, const Rectf*, const Vector2f*, float, uint32_t, int32_t, const Vector4f*);
} // namespace

// Uses plain TEST because it only captures registrations and needs neither runtime nor sprite. The
// expected list is the 17 sprite names, the 20 renderer names and the 4 data names, in that order.
TEST(SpriteBindingNames, RegistersTheSpriteTheRendererAndTheDataUtilityInOrder)
{
    const std::vector<std::string> sprite = {"INTERNAL_CALL_Create", "INTERNAL_get_bounds", "INTERNAL_get_rect",
        "get_pixelsPerUnit", "get_texture", "get_associatedAlphaSplitTexture", "INTERNAL_get_textureRect", "get_packed",
        "get_packingMode", "get_packingRotation", "Internal_GetTextureRectOffset", "Internal_GetPivot", "INTERNAL_get_border",
        "get_vertices", "get_triangles", "get_uv", "OverrideGeometry"};
    const std::vector<std::string> renderer = {"get_drawMode", "set_drawMode", "get_shouldSupportTiling", "INTERNAL_get_size",
        "INTERNAL_set_size", "get_adaptiveModeThreshold", "set_adaptiveModeThreshold", "get_tileMode", "set_tileMode",
        "GetSprite_INTERNAL", "SetSprite_INTERNAL", "INTERNAL_get_color", "INTERNAL_set_color", "get_flipX", "set_flipX",
        "get_flipY", "set_flipY", "get_maskInteraction", "set_maskInteraction", "INTERNAL_CALL_GetSpriteBounds"};
    const std::vector<std::string> dataUtility = {"INTERNAL_CALL_GetInnerUV", "INTERNAL_CALL_GetOuterUV",
        "INTERNAL_CALL_GetPadding", "Internal_GetMinSize"};
    std::vector<std::string> expected;
    for (const std::string& name : sprite)
        expected.push_back("QueltEngine.Sprite::" + name);
    for (const std::string& name : renderer)
        expected.push_back("QueltEngine.SpriteRenderer::" + name);
    // The data functions sit one namespace deeper than the other two classes, so their prefix
    // differs. Calls made through SpriteCall have to spell the class as "Sprites.DataUtility" for
    // the same reason.
    for (const std::string& name : dataUtility)
        expected.push_back("QueltEngine.Sprites.DataUtility::" + name);
    std::vector<std::string> registered;
    for (const CapturedRegistration& registration : CaptureRegistrations(&RegisterSpriteBindings))
    {
        EXPECT_NE(registration.function, nullptr) << registration.name;
        registered.push_back(registration.name);
    }
    // Comparing whole lists catches a missing, extra, repeated or moved name alike. A new binding
    // therefore has to be entered here at its place in the registration order.
    EXPECT_EQ(registered, expected);
}

// Runs creation over rectangles at and beyond the texture's limits and over unusual pixels per
// unit. It fixes which check comes first, the exact message, and that a refusal happens before the
// operations are touched.
TEST_F(SpriteBindings, CreationChecksTheRectangleAndPixelsPerUnitBeforeMakingAnything)
{
    auto create = SpriteCall<SpriteCreate>("Sprite", "INTERNAL_CALL_Create");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // An empty `raised` marks a case that must succeed; any other text is the complete exception
    // text expected.
    struct Case
    {
        const char* name;
        Rectf rect;
        float pixelsPerUnit;
        const char* raised;
    };
    // The far edge may touch the texture's but not pass it: 0 + 64 = 64 is accepted, 0.5 + 64 =
    // 64.5 is refused. The height of -2 starting at 4 ends at 2, inside the texture, so only a
    // check of the sign refuses it. NaN is refused in the rectangle yet accepted as pixels per
    // unit, so rewriting either comparison in its negated form would change an answer. In the case
    // starting at 60 both arguments are wrong and the rectangle's message wins.
    const Case cases[] = {
        {"past the right edge", Rectf(32.0f, 0.0f, 64.0f, 64.0f), 100.0f,
            "System.ArgumentException: Could not create sprite (32.000000, 0.000000, 64.000000, 64.000000) from a 64x64 texture."},
        {"past the top edge", Rectf(0.0f, 0.5f, 64.0f, 64.0f), 100.0f,
            "System.ArgumentException: Could not create sprite (0.000000, 0.500000, 64.000000, 64.000000) from a 64x64 texture."},
        {"a negative x", Rectf(-1.0f, 0.0f, 8.0f, 8.0f), 100.0f,
            "System.ArgumentException: Could not create sprite (-1.000000, 0.000000, 8.000000, 8.000000) from a 64x64 texture."},
        {"a negative y", Rectf(0.0f, -0.25f, 8.0f, 8.0f), 100.0f,
            "System.ArgumentException: Could not create sprite (0.000000, -0.250000, 8.000000, 8.000000) from a 64x64 texture."},
        {"no width", Rectf(0.0f, 0.0f, 0.0f, 8.0f), 100.0f,
            "System.ArgumentException: Could not create sprite (0.000000, 0.000000, 0.000000, 8.000000) from a 64x64 texture."},
        {"a negative height", Rectf(4.0f, 4.0f, 8.0f, -2.0f), 100.0f,
            "System.ArgumentException: Could not create sprite (4.000000, 4.000000, 8.000000, -2.000000) from a 64x64 texture."},
        {"a NaN x", Rectf(nan, 0.0f, 8.0f, 8.0f), 100.0f,
            "System.ArgumentException: Could not create sprite (nan, 0.000000, 8.000000, 8.000000) from a 64x64 texture."},
        {"a NaN height", Rectf(0.0f, 0.0f, 8.0f, nan), 100.0f,
            "System.ArgumentException: Could not create sprite (0.000000, 0.000000, 8.000000, nan) from a 64x64 texture."},
        {"the rectangle before pixels per unit", Rectf(60.0f, 0.0f, 8.0f, 8.0f), 0.0f,
            "System.ArgumentException: Could not create sprite (60.000000, 0.000000, 8.000000, 8.000000) from a 64x64 texture."},
        {"pixels per unit 0", Rectf(0.0f, 0.0f, 64.0f, 64.0f), 0.0f,
            "System.ArgumentException: PixelToUnits must be set to a positive non-zero value."},
        {"negative pixels per unit", Rectf(0.0f, 0.0f, 8.0f, 8.0f), -1.0f,
            "System.ArgumentException: PixelToUnits must be set to a positive non-zero value."},
        {"the whole texture", Rectf(0.0f, 0.0f, 64.0f, 64.0f), 100.0f, ""},
        {"NaN pixels per unit passes", Rectf(8.0f, 8.0f, 16.0f, 16.0f), nan, ""},
    };
    const Vector2f pivot(0.5f, 0.5f);
    const Vector4f border(0.0f, 0.0f, 0.0f, 0.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The accepted cases record calls of their own, so the list has to start empty each time
        // for the check below to speak about this case alone.
        m_Operations.calls.clear();
        ScriptingObjectPtr made = nullptr;
        // The text is empty when nothing was raised, which lets accepted and refused cases share
        // one comparison.
        EXPECT_EQ(CatchManagedText([&] { made = create(m_TextureWrapper, &c.rect, &pivot, c.pixelsPerUnit, 0, 1, &border); }),
            c.raised);
        if (c.raised[0] != '\0')
            EXPECT_TRUE(m_Operations.calls.empty());
        else
            EXPECT_NE(made, nullptr);
    }
}

// The missing texture is looked at before the other arguments. The rectangle starts at 100, beyond
// the 64 texels, and pixels per unit is 0, so either would raise an exception if its check came
// first.
TEST_F(SpriteBindings, CreationWithoutATextureAnswersNullWhateverTheRectangle)
{
    auto create = SpriteCall<SpriteCreate>("Sprite", "INTERNAL_CALL_Create");
    const Rectf outside(100.0f, 0.0f, 64.0f, 64.0f);
    const Vector2f pivot;
    const Vector4f border;
    ScriptingObjectPtr destroyed = m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("Texture2D"));
    for (ScriptingObjectPtr texture : {ScriptingObjectPtr(nullptr), destroyed})
    {
        // Starts as a wrapper that is not null, so the null found afterwards must have come from
        // the call.
        ScriptingObjectPtr made = m_TextureWrapper;
        EXPECT_EQ(CatchManagedText([&] { made = create(texture, &outside, &pivot, 0.0f, 0, 1, &border); }), "");
        EXPECT_EQ(made, nullptr);
    }
    EXPECT_TRUE(m_Operations.calls.empty());
}

// Follows one accepted creation from the arguments to the operations and back to the wrapper. The
// rectangle ends at 8 + 32 = 40 and 4 + 16 = 20, inside the texture, and the values differ enough
// that swapped arguments would be noticed.
TEST_F(SpriteBindings, CreationInitialisesTheNewSpriteAndAnswersItsWrapper)
{
    auto create = SpriteCall<SpriteCreate>("Sprite", "INTERNAL_CALL_Create");
    const Rectf rect(8.0f, 4.0f, 32.0f, 16.0f);
    const Vector2f pivot(0.25f, 0.75f);
    const Vector4f border(1.0f, 2.0f, 3.0f, 4.0f);
    ScriptingObjectPtr made = create(m_TextureWrapper, &rect, &pivot, 32.0f, 2, 0, &border);
    // The order is fixed: the object exists before it is initialised. Being an assertion, it also
    // ends the test early if creation failed, before the results below are used.
    ASSERT_EQ(m_Operations.calls, (std::vector<std::string>{"NewSprite", "Initialize"}));
    ASSERT_EQ(m_Operations.initializations.size(), 1u);
    const RecordingSpriteOperations::Initialization& init = m_Operations.initializations[0];
    EXPECT_EQ(init.texture, m_Texture);
    EXPECT_EQ(init.rect, rect);
    EXPECT_EQ(init.pivot, pivot);
    EXPECT_EQ(init.extrude, 2u);
    EXPECT_EQ(init.meshType, 0);
    EXPECT_EQ(init.pixelsPerUnit, 32.0f);
    // The outline detail is no parameter of the binding, which supplies -1 itself. The same holds
    // for the physics shape, which it passes as false.
    EXPECT_EQ(init.outlineDetail, -1);
    EXPECT_EQ(init.border, border);
    EXPECT_FALSE(init.physicsShape);
    ASSERT_NE(made, nullptr);
    // The wrapper answered has to stand for the very object that was initialised, not for another
    // one.
    EXPECT_EQ(GetWrapperNativePointer(made), init.sprite);
    // The new sprite carries a negative instance ID and can be found in the object registry under
    // it, so it can be referred to by ID like the other objects.
    EXPECT_LT(init.sprite->GetInstanceID(), 0);
    EXPECT_EQ(FindRegisteredObject(init.sprite->GetInstanceID()), init.sprite);
}

// With no operations installed a valid request quietly gives null, while a rectangle past the edge
// (32 + 64 = 96) still raises its message. The argument checks must therefore not depend on the
// operations and have to run before their absence is considered.
TEST_F(SpriteBindings, CreationWithoutTheSpritesSubsystemChecksThenMakesNothing)
{
    auto create = SpriteCall<SpriteCreate>("Sprite", "INTERNAL_CALL_Create");
    SetSpriteScriptOperations(nullptr);
    const Rectf fits(0.0f, 0.0f, 64.0f, 64.0f);
    const Rectf outside(32.0f, 0.0f, 64.0f, 64.0f);
    const Vector2f pivot;
    const Vector4f border;
    ScriptingObjectPtr made = m_TextureWrapper;
    EXPECT_EQ(CatchManagedText([&] { made = create(m_TextureWrapper, &fits, &pivot, 100.0f, 0, 1, &border); }), "");
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(CatchManagedText([&] { create(m_TextureWrapper, &outside, &pivot, 100.0f, 0, 1, &border); }),
        "System.ArgumentException: Could not create sprite (32.000000, 0.000000, 64.000000, 64.000000) from a 64x64 texture.");
}

// Puts a selection of bindings from all three classes through every kind of unusable receiver:
// null, a destroyed wrapper, and a wrapper whose object is neither sprite nor renderer. They all
// have to end in the same exception with nothing after the colon.
TEST_F(SpriteBindings, EveryInstanceCallWithoutASpriteRaisesAnEmptyNullReference)
{
    Vector4f vector4;
    Vector2f vector2;
    Rectf rect;
    AABB bounds;
    // The bindings have different signatures; wrapping each in a function that takes just the
    // receiver lets one loop drive them all. The out parameters point at the locals above, whose
    // contents are not looked at.
    struct Call
    {
        const char* name;
        std::function<void(ScriptingObjectPtr)> call;
    };
    const std::vector<Call> calls = {
        {"INTERNAL_get_bounds", [&](ScriptingObjectPtr s) { SpriteCall<void(ScriptingObjectPtr, AABB*)>("Sprite", "INTERNAL_get_bounds")(s, &bounds); }},
        {"INTERNAL_get_rect", [&](ScriptingObjectPtr s) { SpriteCall<void(ScriptingObjectPtr, Rectf*)>("Sprite", "INTERNAL_get_rect")(s, &rect); }},
        {"get_pixelsPerUnit", [&](ScriptingObjectPtr s) { SpriteCall<float(ScriptingObjectPtr)>("Sprite", "get_pixelsPerUnit")(s); }},
        {"get_texture", [&](ScriptingObjectPtr s) { SpriteCall<ScriptingObjectPtr(ScriptingObjectPtr)>("Sprite", "get_texture")(s); }},
        {"get_packed", [&](ScriptingObjectPtr s) { SpriteCall<bool(ScriptingObjectPtr)>("Sprite", "get_packed")(s); }},
        {"get_packingMode", [&](ScriptingObjectPtr s) { SpriteCall<int32_t(ScriptingObjectPtr)>("Sprite", "get_packingMode")(s); }},
        {"Internal_GetPivot", [&](ScriptingObjectPtr s) { SpriteCall<void(ScriptingObjectPtr, Vector2f*)>("Sprite", "Internal_GetPivot")(s, &vector2); }},
        {"get_vertices", [&](ScriptingObjectPtr s) { SpriteCall<ScriptingArrayPtr(ScriptingObjectPtr)>("Sprite", "get_vertices")(s); }},
        {"get_uv", [&](ScriptingObjectPtr s) { SpriteCall<ScriptingArrayPtr(ScriptingObjectPtr)>("Sprite", "get_uv")(s); }},
        {"OverrideGeometry", [&](ScriptingObjectPtr s) { SpriteCall<void(ScriptingObjectPtr, ScriptingArrayPtr, ScriptingArrayPtr)>("Sprite", "OverrideGeometry")(s, nullptr, nullptr); }},
        {"GetInnerUV", [&](ScriptingObjectPtr s) { SpriteCall<void(ScriptingObjectPtr, Vector4f*)>("Sprites.DataUtility", "INTERNAL_CALL_GetInnerUV")(s, &vector4); }},
        {"Internal_GetMinSize", [&](ScriptingObjectPtr s) { SpriteCall<void(ScriptingObjectPtr, Vector2f*)>("Sprites.DataUtility", "Internal_GetMinSize")(s, &vector2); }},
        {"SpriteRenderer get_drawMode", [&](ScriptingObjectPtr s) { SpriteCall<int32_t(ScriptingObjectPtr)>("SpriteRenderer", "get_drawMode")(s); }},
        {"SpriteRenderer INTERNAL_set_color", [&](ScriptingObjectPtr s) { const ColorRGBAf c{}; SpriteCall<void(ScriptingObjectPtr, const ColorRGBAf*)>("SpriteRenderer", "INTERNAL_set_color")(s, &c); }},
        {"SpriteRenderer set_maskInteraction", [&](ScriptingObjectPtr s) { SpriteCall<void(ScriptingObjectPtr, int32_t)>("SpriteRenderer", "set_maskInteraction")(s, 1); }},
    };
    // An object that is no sprite nor renderer stands behind the last wrapper.
    ScriptingObjectPtr other = m_Runtime.NewWrapper(m_Runtime.EngineClass("Sprite"), NewStandIn("Other"));
    // The foreign object's wrapper is of the Sprite class, so the managed class alone is not
    // enough to pass. What counts is whether the operations recognise the native object.
    for (const Call& call : calls)
        for (ScriptingObjectPtr receiver : {ScriptingObjectPtr(nullptr), m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("Sprite")), other})
        {
            SCOPED_TRACE(call.name);
            EXPECT_EQ(CatchManagedText([&] { call.call(receiver); }), "System.NullReferenceException: ");
        }
    // Without operations even a known sprite is none.
    SetSpriteScriptOperations(nullptr);
    for (const Call& call : calls)
    {
        SCOPED_TRACE(std::string(call.name) + " without operations");
        EXPECT_EQ(CatchManagedText([&] { call.call(m_Self); }), "System.NullReferenceException: ");
    }
    // The receiver is refused before any recorded operation runs, including the texture coordinate
    // update and the geometry acquisition.
    EXPECT_TRUE(m_Operations.calls.empty());
}

// Most values come out exactly as stored, but the pivot is stored as a fraction and answered in
// pixels, and the bounds come from the operations and not from the stored values.
TEST_F(SpriteBindings, TheSpritesValuesReadStraightAndThePivotInPixels)
{
    SpriteScriptValues& values = Values(m_Self);
    values.rect = Rectf(2.0f, 3.0f, 40.0f, 20.0f);
    values.pivot = Vector2f(0.5f, 0.25f);
    values.border = Vector4f(1.0f, 2.0f, 3.0f, 4.0f);
    values.pixelsPerUnit = 16.0f;
    Rectf rect;
    SpriteCall<void(ScriptingObjectPtr, Rectf*)>("Sprite", "INTERNAL_get_rect")(m_Self, &rect);
    EXPECT_EQ(rect, values.rect);
    EXPECT_EQ(SpriteCall<float(ScriptingObjectPtr)>("Sprite", "get_pixelsPerUnit")(m_Self), 16.0f);
    Vector4f border;
    SpriteCall<void(ScriptingObjectPtr, Vector4f*)>("Sprite", "INTERNAL_get_border")(m_Self, &border);
    EXPECT_EQ(border, values.border);
    Vector2f pivot;
    SpriteCall<void(ScriptingObjectPtr, Vector2f*)>("Sprite", "Internal_GetPivot")(m_Self, &pivot);
    // The fractions are scaled by the rectangle's size: 0.5 * 40 = 20 and 0.25 * 20 = 5. The
    // rectangle's own position (2, 3) is not added.
    EXPECT_EQ(pivot, Vector2f(20.0f, 5.0f));
    AABB bounds;
    SpriteCall<void(ScriptingObjectPtr, AABB*)>("Sprite", "INTERNAL_get_bounds")(m_Self, &bounds);
    EXPECT_EQ(bounds.m_Center, Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(bounds.m_Extent, Vector3f(4.0f, 5.0f, 6.0f));
}

// One settings byte decides all these answers. Bit 0 says packed, bit 1 is the packing mode and
// the four bits from bit 2 up are the rotation. Mode and rotation raise when the sprite is not
// packed; the texture rectangle and its offset raise only when it is packed in mode 0.
TEST_F(SpriteBindings, PackingQueriesFollowTheSettingsByte)
{
    auto packed = SpriteCall<bool(ScriptingObjectPtr)>("Sprite", "get_packed");
    auto mode = SpriteCall<int32_t(ScriptingObjectPtr)>("Sprite", "get_packingMode");
    auto rotation = SpriteCall<int32_t(ScriptingObjectPtr)>("Sprite", "get_packingRotation");
    auto textureRect = SpriteCall<void(ScriptingObjectPtr, Rectf*)>("Sprite", "INTERNAL_get_textureRect");
    auto offset = SpriteCall<void(ScriptingObjectPtr, Vector2f*)>("Sprite", "Internal_GetTextureRectOffset");
    const std::string notPacked = "QueltEngine.QueltException: Sprite is not packed.";
    const std::string rectInvalid = "QueltEngine.QueltException: Sprite is not rectangle-packed. TextureRect is invalid.";
    const std::string offsetInvalid = "QueltEngine.QueltException: Sprite is not rectangle-packed. TextureRectOffset is invalid.";
    struct Case
    {
        const char* name;
        uint8_t settings;
        bool packed;
        std::string mode;
        std::string rotation;
        bool rectangleValid;
    };
    // 0x01 | 0x02 | (3 << 2) is 0x0F: packed, mode 1, rotation 3. In the last row 15 << 2 fills
    // the whole rotation field and bit 1 is clear, so the mode is 0 and the rotation 15. The
    // second row, 0x0C, has rotation bits but no packed bit, so they must be ignored.
    const Case cases[] = {
        {"unpacked", 0x00, false, notPacked, notPacked, true},
        {"unpacked with stray rotation bits", 0x0C | kSpriteSettingsTightMesh, false, notPacked, notPacked, true},
        {"rectangle-packed, rotated 3", 0x01 | 0x02 | (3 << 2), true, "1", "3", true},
        {"tightly packed, any rotation", 0x01 | (15 << 2) | kSpriteSettingsTightMesh, true, "0", "15", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SpriteScriptValues& values = Values(m_Self);
        values.settings = c.settings;
        values.textureRect = Rectf(4.0f, 8.0f, 16.0f, 32.0f);
        values.textureRectOffset = Vector2f(1.5f, 2.5f);
        EXPECT_EQ(packed(m_Self), c.packed);
        int32_t answer = -1;
        const std::string modeRaised = CatchManagedText([&] { answer = mode(m_Self); });
        // Folds the two outcomes into one string, the number when the call returned and the
        // exception's text when it raised, so the table needs a single column for both.
        EXPECT_EQ(modeRaised.empty() ? std::to_string(answer) : modeRaised, c.mode);
        const std::string rotationRaised = CatchManagedText([&] { answer = rotation(m_Self); });
        EXPECT_EQ(rotationRaised.empty() ? std::to_string(answer) : rotationRaised, c.rotation);
        Rectf rect;
        Vector2f off;
        EXPECT_EQ(CatchManagedText([&] { textureRect(m_Self, &rect); }), c.rectangleValid ? "" : rectInvalid);
        EXPECT_EQ(CatchManagedText([&] { offset(m_Self, &off); }), c.rectangleValid ? "" : offsetInvalid);
        // After a refusal the out values carry no answer, so they are compared only when the
        // rectangle is valid.
        if (c.rectangleValid)
        {
            EXPECT_EQ(rect, values.textureRect);
            EXPECT_EQ(off, values.textureRectOffset);
        }
    }
}

// Texture references are instance IDs resolved at the time of the call. A fresh sprite answers
// null for both textures.
TEST_F(SpriteBindings, TexturesResolveFromTheirReferences)
{
    auto texture = SpriteCall<ScriptingObjectPtr(ScriptingObjectPtr)>("Sprite", "get_texture");
    auto alpha = SpriteCall<ScriptingObjectPtr(ScriptingObjectPtr)>("Sprite", "get_associatedAlphaSplitTexture");
    SpriteScriptValues& values = Values(m_Self);
    EXPECT_EQ(texture(m_Self), nullptr);
    EXPECT_EQ(alpha(m_Self), nullptr);
    values.textureID = m_Texture->GetInstanceID();
    // An ID under which no object is registered answers null and raises nothing, the same as
    // having no reference.
    values.alphaTextureID = -999999;
    // The answer is the texture's existing wrapper, so managed code comparing the two sees one and
    // the same object.
    EXPECT_EQ(texture(m_Self), m_TextureWrapper);
    EXPECT_EQ(alpha(m_Self), nullptr);
}

// Reads positions, texture coordinates and indices out of one interleaved geometry and then checks
// the reference count, so a getter that kept its reference would be found out.
TEST_F(SpriteBindings, GeometryGettersCopyTheSharedMeshAndDropTheirReference)
{
    auto vertices = SpriteCall<ScriptingArrayPtr(ScriptingObjectPtr)>("Sprite", "get_vertices");
    auto uv = SpriteCall<ScriptingArrayPtr(ScriptingObjectPtr)>("Sprite", "get_uv");
    auto triangles = SpriteCall<ScriptingArrayPtr(ScriptingObjectPtr)>("Sprite", "get_triangles");
    SharedMeshGeometry* geometry = MakeSpriteGeometry(4, true, 6);
    // The map takes over the reference from creation, so the count is 1 before the first getter
    // runs.
    m_Operations.geometries[&Native(m_Self)] = geometry;

    ScriptingArrayPtr positions = vertices(m_Self);
    ASSERT_EQ(GetScriptingArrayLength(positions), 4);
    // Only x and y are expected: vertex 2 gives (2, 12), and its third component 99 is left out.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(*static_cast<Vector2f*>(GetScriptingArrayElementPtr(positions, i, sizeof(Vector2f))),
            Vector2f(float(i), 10.0f + float(i)));
    // Positions need no texture coordinate update, so acquiring the geometry is the only recorded
    // step.
    EXPECT_EQ(m_Operations.calls, std::vector<std::string>{"AcquireSharedGeometry"});

    m_Operations.calls.clear();
    ScriptingArrayPtr coordinates = uv(m_Self);
    // The update has to come before the acquisition, otherwise the copy could be taken from
    // coordinates that are out of date.
    EXPECT_EQ(m_Operations.calls, (std::vector<std::string>{"UpdateRenderDataUV", "AcquireSharedGeometry"}));
    ASSERT_EQ(GetScriptingArrayLength(coordinates), 4);
    EXPECT_EQ(*static_cast<Vector2f*>(GetScriptingArrayElementPtr(coordinates, 3, sizeof(Vector2f))), Vector2f(0.3f, 0.7f));

    ScriptingArrayPtr indices = triangles(m_Self);
    ASSERT_EQ(GetScriptingArrayLength(indices), 6);
    const uint16_t expected[6] = {0, 1, 2, 1, 2, 3};
    EXPECT_EQ(std::memcmp(GetScriptingArrayElementPtr(indices, 0, sizeof(uint16_t)), expected, sizeof(expected)), 0);
    // Every getter let go of the reference it took.
    EXPECT_EQ(geometry->GetRefCount(), 1);
}

// Covers two ways of having nothing to copy. In both the caller gets an array of length 0, so
// managed code can loop over the result without a null check.
TEST_F(SpriteBindings, AGeometryWithoutTheChannelOrWithoutGeometryGivesEmptyArrays)
{
    auto vertices = SpriteCall<ScriptingArrayPtr(ScriptingObjectPtr)>("Sprite", "get_vertices");
    auto uv = SpriteCall<ScriptingArrayPtr(ScriptingObjectPtr)>("Sprite", "get_uv");
    auto triangles = SpriteCall<ScriptingArrayPtr(ScriptingObjectPtr)>("Sprite", "get_triangles");
    // The sprite has no entry in the geometry map yet, so the acquisition answers null for each of
    // the three getters.
    for (const ScriptingArrayPtr array : {vertices(m_Self), uv(m_Self), triangles(m_Self)})
        EXPECT_EQ(GetScriptingArrayLength(array), 0);
    SharedMeshGeometry* positionsOnly = MakeSpriteGeometry(3, false, 3);
    m_Operations.geometries[&Native(m_Self)] = positionsOnly;
    EXPECT_EQ(GetScriptingArrayLength(vertices(m_Self)), 3);
    EXPECT_EQ(GetScriptingArrayLength(uv(m_Self)), 0);
    // The getter that finds no texture coordinates still has to release the geometry it acquired;
    // leaving early without that would show here as a count of 2.
    EXPECT_EQ(positionsOnly->GetRefCount(), 1);
}

// The tight mesh flag in the settings decides whether an override goes through. Without it the
// call is refused by logging an error that names the sprite, with no exception; with it the arrays
// reach the operations.
TEST_F(SpriteBindings, OverrideGeometryIsRefusedOnAFullRectangleSpriteAndHandsTheArraysInPlaceOtherwise)
{
    auto overrideGeometry = SpriteCall<void(ScriptingObjectPtr, ScriptingArrayPtr, ScriptingArrayPtr)>("Sprite", "OverrideGeometry");
    ScriptingArrayPtr vertices = m_Runtime.NewArray(m_Runtime.EngineClass("Vector2"), sizeof(Vector2f), 4);
    ScriptingArrayPtr indices = m_Runtime.NewArray(m_Runtime.Class("System", "UInt16"), sizeof(uint16_t), 6);

    overrideGeometry(m_Self, vertices, indices);
    EXPECT_TRUE(m_Operations.overrides.empty());
    // Taking the errors also empties the log, so the last check of this test covers the two
    // accepted calls alone.
    EXPECT_EQ(m_Runtime.TakeLoggedErrors(), std::vector<std::string>{"Not allowed to override geometry on sprite 'Leaf'"});

    Values(m_Self).settings = kSpriteSettingsTightMesh;
    overrideGeometry(m_Self, vertices, indices);
    // Null arrays are accepted and arrive as a count of 0; they are not refused like a null
    // receiver.
    overrideGeometry(m_Self, nullptr, nullptr);
    ASSERT_EQ(m_Operations.overrides.size(), 2u);
    // Equal addresses prove that the operations get the managed array's own storage, not a copy,
    // together with element counts of 4 and 6 rather than byte sizes.
    EXPECT_EQ(m_Operations.overrides[0].vertices, GetScriptingArrayElementPtr(vertices, 0, sizeof(Vector2f)));
    EXPECT_EQ(m_Operations.overrides[0].vertexCount, 4);
    EXPECT_EQ(m_Operations.overrides[0].indices, GetScriptingArrayElementPtr(indices, 0, sizeof(uint16_t)));
    EXPECT_EQ(m_Operations.overrides[0].indexCount, 6);
    EXPECT_EQ(m_Operations.overrides[1].vertices, nullptr);
    EXPECT_EQ(m_Operations.overrides[1].vertexCount, 0);
    EXPECT_EQ(m_Operations.overrides[1].indexCount, 0);
    EXPECT_TRUE(m_Runtime.TakeLoggedErrors().empty());
}

// The minimum size is worked out from the sprite's stored border, while inner, outer and padding
// values are passed on from the operations. Each of those has its own numbers, so a binding wired
// to the wrong operation would be seen.
TEST_F(SpriteBindings, TheDataFunctionsReadTheSpriteAndTheMinimumSizeAddsTheBorders)
{
    auto minSize = SpriteCall<void(ScriptingObjectPtr, Vector2f*)>("Sprites.DataUtility", "Internal_GetMinSize");
    auto inner = SpriteCall<void(ScriptingObjectPtr, Vector4f*)>("Sprites.DataUtility", "INTERNAL_CALL_GetInnerUV");
    auto outer = SpriteCall<void(ScriptingObjectPtr, Vector4f*)>("Sprites.DataUtility", "INTERNAL_CALL_GetOuterUV");
    auto padding = SpriteCall<void(ScriptingObjectPtr, Vector4f*)>("Sprites.DataUtility", "INTERNAL_CALL_GetPadding");
    Values(m_Self).border = Vector4f(2.0f, 3.0f, 4.0f, 5.0f);
    Vector2f size;
    minSize(m_Self, &size);
    // Opposite borders are added: x and z give the width, 2 + 4 = 6, and y and w give the height,
    // 3 + 5 = 8.
    EXPECT_EQ(size, Vector2f(6.0f, 8.0f));
    Vector4f value;
    inner(m_Self, &value);
    EXPECT_EQ(value, Vector4f(0.1f, 0.2f, 0.3f, 0.4f));
    outer(m_Self, &value);
    EXPECT_EQ(value, Vector4f(0.0f, 0.0f, 1.0f, 1.0f));
    padding(m_Self, &value);
    EXPECT_EQ(value, Vector4f(1.0f, 2.0f, 3.0f, 4.0f));
}

// Separates two kinds of renderer property. Colour and mask interaction are written straight into
// the renderer's fields, the mask followed by a refresh, whereas the other setters each go through
// an operation of their own.
TEST_F(SpriteBindings, TheRendererColourIsAPlainFieldWhileItsSettersGoThroughItsOperations)
{
    ScriptingObjectPtr renderer = AddRenderer();
    // A reference into the map, so the last colour check sees the state as it is after all the
    // later setters and not as it was here.
    const RecordingSpriteOperations::RendererState& state = m_Operations.renderers.at(&Native(renderer));
    const ColorRGBAf colour{0.25f, 0.5f, 0.75f, 0.5f};
    SpriteCall<void(ScriptingObjectPtr, const ColorRGBAf*)>("SpriteRenderer", "INTERNAL_set_color")(renderer, &colour);
    ColorRGBAf read{};
    SpriteCall<void(ScriptingObjectPtr, ColorRGBAf*)>("SpriteRenderer", "INTERNAL_get_color")(renderer, &read);
    EXPECT_EQ(read, colour);
    EXPECT_TRUE(m_Operations.calls.empty()) << "the colour setter notifies nothing";

    SpriteCall<void(ScriptingObjectPtr, int32_t)>("SpriteRenderer", "set_maskInteraction")(renderer, 2);
    // The 2 in the text is the value the refresh found stored. The default is 0, so refreshing
    // before storing would record a 0.
    EXPECT_EQ(m_Operations.calls, std::vector<std::string>{"RefreshPropertyBlock 2"}) << "stored before the refresh";
    EXPECT_EQ(SpriteCall<int32_t(ScriptingObjectPtr)>("SpriteRenderer", "get_maskInteraction")(renderer), 2);

    m_Operations.calls.clear();
    SpriteCall<void(ScriptingObjectPtr, int32_t)>("SpriteRenderer", "set_drawMode")(renderer, 2);
    SpriteCall<void(ScriptingObjectPtr, int32_t)>("SpriteRenderer", "set_tileMode")(renderer, 1);
    // The flip setters take their flag as a byte, while the getters answer bool. X is set to 1 and
    // Y to 0 so that a mix-up of the axes changes both the calls and the values read back.
    SpriteCall<void(ScriptingObjectPtr, uint8_t)>("SpriteRenderer", "set_flipX")(renderer, 1);
    SpriteCall<void(ScriptingObjectPtr, uint8_t)>("SpriteRenderer", "set_flipY")(renderer, 0);
    const Vector2f size(3.0f, 4.0f);
    SpriteCall<void(ScriptingObjectPtr, const Vector2f*)>("SpriteRenderer", "INTERNAL_set_size")(renderer, &size);
    SpriteCall<void(ScriptingObjectPtr, float)>("SpriteRenderer", "set_adaptiveModeThreshold")(renderer, 0.75f);
    EXPECT_EQ(m_Operations.calls, (std::vector<std::string>{"SetDrawMode 2", "SetTileMode 1", "SetFlipX 1", "SetFlipY 0",
                                      "SetSize", "SetAdaptiveModeThreshold"}));
    EXPECT_EQ(SpriteCall<int32_t(ScriptingObjectPtr)>("SpriteRenderer", "get_drawMode")(renderer), 2);
    EXPECT_EQ(SpriteCall<int32_t(ScriptingObjectPtr)>("SpriteRenderer", "get_tileMode")(renderer), 1);
    EXPECT_TRUE(SpriteCall<bool(ScriptingObjectPtr)>("SpriteRenderer", "get_flipX")(renderer));
    EXPECT_FALSE(SpriteCall<bool(ScriptingObjectPtr)>("SpriteRenderer", "get_flipY")(renderer));
    Vector2f readSize;
    SpriteCall<void(ScriptingObjectPtr, Vector2f*)>("SpriteRenderer", "INTERNAL_get_size")(renderer, &readSize);
    EXPECT_EQ(readSize, size);
    EXPECT_EQ(SpriteCall<float(ScriptingObjectPtr)>("SpriteRenderer", "get_adaptiveModeThreshold")(renderer), 0.75f);
    // None of the setters called since has disturbed the colour.
    EXPECT_EQ(state.color, colour);
    AABB bounds;
    SpriteCall<void(ScriptingObjectPtr, AABB*)>("SpriteRenderer", "INTERNAL_CALL_GetSpriteBounds")(renderer, &bounds);
    EXPECT_EQ(bounds.m_Extent, Vector3f(0.5f, 0.5f, 0.0f));
}

// The renderer stores its sprite as an instance ID. Setting turns a wrapper into an ID, and
// getting turns the ID back into the object's wrapper.
TEST_F(SpriteBindings, TheRendererTakesItsSpriteByInstanceIDAndAnswersItsWrapper)
{
    auto setSprite = SpriteCall<void(ScriptingObjectPtr, ScriptingObjectPtr)>("SpriteRenderer", "SetSprite_INTERNAL");
    auto getSprite = SpriteCall<ScriptingObjectPtr(ScriptingObjectPtr)>("SpriteRenderer", "GetSprite_INTERNAL");
    auto tiling = SpriteCall<bool(ScriptingObjectPtr)>("SpriteRenderer", "get_shouldSupportTiling");
    ScriptingObjectPtr renderer = AddRenderer();
    // The getter starts from the native object, so the wrapper to expect is the one the runtime
    // gives for that object, not simply m_Self.
    ScriptingObjectPtr linked = m_Runtime.WrapperOf(Native(m_Self));
    EXPECT_EQ(getSprite(renderer), nullptr);
    EXPECT_TRUE(tiling(renderer));
    setSprite(renderer, linked);
    EXPECT_EQ(getSprite(renderer), linked);
    EXPECT_FALSE(tiling(renderer));
    setSprite(renderer, nullptr);
    setSprite(renderer, m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("Sprite")));
    // The first entry carries the sprite's real ID. Null and a destroyed wrapper both become 0, so
    // setting either one clears the sprite and raises nothing.
    EXPECT_EQ(m_Operations.calls, (std::vector<std::string>{"SetSprite " + std::to_string(Native(m_Self).GetInstanceID()),
                                      "SetSprite 0", "SetSprite 0"}));
}

// The texture coordinate update may destroy the sprite, so values fetched before it cannot be
// relied on afterwards. Here the update reports success but the sprite is gone, and the getter has
// to notice that by a fresh lookup.
TEST_F(SpriteBindings, UVsLookTheSpriteUpAgainAfterTheUpdate)
{
    auto uv = SpriteCall<ScriptingArrayPtr(ScriptingObjectPtr)>("Sprite", "get_uv");
    m_Operations.forgetOnUVUpdate = true;
    EXPECT_EQ(CatchManagedText([&] { uv(m_Self); }), "System.NullReferenceException: ");
    // The geometry is not acquired once the second lookup has failed, so no reference is taken
    // that would need releasing.
    EXPECT_EQ(m_Operations.calls, std::vector<std::string>{"UpdateRenderDataUV"});
}
