// The GUI component bindings on live components behind wrapper stand-ins (the native pointer at
// byte 16), with a recording GUI layer and a screen of a known size: the registered names, the
// view an element is placed in (the camera's pixel rectangle or the whole screen), the hit test's
// edge rule, the texture's stored settings and borders, and the layer's hit test through the
// camera beside it; then on the fake runtime, the empty NullReferenceException of a missing
// receiver (after the view of a hit test, before the view of a screen rectangle), the "GetRef" of
// a missing offset checked first, the fresh offsets of the border getter and the wrappers handed
// back for textures and hit elements.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Application/ScriptPlatformServices.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Rendering/GUI/GUIElement.h"
#include "Runtime/Rendering/GUI/GUILayerServices.h"
#include "Runtime/Rendering/GUI/GUITexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetBinding.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
// Filled by the capture function below. It lives outside the test because the sink is a plain
// function that cannot carry a pointer to a local vector; the test clears it before it captures.
std::vector<std::string> s_GUIElementRegisteredNames;

// Receives each binding while the sink scope is alive, in the order of registration, and flags a
// name bound to no function.
void GUIElementCaptureRegistration(const char* fullName, const void* function)
{
    EXPECT_NE(function, nullptr) << fullName;
    s_GUIElementRegisteredNames.emplace_back(fullName);
}

// Takes the class name as well as the method, because one registrar covers RectOffset, GUIElement,
// GUITexture and GUILayer. The template argument has to match the bound function's signature, and
// a name that is not found fails the test and returns null.
template<class Function>
Function* GUIBinding(const char* className, const char* method)
{
    Function* function = FindRegisteredBindingAs<Function>(&RegisterGUIElementBindings,
        std::string("QueltEngine.") + className + "::" + method);
    EXPECT_NE(function, nullptr) << className << "::" << method;
    return function;
}

/// A managed wrapper as the bindings read it: the object header, then the native pointer.
struct GUIWrapperStandIn
{
    // Zeroed, so all but the native pointer reads as 0, and aligned so that the pointer at byte 16
    // is itself properly aligned.
    alignas(16) unsigned char bytes[32] = {};

    // Passing null gives what the bindings see for a destroyed object: a wrapper that exists but
    // has no native side.
    explicit GUIWrapperStandIn(void* native) { std::memcpy(bytes + 16, &native, sizeof(native)); }
    ScriptingObjectPtr Get() { return reinterpret_cast<ScriptingObjectPtr>(bytes); }
};

/// Places every element at a rectangle the test gives and finds the element it is told to,
/// recording what it was asked.
class GUIElementRecordingLayer : public GUILayerServices
{
public:
    // The view is kept by value, because the reference the layer receives may be to a temporary
    // that is gone once the call returns. The element is kept by address, for identity checks
    // only.
    struct Placement
    {
        const GUIElement* element;
        Rectf view;
    };
    // The position is copied for the same reason as the view above; the camera's address is enough
    // to tell which camera was asked with.
    struct Hit
    {
        const Camera* camera;
        Vector2f position;
    };

    // Ignores the element's own settings, so a test knows the rectangle in advance and checks only
    // what the binding passes in and does with the answer.
    Rectf GetScreenRect(const GUIElement& element, const Rectf& view) override
    {
        placements.push_back({&element, view});
        return screenRect;
    }
    // Records the question even when it answers null, so a test can tell "asked and found nothing"
    // from "not asked".
    GUIElement* HitTest(const Camera& camera, const Vector2f& position) override
    {
        hits.push_back({&camera, position});
        return hitElement;
    }

    Rectf screenRect;
    GUIElement* hitElement = nullptr;
    std::vector<Placement> placements;
    std::vector<Hit> hits;
};

/// An 800 x 600 screen that counts how often its size is asked.
class GUIElementTestScreen : public ScriptPlatformServices
{
public:
    // Only the width is counted, so reading width and height once adds one to the count, not two.
    int32_t GetScreenWidth() const override
    {
        ++sizeQueries;
        return 800;
    }
    int32_t GetScreenHeight() const override { return 600; }

    // Mutable because the size is asked through a const method.
    mutable int sizeQueries = 0;
};

using GUIHitTest = bool(ScriptingObjectPtr, const Vector3f*, ScriptingObjectPtr);
using GUIGetScreenRect = void(ScriptingObjectPtr, ScriptingObjectPtr, Rectf*);
using GUILayerHitTest = ScriptingObjectPtr(ScriptingObjectPtr, const Vector3f*);

// Sets up a camera and a GUI texture on one GameObject, with two different screen sizes: 400 x 200
// for the render target the camera measures itself against, and 800 x 600 from the platform
// services. A view taken from the wrong source is therefore visible in its numbers.
class GUIElementBindingsTest : public CameraTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the camera and the texture below are made with its
        // helpers; TearDown runs the other way round and calls it last.
        CameraTest::SetUp();
        SetRenderTargetScreenSizeOverride(400, 200);
        SetGUILayerServices(&m_Layer);
        SetScriptPlatformServices(&m_Screen);
        m_Camera = MakeCameraObject();
        // The right half of the 400 x 200 target: pixels (200, 0) to (400, 200).
        CameraComponentTestAccess::SetViewportRect(*m_Camera, Rectf(0.5f, 0.0f, 0.5f, 1.0f));
        m_Texture = Make<GUITexture>();
        m_Texture->Reset();
        // Puts the texture beside the camera on one GameObject. The layer tests depend on this:
        // they use the texture as the receiver and expect this camera to be found.
        m_Camera->GetGameObjectPtr()->AppendComponent(*m_Texture);
    }
    void TearDown() override
    {
        // The layer and the screen are members of the fixture, so the global pointers to them must
        // be cleared before it is destroyed, or they would dangle into the next test.
        SetScriptPlatformServices(nullptr);
        SetGUILayerServices(nullptr);
        ClearRenderTargetScreenSizeOverride();
        CameraTest::TearDown();
    }

    GUIElementRecordingLayer m_Layer;
    GUIElementTestScreen m_Screen;
    Camera* m_Camera = nullptr;
    GUITexture* m_Texture = nullptr;
};

// Adds a runtime for the calls that raise managed exceptions or hand out wrappers. As a member it
// exists before SetUp runs and is destroyed only after TearDown.
class GUIElementBindingsOnTheFakeRuntime : public GUIElementBindingsTest
{
protected:
    FakeScriptingRuntime m_Runtime;
};

} // namespace

TEST(GUIElementBindings, RegistersTheOffsetTheElementTheTextureAndTheLayerInOrder)
{
    // Registration order is checked as well as content, so a binding added to the registrar needs
    // its entry at the matching position here.
    const std::vector<std::string> expected = {"QueltEngine.RectOffset::Init", "QueltEngine.RectOffset::Cleanup",
        "QueltEngine.RectOffset::get_left", "QueltEngine.RectOffset::set_left", "QueltEngine.RectOffset::get_right",
        "QueltEngine.RectOffset::set_right", "QueltEngine.RectOffset::get_top", "QueltEngine.RectOffset::set_top",
        "QueltEngine.RectOffset::get_bottom", "QueltEngine.RectOffset::set_bottom",
        "QueltEngine.RectOffset::get_horizontal", "QueltEngine.RectOffset::get_vertical",
        "QueltEngine.RectOffset::INTERNAL_CALL_Add", "QueltEngine.RectOffset::INTERNAL_CALL_Remove",
        "QueltEngine.GUIElement::INTERNAL_CALL_HitTest", "QueltEngine.GUIElement::INTERNAL_CALL_GetScreenRect",
        "QueltEngine.GUITexture::INTERNAL_get_color", "QueltEngine.GUITexture::INTERNAL_set_color",
        "QueltEngine.GUITexture::get_texture", "QueltEngine.GUITexture::set_texture",
        "QueltEngine.GUITexture::INTERNAL_get_pixelInset", "QueltEngine.GUITexture::INTERNAL_set_pixelInset",
        "QueltEngine.GUITexture::get_border", "QueltEngine.GUITexture::set_border",
        "QueltEngine.GUILayer::INTERNAL_CALL_HitTest"};
    s_GUIElementRegisteredNames.clear();
    {
        // The sink catches registrations only inside this block, so the names are complete and
        // capturing has ended when they are compared.
        InternalCallSinkScope capturing(&GUIElementCaptureRegistration);
        RegisterGUIElementBindings();
    }
    EXPECT_EQ(s_GUIElementRegisteredNames, expected);
}

TEST_F(GUIElementBindingsTest, AnElementIsPlacedInItsCamerasPixelRectangleOrTheWholeScreen)
{
    auto getScreenRect = GUIBinding<GUIGetScreenRect>("GUIElement", "INTERNAL_CALL_GetScreenRect");
    GUIWrapperStandIn element(m_Texture);
    GUIWrapperStandIn camera(m_Camera);
    GUIWrapperStandIn destroyedCamera(nullptr);
    // Guards the set-up: the viewport starts at half of 400, which is x = 200, and is 200 wide and
    // the full 200 high. If this did not hold, the camera case below would prove nothing.
    ASSERT_EQ(m_Camera->GetPixelRect(), Rectf(200.0f, 0.0f, 200.0f, 200.0f));
    // Four different values, so a result with swapped fields cannot pass.
    m_Layer.screenRect = Rectf(1.0f, 2.0f, 3.0f, 4.0f);
    struct Case
    {
        const char* name;
        ScriptingObjectPtr camera;
        Rectf view;
    };
    // A wrapper whose camera is destroyed counts as no camera: it falls back to the whole 800 x
    // 600 screen and raises nothing, unlike a missing receiver.
    const Case cases[] = {
        {"a camera", camera.Get(), Rectf(200.0f, 0.0f, 200.0f, 200.0f)},
        {"no camera", nullptr, Rectf(0.0f, 0.0f, 800.0f, 600.0f)},
        {"a destroyed camera", destroyedCamera.Get(), Rectf(0.0f, 0.0f, 800.0f, 600.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so the size check below shows that one call places the element
        // once.
        m_Layer.placements.clear();
        Rectf result;
        getScreenRect(element.Get(), c.camera, &result);
        EXPECT_EQ(result, m_Layer.screenRect);
        // Stops the test if nothing was recorded, because the next lines index the first entry.
        ASSERT_EQ(m_Layer.placements.size(), 1u);
        EXPECT_EQ(m_Layer.placements[0].element, m_Texture);
        EXPECT_EQ(m_Layer.placements[0].view, c.view);
    }
}

// The element's own rectangle: left and bottom edges in, right and top edges out.
TEST_F(GUIElementBindingsTest, TheHitTestTakesTheLeftAndBottomEdgesButNotTheRightAndTop)
{
    auto hitTest = GUIBinding<GUIHitTest>("GUIElement", "INTERNAL_CALL_HitTest");
    GUIWrapperStandIn element(m_Texture);
    GUIWrapperStandIn camera(m_Camera);
    // Position (10, 20) with size 30 x 40 covers x from 10 up to 40 and y from 20 up to 60. The
    // cases below sit on those four limits or 0.01 away from them.
    m_Layer.screenRect = Rectf(10.0f, 20.0f, 30.0f, 40.0f);
    struct Case
    {
        const char* name;
        Vector3f position;
        bool hit;
    };
    // Each miss breaks one limit while the other coordinate stays inside, so a failing case names
    // the comparison at fault. The z of -100 shows that depth plays no part.
    const Case cases[] = {
        {"the bottom left corner", Vector3f(10.0f, 20.0f, 0.0f), true},
        {"inside, z ignored", Vector3f(25.0f, 40.0f, -100.0f), true},
        {"just inside the top right", Vector3f(39.99f, 59.99f, 0.0f), true},
        {"the right edge", Vector3f(40.0f, 30.0f, 0.0f), false},
        {"the top edge", Vector3f(20.0f, 60.0f, 0.0f), false},
        {"left of the left edge", Vector3f(9.99f, 30.0f, 0.0f), false},
        {"below the bottom edge", Vector3f(20.0f, 19.99f, 0.0f), false},
    };
    for (const Case& c : cases)
    {
        // Two calls per case, first with the camera and then without. The recording layer answers
        // the same rectangle for both, so the results must agree, and the placements alternate
        // between the two views.
        EXPECT_EQ(hitTest(element.Get(), &c.position, camera.Get()), c.hit) << c.name;
        EXPECT_EQ(hitTest(element.Get(), &c.position, nullptr), c.hit) << c.name << " on the whole screen";
    }
    // Seven cases make 14 placements: even entries have the camera's view and odd ones the whole
    // screen, which is why entries 0 and 1 are enough to compare.
    ASSERT_EQ(m_Layer.placements.size(), 2 * std::size(cases));
    EXPECT_EQ(m_Layer.placements[0].view, m_Camera->GetPixelRect());
    EXPECT_EQ(m_Layer.placements[1].view, Rectf(0.0f, 0.0f, 800.0f, 600.0f));
}

// With no GUI layer installed no element has a place: nothing is hit, the rectangle is empty.
TEST_F(GUIElementBindingsTest, WithoutAGUILayerNothingIsHitAndTheRectangleIsEmpty)
{
    // Replaces the layer SetUp installed. TearDown sets null again, so nothing has to be put back.
    SetGUILayerServices(nullptr);
    auto hitTest = GUIBinding<GUIHitTest>("GUIElement", "INTERNAL_CALL_HitTest");
    auto getScreenRect = GUIBinding<GUIGetScreenRect>("GUIElement", "INTERNAL_CALL_GetScreenRect");
    GUIWrapperStandIn element(m_Texture);
    const Vector3f origin(0.0f, 0.0f, 0.0f);
    EXPECT_FALSE(hitTest(element.Get(), &origin, nullptr));
    // Starts out non-empty, so the comparison passes only if the binding writes the empty
    // rectangle rather than leaving the output untouched.
    Rectf result(1.0f, 1.0f, 1.0f, 1.0f);
    getScreenRect(element.Get(), nullptr, &result);
    EXPECT_EQ(result, Rectf());
}

TEST_F(GUIElementBindingsTest, TheTextureStoresItsColourInsetAndBordersAndHandsOutNoTextureForNone)
{
    GUIWrapperStandIn texture(m_Texture);
    auto setColor = GUIBinding<void(ScriptingObjectPtr, const ColorRGBAf*)>("GUITexture", "INTERNAL_set_color");
    auto getColor = GUIBinding<void(ScriptingObjectPtr, ColorRGBAf*)>("GUITexture", "INTERNAL_get_color");
    auto setInset = GUIBinding<void(ScriptingObjectPtr, const Rectf*)>("GUITexture", "INTERNAL_set_pixelInset");
    auto getInset = GUIBinding<void(ScriptingObjectPtr, Rectf*)>("GUITexture", "INTERNAL_get_pixelInset");
    auto setBorder = GUIBinding<void(ScriptingObjectPtr, ScriptingObjectPtr)>("GUITexture", "set_border");
    auto getTexture = GUIBinding<ScriptingObjectPtr(ScriptingObjectPtr)>("GUITexture", "get_texture");
    auto setTexture = GUIBinding<void(ScriptingObjectPtr, ScriptingObjectPtr)>("GUITexture", "set_texture");

    const ColorRGBAf tint(0.25f, 0.5f, 0.75f, 1.0f);
    setColor(texture.Get(), &tint);
    ColorRGBAf color;
    getColor(texture.Get(), &color);
    EXPECT_EQ(color.r, 0.25f);
    EXPECT_EQ(color.b, 0.75f);
    // Read from the component itself, so the setter is checked on its own and not only through a
    // getter that could share its mistake.
    EXPECT_EQ(m_Texture->GetColor().g, 0.5f);

    // A negative x and a negative height must come back unchanged: the inset is stored as given,
    // with no clamping or normalising.
    const Rectf inset(-8.0f, 4.0f, 32.0f, -16.0f);
    setInset(texture.Get(), &inset);
    Rectf readInset;
    getInset(texture.Get(), &readInset);
    EXPECT_EQ(readInset, inset);

    // Each side has its own number, so a left/right or top/bottom mix-up in set_border would show.
    RectOffset offset;
    offset.left = 1;
    offset.right = 2;
    offset.top = 3;
    offset.bottom = 4;
    GUIWrapperStandIn offsetWrapper(&offset);
    setBorder(texture.Get(), offsetWrapper.Get());
    EXPECT_EQ(m_Texture->GetLeftBorder(), 1);
    EXPECT_EQ(m_Texture->GetRightBorder(), 2);
    EXPECT_EQ(m_Texture->GetTopBorder(), 3);
    EXPECT_EQ(m_Texture->GetBottomBorder(), 4);
    // Copied, not kept.
    offset.left = 9;
    EXPECT_EQ(m_Texture->GetLeftBorder(), 1);

    // Null is a valid argument for the texture: it stores ID 0, and ID 0 reads back as a null
    // wrapper. Only the receiver must exist.
    setTexture(texture.Get(), nullptr);
    EXPECT_EQ(m_Texture->GetTextureID(), 0);
    EXPECT_EQ(getTexture(texture.Get()), nullptr);
}

// The layer's receiver is the component itself; its camera is the one on the same GameObject.
TEST_F(GUIElementBindingsTest, TheLayerAsksTheGUILayerWithTheCameraBesideItAndThePointsXAndY)
{
    auto hitTest = GUIBinding<GUILayerHitTest>("GUILayer", "INTERNAL_CALL_HitTest");
    // A component of the camera's GameObject stands for the layer, which has no native class yet.
    GUIWrapperStandIn layer(m_Texture);
    const Vector3f position(12.5f, 7.0f, 3.0f);
    // The recording layer has no hit element set, so null is its answer. The record checked next
    // proves that it was really asked.
    EXPECT_EQ(hitTest(layer.Get(), &position), nullptr);
    ASSERT_EQ(m_Layer.hits.size(), 1u);
    // The camera was never passed in: the binding reached it from the receiver's GameObject. Only
    // x and y go on to the layer; the z of 3 has no place in its Vector2f.
    EXPECT_EQ(m_Layer.hits[0].camera, m_Camera);
    EXPECT_EQ(m_Layer.hits[0].position.x, 12.5f);
    EXPECT_EQ(m_Layer.hits[0].position.y, 7.0f);

    // A layer with no camera beside it finds nothing and asks nobody.
    GUITexture* alone = Make<GUITexture>();
    // This texture is never appended to a GameObject, so there is no camera to find beside it.
    alone->Reset();
    GUIWrapperStandIn lonely(alone);
    EXPECT_EQ(hitTest(lonely.Get(), &position), nullptr);
    // Still the one hit from the first call, so the binding returned before it reached the GUI
    // layer.
    EXPECT_EQ(m_Layer.hits.size(), 1u);
}

TEST_F(GUIElementBindingsOnTheFakeRuntime, AMissingComponentRaisesAnEmptyNullReferenceExceptionFromEveryCall)
{
    auto hitTest = GUIBinding<GUIHitTest>("GUIElement", "INTERNAL_CALL_HitTest");
    auto getScreenRect = GUIBinding<GUIGetScreenRect>("GUIElement", "INTERNAL_CALL_GetScreenRect");
    auto getColor = GUIBinding<void(ScriptingObjectPtr, ColorRGBAf*)>("GUITexture", "INTERNAL_get_color");
    auto setColor = GUIBinding<void(ScriptingObjectPtr, const ColorRGBAf*)>("GUITexture", "INTERNAL_set_color");
    auto getTexture = GUIBinding<ScriptingObjectPtr(ScriptingObjectPtr)>("GUITexture", "get_texture");
    auto setTexture = GUIBinding<void(ScriptingObjectPtr, ScriptingObjectPtr)>("GUITexture", "set_texture");
    auto getInset = GUIBinding<void(ScriptingObjectPtr, Rectf*)>("GUITexture", "INTERNAL_get_pixelInset");
    auto setInset = GUIBinding<void(ScriptingObjectPtr, const Rectf*)>("GUITexture", "INTERNAL_set_pixelInset");
    auto getBorder = GUIBinding<ScriptingObjectPtr(ScriptingObjectPtr)>("GUITexture", "get_border");
    auto setBorder = GUIBinding<void(ScriptingObjectPtr, ScriptingObjectPtr)>("GUITexture", "set_border");
    auto layerHitTest = GUIBinding<GUILayerHitTest>("GUILayer", "INTERNAL_CALL_HitTest");

    RectOffset offset;
    // A valid offset is needed here, because set_border checks the offset first. With a missing
    // one the call would raise "GetRef" instead of the empty message expected below.
    ScriptingObjectPtr offsetWrapper = m_Runtime.NewWrapper(m_Runtime.EngineClass("RectOffset"), &offset);
    const Vector3f position(1.0f, 2.0f, 0.0f);
    const ColorRGBAf color;
    const Rectf inset;
    // The two ways to be missing: no wrapper at all, and a wrapper whose native object is gone.
    // Both must end in the same exception.
    for (ScriptingObjectPtr self : {ScriptingObjectPtr(nullptr), m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("GUITexture"))})
    {
        SCOPED_TRACE(self == nullptr ? "a null receiver" : "a destroyed receiver");
        // The class name and separator with nothing after them: the exception carries no message
        // of its own.
        const std::string empty = "System.NullReferenceException: ";
        ColorRGBAf readColor;
        Rectf readRect;
        EXPECT_EQ(CatchManagedText([&] { hitTest(self, &position, nullptr); }), empty);
        EXPECT_EQ(CatchManagedText([&] { getScreenRect(self, nullptr, &readRect); }), empty);
        EXPECT_EQ(CatchManagedText([&] { getColor(self, &readColor); }), empty);
        EXPECT_EQ(CatchManagedText([&] { setColor(self, &color); }), empty);
        EXPECT_EQ(CatchManagedText([&] { getTexture(self); }), empty);
        // The null texture is allowed, so the exception can come only from the receiver.
        EXPECT_EQ(CatchManagedText([&] { setTexture(self, nullptr); }), empty);
        EXPECT_EQ(CatchManagedText([&] { getInset(self, &readRect); }), empty);
        EXPECT_EQ(CatchManagedText([&] { setInset(self, &inset); }), empty);
        EXPECT_EQ(CatchManagedText([&] { getBorder(self); }), empty);
        EXPECT_EQ(CatchManagedText([&] { setBorder(self, offsetWrapper); }), empty);
        EXPECT_EQ(CatchManagedText([&] { layerHitTest(self, &position); }), empty);
    }
    // Checked after all the calls for both receivers: each exception came before the GUI layer was
    // asked for a rectangle or a hit.
    EXPECT_TRUE(m_Layer.placements.empty());
    EXPECT_TRUE(m_Layer.hits.empty());
}

// The hit test takes its view before it looks at the receiver, the screen rectangle after.
TEST_F(GUIElementBindingsOnTheFakeRuntime, TheHitTestAsksForTheScreenBeforeItRaisesAndTheScreenRectangleDoesNot)
{
    auto hitTest = GUIBinding<GUIHitTest>("GUIElement", "INTERNAL_CALL_HitTest");
    auto getScreenRect = GUIBinding<GUIGetScreenRect>("GUIElement", "INTERNAL_CALL_GetScreenRect");
    // Used with a null camera below, so that the view has to come from the screen and each time it
    // is worked out shows in the size count.
    ScriptingObjectPtr destroyed = m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("GUITexture"));
    const Vector3f position(1.0f, 2.0f, 0.0f);
    Rectf rect;
    EXPECT_TRUE(CatchManaged([&] { getScreenRect(destroyed, nullptr, &rect); }).has_value());
    // The count starts at 0 with the fixture, so this call has to come first: it raises without
    // having worked out a view.
    EXPECT_EQ(m_Screen.sizeQueries, 0);
    EXPECT_TRUE(CatchManaged([&] { hitTest(destroyed, &position, nullptr); }).has_value());
    // One query although the call raised as well: the view was computed before the receiver was
    // checked. Swapping those two steps in the binding would leave this at 0.
    EXPECT_EQ(m_Screen.sizeQueries, 1);
}

TEST_F(GUIElementBindingsOnTheFakeRuntime, AMissingOffsetRaisesGetRefBeforeTheTextureIsLookedAt)
{
    auto setBorder = GUIBinding<void(ScriptingObjectPtr, ScriptingObjectPtr)>("GUITexture", "set_border");
    ScriptingObjectPtr live = m_Runtime.WrapperOf(*m_Texture);
    ScriptingObjectPtr destroyed = m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("GUITexture"));
    ScriptingObjectPtr detached = m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("RectOffset"));
    // Known values to compare with after the failed calls. The arguments run left, right, top,
    // bottom.
    m_Texture->SetBorders(1, 2, 3, 4);
    // Pairs both receivers with both kinds of missing offset. The destroyed texture is the telling
    // one: it would raise an empty message if the receiver were checked first, so "GetRef" proves
    // the order.
    for (ScriptingObjectPtr self : {live, destroyed})
    {
        for (ScriptingObjectPtr offset : {ScriptingObjectPtr(nullptr), detached})
        {
            EXPECT_EQ(CatchManagedText([&] { setBorder(self, offset); }), "System.NullReferenceException: GetRef")
                << (self == live ? "live texture, " : "destroyed texture, ") << (offset == nullptr ? "null offset" : "detached offset");
        }
    }
    // None of the failed calls may have written part of a border, so the first and last sides
    // still have their old values.
    EXPECT_EQ(m_Texture->GetLeftBorder(), 1);
    EXPECT_EQ(m_Texture->GetBottomBorder(), 4);
}

// Each read makes a new offset owning a block of its own, which its clean-up frees.
TEST_F(GUIElementBindingsOnTheFakeRuntime, TheBorderComesOutAsANewOffsetEachTimeHoldingACopy)
{
    auto getBorder = GUIBinding<ScriptingObjectPtr(ScriptingObjectPtr)>("GUITexture", "get_border");
    auto cleanup = GUIBinding<void(ScriptingObjectPtr)>("RectOffset", "Cleanup");
    ScriptingObjectPtr texture = m_Runtime.WrapperOf(*m_Texture);
    // The -2 and the 40000 check that borders come out as full integers: a clamp at zero or a
    // 16-bit signed field, which ends at 32767, would change them.
    m_Texture->SetBorders(1, -2, 3, 40000);

    ScriptingObjectPtr first = getBorder(texture);
    ScriptingObjectPtr second = getBorder(texture);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Two reads give two wrappers, and further down two native blocks. A shared block would let a
    // script's edit of one offset appear in the other, and cleaning up both would free it twice.
    EXPECT_NE(first, second);
    // The new wrapper must be a real RectOffset to managed code, not just an object with a pointer
    // in the right place.
    EXPECT_EQ(GetManagedObjectClass(first), m_Runtime.EngineClass("RectOffset"));
    RectOffset* firstBlock = static_cast<RectOffset*>(GetWrapperNativePointer(first));
    RectOffset* secondBlock = static_cast<RectOffset*>(GetWrapperNativePointer(second));
    ASSERT_NE(firstBlock, nullptr);
    ASSERT_NE(secondBlock, nullptr);
    EXPECT_NE(firstBlock, secondBlock);
    EXPECT_EQ(firstBlock->left, 1);
    EXPECT_EQ(firstBlock->right, -2);
    EXPECT_EQ(firstBlock->top, 3);
    EXPECT_EQ(firstBlock->bottom, 40000);

    // Changing the offset read leaves the texture's borders.
    firstBlock->left = 9;
    // Neither the texture nor the second offset sees the 9 written into the first block.
    EXPECT_EQ(m_Texture->GetLeftBorder(), 1);
    EXPECT_EQ(secondBlock->left, 1);
    // The test owns both offsets it read, so it has to clean up each of them.
    cleanup(first);
    cleanup(second);
    // Cleaning up also resets the wrapper's pointer to null, so the freed block can no longer be
    // reached through it.
    EXPECT_EQ(GetWrapperNativePointer(first), nullptr);
}

// Only a texture comes back from the stored reference; anything else reads as none.
TEST_F(GUIElementBindingsOnTheFakeRuntime, TheTextureGoesInAsItsWrapperAndComesBackOnlyAsATexture)
{
    auto getTexture = GUIBinding<ScriptingObjectPtr(ScriptingObjectPtr)>("GUITexture", "get_texture");
    auto setTexture = GUIBinding<void(ScriptingObjectPtr, ScriptingObjectPtr)>("GUITexture", "set_texture");
    Texture2D* image = Make<Texture2D>();
    ASSERT_NE(image, nullptr);
    ScriptingObjectPtr self = m_Runtime.WrapperOf(*m_Texture);
    ScriptingObjectPtr imageWrapper = m_Runtime.WrapperOf(*image);

    setTexture(self, imageWrapper);
    // What is stored is the texture's instance ID, not a pointer or a wrapper; the getter has to
    // find the object again from that number.
    EXPECT_EQ(m_Texture->GetTextureID(), image->GetInstanceID());
    // The same wrapper as the one put in, not a second one made for the same texture, so managed
    // reference comparison keeps working.
    EXPECT_EQ(getTexture(self), imageWrapper);

    // A destroyed texture's wrapper stores none.
    setTexture(self, m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("Texture2D")));
    // A wrapper without a native object is treated like null here: it clears the reference to ID 0
    // and raises nothing.
    EXPECT_EQ(m_Texture->GetTextureID(), 0);
    EXPECT_EQ(getTexture(self), nullptr);

    // Stored data naming an object of another class is never handed out as a texture.
    m_Texture->SetTextureID(m_Camera->GetInstanceID());
    // The camera is alive and its ID can be resolved, so it must be the check of the object's
    // class that makes the getter answer null.
    EXPECT_EQ(getTexture(self), nullptr);
}

TEST_F(GUIElementBindingsOnTheFakeRuntime, TheLayerHandsBackTheWrapperOfTheElementItsGUILayerFinds)
{
    auto hitTest = GUIBinding<GUILayerHitTest>("GUILayer", "INTERNAL_CALL_HitTest");
    // A second texture, different from the receiver, so returning the receiver's own wrapper by
    // mistake would fail.
    GUITexture* found = Make<GUITexture>();
    found->Reset();
    m_Layer.hitElement = found;
    const Vector3f position(300.0f, 50.0f, 0.0f);
    // Relies on WrapperOf giving one wrapper per object, so equality means that the native element
    // found was turned into its own managed object.
    EXPECT_EQ(hitTest(m_Runtime.WrapperOf(*m_Texture), &position), m_Runtime.WrapperOf(*found));
    ASSERT_EQ(m_Layer.hits.size(), 1u);
    // The question still went out with the camera beside the receiver; the element found has no
    // GameObject and plays no part in choosing it.
    EXPECT_EQ(m_Layer.hits[0].camera, m_Camera);
}
