// The camera's list, command-buffer, target-buffer, cubemap, copy and picking bindings on live
// cameras, on the fake managed runtime: the lists in their order and the arrays they fill, the
// references event lists and wrappers own, the arguments checked (and logged) before the camera,
// and picking through the box ray caster with its early outs, layer 2 and the camera's masks.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Graphics/CommandBuffers/CommandBufferWrappers.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Core/Services/Tests/FakeRayCaster.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetArgumentChecks.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"

namespace
{
// Finds a camera binding by the part of its name after the class prefix, so each test calls the
// function under the name scripts use. Function must be written out as the binding's signature,
// because the call is made through it. The check is an EXPECT, as gtest's ASSERT macros cannot be
// used in a function that returns a value.
template<class Function>
Function* CameraRenderBinding(const char* method)
{
    Function* function =
        FindRegisteredBindingAs<Function>(&RegisterCameraBindings, std::string("QueltEngine.Camera::") + method);
    EXPECT_NE(function, nullptr) << method;
    return function;
}

// Compares the class and the whole message, so an empty message means the exception must carry no
// text. The ASSERT keeps the two lines after it from reading an empty optional; it leaves this
// helper only, and the calling test goes on.
void ExpectCameraRenderRaise(const std::optional<FakeManagedException>& raised, const char* className,
    const std::string& message, const std::string& what)
{
    ASSERT_TRUE(raised.has_value()) << what;
    EXPECT_EQ(raised->className, className) << what;
    EXPECT_EQ(raised->message, message) << what;
}

using CameraRenderArrayCall = ScriptingArrayPtr();
using CameraRenderFillCall = int32_t(ScriptingArrayPtr);
using CameraRenderEventBufferCall = void(ScriptingObjectPtr, int32_t, ScriptingObjectPtr);
using CameraRenderPickCall = ScriptingObjectPtr(ScriptingObjectPtr, const Ray*, float);

// Joins the camera fixture to a fake managed runtime, which makes the wrappers and arrays, and a
// fake ray caster, which takes part only once a test installs it.
class CameraRenderBindings : public CameraTest
{
protected:
    // Runs after every test, also those that never installed the caster. The caster is taken out
    // before the base class tears down its part, so it is no longer installed when the cameras'
    // support goes away.
    void TearDown() override
    {
        m_RayCaster.Uninstall();
        CameraTest::TearDown();
    }

    ScriptingClassPtr CameraClass() { return m_Runtime.EngineClass("Camera"); }
    // The tests compare results by pointer, which relies on the runtime giving the same wrapper
    // each time for one object.
    ScriptingObjectPtr WrapperOf(Object* object) { return m_Runtime.WrapperOf(*object); }
    // A Camera wrapper without a live object behind it, which is not the same as a null reference.
    // Whether a binding raises on it shows if the call got as far as the camera.
    ScriptingObjectPtr Destroyed() { return m_Runtime.DestroyedWrapper(CameraClass()); }

    /// A screen camera at `depth`, listed by the render manager.
    Camera* ListedCamera(float depth)
    {
        Camera* camera = MakeCameraObject();
        camera->SetDepth(depth);
        // Taken out and added again after the depth is set, so the list entry is made with the new
        // depth. The list test depends on it: the camera at -1 is made after the one at 5 but must
        // come first.
        GetRenderManager()->RemoveCamera(camera);
        GetRenderManager()->AddCamera(camera);
        return camera;
    }

    // The wrapper starts with a null native pointer and InitBuffer puts a buffer behind it. The
    // wrapper then owns one reference, which the test must give back through ReleaseCommandBuffer.
    ScriptingObjectPtr NewCommandBuffer()
    {
        ScriptingObjectPtr wrapper = m_Runtime.NewWrapper(m_Runtime.Class("QueltEngine.Rendering", "CommandBuffer"), nullptr);
        FindRegisteredBindingAs<void(ScriptingObjectPtr)>(&RegisterCommandBufferBindings,
            "QueltEngine.Rendering.CommandBuffer::InitBuffer")(wrapper);
        return wrapper;
    }
    // Gives back the one reference a wrapper owns. It serves wrappers from NewCommandBuffer and
    // those returned by GetCommandBuffers alike, once for each wrapper.
    void ReleaseCommandBuffer(ScriptingObjectPtr wrapper)
    {
        FindRegisteredBindingAs<void(ScriptingObjectPtr)>(&RegisterCommandBufferBindings,
            "QueltEngine.Rendering.CommandBuffer::ReleaseBuffer")(wrapper);
    }

    FakeScriptingRuntime m_Runtime;
    // Counts 2D and 3D rays separately, so a test can tell a ray that missed from one that was
    // never cast.
    FakeRayCaster m_RayCaster;
};

TEST_F(CameraRenderBindings, TheListsGiveScreenCamerasThenTargetCamerasAndFillOnlyWhatTheyHold)
{
    // Made in the opposite order to their depths, so a list in creation order would fail.
    Camera* far = ListedCamera(5.0f);
    Camera* near = ListedCamera(-1.0f);
    Camera* offScreen = MakeCameraObject();
    RenderTexture* target = Make<RenderTexture>();
    // The target is set before the camera is added again, so the manager sees an off-screen camera
    // when it lists it.
    CameraComponentTestAccess::SetTargetTextureID(*offScreen, target->GetInstanceID());
    GetRenderManager()->RemoveCamera(offScreen);
    GetRenderManager()->AddCamera(offScreen);

    EXPECT_EQ(CameraRenderBinding<int32_t()>("get_allCamerasCount")(), 3);
    const std::vector<ScriptingObjectPtr> expected = {WrapperOf(near), WrapperOf(far), WrapperOf(offScreen)};

    ScriptingArrayPtr all = CameraRenderBinding<CameraRenderArrayCall>("get_allCameras")();
    // An ASSERT, because the loop below reads three elements.
    ASSERT_EQ(GetScriptingArrayLength(all), 3);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(GetScriptingArrayElementObject(all, i), expected[i]) << "element " << i;
    EXPECT_NE(CameraRenderBinding<CameraRenderArrayCall>("get_allCameras")(), all) << "a new array on every call";

    // Elements past the last camera keep what they held.
    ScriptingObjectPtr untouched = WrapperOf(Make<GameObject>());
    // Every slot starts with a wrapper that belongs to no camera. Slots 3 and 4 must still hold it
    // afterwards, which tells a slot left alone from one overwritten with null.
    ScriptingArrayPtr five = m_Runtime.NewArray(CameraClass(), sizeof(ScriptingObjectPtr), 5);
    for (int32_t i = 0; i < 5; ++i)
        SetScriptingArrayElementObject(five, i, untouched);
    auto fill = CameraRenderBinding<CameraRenderFillCall>("GetAllCameras");
    // The result is the number of cameras written, 3, not the array's length of 5.
    EXPECT_EQ(fill(five), 3);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(GetScriptingArrayElementObject(five, i), i < 3 ? expected[i] : untouched) << "element " << i;

    // Two slots for three cameras: the call must refuse the array rather than fill what fits.
    ScriptingArrayPtr two = m_Runtime.NewArray(CameraClass(), sizeof(ScriptingObjectPtr), 2);
    ExpectCameraRenderRaise(CatchManaged([&] { fill(two); }), "ArgumentException",
        "Passed in array to fill with cameras is to small to hold the number of cameras. Use Camera.allCamerasCount to get "
        "the needed size.",
        "an array of 2");
    // A slot still null shows that the length is checked before the first write.
    EXPECT_EQ(GetScriptingArrayElementObject(two, 0), nullptr) << "nothing written before the refusal";
    ExpectCameraRenderRaise(CatchManaged([&] { fill(nullptr); }), "NullReferenceException", "(null)", "a null array");

    // A script's array of a class derived from Camera passes as a Camera array; a Camera stored in
    // it would be read as the derived class, so it is refused with nothing written.
    ScriptingArrayPtr derived = m_Runtime.NewArray(m_Runtime.Class("", "ScriptDerivedCamera"), sizeof(ScriptingObjectPtr), 5);
    // Five slots are enough for three cameras, so the element class is the only ground for
    // refusal.
    ExpectCameraRenderRaise(CatchManaged([&] { fill(derived); }), "ArrayTypeMismatchException",
        "Attempted to access an element as a type incompatible with the array.", "an array of a derived class");
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(GetScriptingArrayElementObject(derived, i), nullptr) << "element " << i;
    // Sets back the ID written through the test access, so teardown does not meet a camera that
    // still names the texture.
    CameraComponentTestAccess::SetTargetTextureID(*offScreen, 0);
}

TEST_F(CameraRenderBindings, ABufferAddedTwiceAndRemovedOnceLeavesNeitherEntryAndDropsBothReferences)
{
    Camera* camera = MakeCamera();
    ScriptingObjectPtr self = WrapperOf(camera);
    ScriptingObjectPtr wrapper = NewCommandBuffer();
    // Stays usable after the camera drops its entries, because the script's wrapper keeps its own
    // reference until the release at the end.
    RenderingCommandBuffer& buffer = *CommandBufferOrNull(wrapper);
    auto add = CameraRenderBinding<CameraRenderEventBufferCall>("AddCommandBuffer");
    auto remove = CameraRenderBinding<CameraRenderEventBufferCall>("RemoveCommandBuffer");
    auto count = CameraRenderBinding<int32_t(ScriptingObjectPtr)>("get_commandBufferCount");

    add(self, 3, wrapper);
    add(self, 3, wrapper);
    // One reference for the script's wrapper and one for each list entry: 1 + 2 = 3.
    EXPECT_EQ(buffer.GetRefCount(), 3);
    EXPECT_EQ(count(self), 2);
    // Removes every entry of this buffer at the event, not just the first, and each entry gives
    // back its reference: 3 - 2 = 1.
    remove(self, 3, wrapper);
    EXPECT_EQ(buffer.GetRefCount(), 1);
    EXPECT_EQ(count(self), 0);
    // An event without buffers gives an empty array, not null.
    EXPECT_EQ(GetScriptingArrayLength(CameraRenderBinding<ScriptingArrayPtr(ScriptingObjectPtr, int32_t)>("GetCommandBuffers")(self, 3)), 0);
    ReleaseCommandBuffer(wrapper);
}

TEST_F(CameraRenderBindings, GetCommandBuffersGivesFreshWrappersEachOwningAReferenceThatOutlivesTheCamerasList)
{
    Camera* camera = MakeCamera();
    ScriptingObjectPtr self = WrapperOf(camera);
    ScriptingObjectPtr first = NewCommandBuffer();
    ScriptingObjectPtr second = NewCommandBuffer();
    RenderingCommandBuffer& firstBuffer = *CommandBufferOrNull(first);
    auto add = CameraRenderBinding<CameraRenderEventBufferCall>("AddCommandBuffer");
    auto get = CameraRenderBinding<ScriptingArrayPtr(ScriptingObjectPtr, int32_t)>("GetCommandBuffers");
    add(self, 7, first);
    add(self, 7, second);
    // A second entry for the first buffer at another event. It adds a reference but must not show
    // up in the arrays for event 7, which hold two elements.
    add(self, 8, first);

    // Asked twice with nothing changed between, to show that each call makes its own wrappers
    // around the same buffers.
    ScriptingArrayPtr once = get(self, 7);
    ScriptingArrayPtr again = get(self, 7);
    ASSERT_EQ(GetScriptingArrayLength(once), 2);
    ASSERT_EQ(GetScriptingArrayLength(again), 2);
    EXPECT_EQ(CommandBufferOrNull(GetScriptingArrayElementObject(once, 0)), &firstBuffer) << "list order";
    EXPECT_EQ(CommandBufferOrNull(GetScriptingArrayElementObject(once, 1)), CommandBufferOrNull(second));
    EXPECT_NE(GetScriptingArrayElementObject(once, 0), GetScriptingArrayElementObject(again, 0)) << "distinct objects";
    EXPECT_NE(GetScriptingArrayElementObject(once, 0), first);
    // One for the script's wrapper, two list entries, two returned wrappers.
    EXPECT_EQ(firstBuffer.GetRefCount(), 5);

    CameraRenderBinding<void(ScriptingObjectPtr)>("RemoveAllCommandBuffers")(self);
    EXPECT_EQ(CameraRenderBinding<int32_t(ScriptingObjectPtr)>("get_commandBufferCount")(self), 0);
    // Only the two list entries, at events 7 and 8, are given back: 5 - 2 = 3.
    EXPECT_EQ(firstBuffer.GetRefCount(), 3) << "the returned wrappers keep theirs";
    // Each of the four returned wrappers owns a reference and is released by itself. Two of them
    // hold the first buffer, which brings it from 3 to 1.
    for (ScriptingArrayPtr array : {once, again})
        for (int32_t i = 0; i < 2; ++i)
            ReleaseCommandBuffer(GetScriptingArrayElementObject(array, i));
    EXPECT_EQ(firstBuffer.GetRefCount(), 1);
    ReleaseCommandBuffer(first);
    ReleaseCommandBuffer(second);
}

TEST_F(CameraRenderBindings, RemovingTheBuffersOfOneEventLeavesTheOthers)
{
    Camera* camera = MakeCamera();
    ScriptingObjectPtr self = WrapperOf(camera);
    ScriptingObjectPtr wrapper = NewCommandBuffer();
    auto add = CameraRenderBinding<CameraRenderEventBufferCall>("AddCommandBuffer");
    add(self, 1, wrapper);
    add(self, 2, wrapper);
    CameraRenderBinding<void(ScriptingObjectPtr, int32_t)>("RemoveCommandBuffers")(self, 1);
    EXPECT_EQ(CameraRenderBinding<int32_t(ScriptingObjectPtr)>("get_commandBufferCount")(self), 1);
    // The script's wrapper and the entry left at event 2: 1 + 1 = 2.
    EXPECT_EQ(CommandBufferOrNull(wrapper)->GetRefCount(), 2);
    // Empties the camera's list before the wrapper gives up its reference, so no entry still holds
    // the buffer when the test ends.
    CameraRenderBinding<void(ScriptingObjectPtr)>("RemoveAllCommandBuffers")(self);
    ReleaseCommandBuffer(wrapper);
}

// On a destroyed camera: what the call checks first is raised or logged with its own text, so the
// camera was not looked at; what passes the check reaches the camera and raises there.
TEST_F(CameraRenderBindings, ArgumentsAreCheckedBeforeTheCamera)
{
    ScriptingObjectPtr destroyed = Destroyed();
    // InitBuffer never runs on this wrapper, so its native pointer stays null. The binding must
    // treat it like a null argument.
    ScriptingObjectPtr releasedBuffer = m_Runtime.NewWrapper(m_Runtime.Class("QueltEngine.Rendering", "CommandBuffer"), nullptr);
    ScriptingClassPtr bufferClass = m_Runtime.EngineClass("RenderBuffer");
    const RenderBuffer depth;

    // The message needs to be only a part of the logged text, so whatever the log puts around it
    // does not matter.
    struct LoggedCase
    {
        const char* what;
        std::function<void()> call;
        const char* message;
    };
    // The colour counts 0 and 9 lie just outside the accepted range of 1 to 8, and a null array is
    // refused with the same text. The source given to CopyFrom is a destroyed wrapper, not a null
    // reference, and still counts as null.
    const LoggedCase logged[] = {
        {"a null render texture cube",
            [&] { EXPECT_FALSE(CameraRenderBinding<bool(ScriptingObjectPtr, ScriptingObjectPtr, int32_t)>("Internal_RenderToCubemapRT")(destroyed, nullptr, 63)); },
            "Cubemap must not be null"},
        {"a null cubemap",
            [&] { EXPECT_FALSE(CameraRenderBinding<bool(ScriptingObjectPtr, ScriptingObjectPtr, int32_t)>("Internal_RenderToCubemapTexture")(destroyed, nullptr, 63)); },
            "Cubemap must not be null"},
        {"a null camera to copy",
            [&] { CameraRenderBinding<void(ScriptingObjectPtr, ScriptingObjectPtr)>("CopyFrom")(destroyed, Destroyed()); },
            "Camera to copy from must not be null"},
        {"no colour buffers",
            [&] { CameraRenderBinding<void(ScriptingObjectPtr, ScriptingArrayPtr, const RenderBuffer*)>("SetTargetBuffersMRTImpl")(
                      destroyed, m_Runtime.NewArray(bufferClass, 16, 0), &depth); },
            "Invalid color buffer count for SetTargetBuffers"},
        {"nine colour buffers",
            [&] { CameraRenderBinding<void(ScriptingObjectPtr, ScriptingArrayPtr, const RenderBuffer*)>("SetTargetBuffersMRTImpl")(
                      destroyed, m_Runtime.NewArray(bufferClass, 16, 9), &depth); },
            "Invalid color buffer count for SetTargetBuffers"},
        {"a null colour array",
            [&] { CameraRenderBinding<void(ScriptingObjectPtr, ScriptingArrayPtr, const RenderBuffer*)>("SetTargetBuffersMRTImpl")(
                      destroyed, nullptr, &depth); },
            "Invalid color buffer count for SetTargetBuffers"},
    };
    for (const LoggedCase& entry : logged)
    {
        // Had the binding looked up the destroyed camera first, it would have raised. No exception
        // and one logged error together show that the argument was checked first.
        EXPECT_FALSE(CatchManaged(entry.call).has_value()) << entry.what;
        const std::vector<std::string> errors = m_Runtime.TakeLoggedErrors();
        // Exactly one error per case, which also requires that taking the errors empties the log
        // for the next case. The ASSERT guards the index below.
        ASSERT_EQ(errors.size(), 1u) << entry.what;
        EXPECT_NE(errors[0].find(entry.message), std::string::npos) << entry.what << ": " << errors[0];
    }

    // The text tells the two failures apart: GetRef for the buffer argument, an empty message for
    // the camera.
    ExpectCameraRenderRaise(CatchManaged([&] { CameraRenderBinding<CameraRenderEventBufferCall>("AddCommandBuffer")(destroyed, 0, releasedBuffer); }),
        "NullReferenceException", "GetRef", "adding a released buffer");
    ExpectCameraRenderRaise(CatchManaged([&] { CameraRenderBinding<CameraRenderEventBufferCall>("RemoveCommandBuffer")(destroyed, 0, nullptr); }),
        "NullReferenceException", "GetRef", "removing a null buffer");

    ScriptingObjectPtr live = NewCommandBuffer();
    // The same call with a good buffer passes the argument check, so now the camera raises.
    ExpectCameraRenderRaise(CatchManaged([&] { CameraRenderBinding<CameraRenderEventBufferCall>("AddCommandBuffer")(destroyed, 0, live); }),
        "NullReferenceException", "", "a live buffer on a destroyed camera");
    // Still only the wrapper's reference: a call that fails on the camera must not leave the
    // buffer with an extra one.
    EXPECT_EQ(CommandBufferOrNull(live)->GetRefCount(), 1) << "nothing taken";
    ReleaseCommandBuffer(live);
    ExpectCameraRenderRaise(CatchManaged([&] { CameraRenderBinding<void(ScriptingObjectPtr)>("Render")(destroyed); }),
        "NullReferenceException", "", "rendering a destroyed camera");
    ExpectCameraRenderRaise(CatchManaged([&] { CameraRenderBinding<ScriptingArrayPtr(ScriptingObjectPtr)>("GetCameraBufferWarnings")(destroyed); }),
        "NullReferenceException", "", "the warnings of a destroyed camera");
}

// Screen surfaces (texture ID 0): the camera takes one to eight of them as its explicit targets;
// a refused count keeps what it had.
TEST_F(CameraRenderBindings, TargetBuffersReachTheCameraForOneToEightColoursOnly)
{
    Camera* camera = MakeCameraObject();
    ScriptingObjectPtr self = WrapperOf(camera);
    // Nine valid surfaces, so the array of nine is refused for its count and not for an empty
    // element.
    RenderSurface surfaces[9] = {};
    for (RenderSurface& surface : surfaces)
    {
        surface.m_ColorSurface = true;
        surface.m_BackBuffer = true;
    }
    RenderSurface depthSurface{};
    depthSurface.m_BackBuffer = true;
    RenderBuffer depth;
    depth.surface = &depthSurface;
    // Element i points at surfaces[i], so count must not exceed 9. The elements are values stored
    // in the array itself, which is why they are written through an element pointer.
    const auto colours = [&](int32_t count) {
        ScriptingArrayPtr array = m_Runtime.NewArray(m_Runtime.EngineClass("RenderBuffer"), sizeof(RenderBuffer), count);
        for (int32_t i = 0; i < count; ++i)
            static_cast<RenderBuffer*>(GetScriptingArrayElementPtr(array, i, sizeof(RenderBuffer)))->surface = &surfaces[i];
        return array;
    };
    auto setMRT = CameraRenderBinding<void(ScriptingObjectPtr, ScriptingArrayPtr, const RenderBuffer*)>("SetTargetBuffersMRTImpl");
    auto setOne = CameraRenderBinding<void(ScriptingObjectPtr, const RenderBuffer*, const RenderBuffer*)>("SetTargetBuffersImpl");

    setMRT(self, colours(3), &depth);
    ASSERT_EQ(camera->GetTargetColorBufferCount(), 3);
    // The camera keeps the order and the surface pointers themselves, so the surfaces must live as
    // long as it uses them.
    EXPECT_EQ(camera->GetTargetColorBuffer(2), &surfaces[2]);
    setMRT(self, colours(9), &depth);
    EXPECT_EQ(m_Runtime.TakeLoggedErrors().size(), 1u);
    EXPECT_EQ(camera->GetTargetColorBufferCount(), 3) << "nine colours change nothing";
    setMRT(self, colours(8), &depth);
    EXPECT_EQ(camera->GetTargetColorBufferCount(), 8);
    RenderBuffer single;
    single.surface = &surfaces[5];
    // Replaces all eight targets with one. Surface 5 is used because slot 0 held surface 0 after
    // the previous call, so a stale slot would be noticed.
    setOne(self, &single, &depth);
    EXPECT_EQ(camera->GetTargetColorBufferCount(), 1);
    EXPECT_EQ(camera->GetTargetColorBuffer(0), &surfaces[5]);
    // Done while the local surfaces still exist, because the camera holds pointers to them.
    camera->SetTargetTexture(nullptr);
}

TEST_F(CameraRenderBindings, TheMainCameraIsTheEnabledCameraOfAGameObjectTaggedMainCamera)
{
    auto getMain = CameraRenderBinding<ScriptingObjectPtr()>("get_main");
    // An enabled camera without the tag, so the null below comes from the tag and not from a lack
    // of cameras.
    MakeCameraObject();
    EXPECT_EQ(getMain(), nullptr) << "no tagged camera";
    // Tagged before its GameObject is activated, so the camera becomes active with the tag already
    // in place.
    Camera* tagged = MakeCameraObject(false);
    tagged->GetGameObjectPtr()->SetTag(5);
    tagged->GetGameObjectPtr()->Activate();
    EXPECT_EQ(getMain(), WrapperOf(tagged));
    // The GameObject stays active and tagged; disabling the component alone is enough to drop it.
    tagged->SetEnabled(false);
    EXPECT_EQ(getMain(), nullptr) << "a disabled camera";
}

TEST_F(CameraRenderBindings, SetupCurrentWithoutACameraLeavesNoCurrentCamera)
{
    Camera* camera = ListedCamera(0.0f);
    // A current camera is set first, so the null below shows a change and not the starting state.
    GetRenderManager()->SetCurrentCamera(camera, nullptr);
    EXPECT_EQ(CameraRenderBinding<ScriptingObjectPtr()>("get_current")(), WrapperOf(camera));
    // Unlike Render, this binding takes a destroyed wrapper as no camera and does not raise.
    CameraRenderBinding<void(ScriptingObjectPtr)>("SetupCurrent")(Destroyed());
    EXPECT_EQ(CameraRenderBinding<ScriptingObjectPtr()>("get_current")(), nullptr);
    EXPECT_EQ(RenderTexture::GetActive(), nullptr) << "the back buffer is the target";
}

// Picking: a box one unit in front of a camera at the origin, looking along +z.
TEST_F(CameraRenderBindings, PickingAsksPhysicsOnlyForAUsableRayAndReturnsTheHitObject)
{
    Camera* camera = MakeCamera();
    ScriptingObjectPtr self = WrapperOf(camera);
    GameObject* target = Make<GameObject>();
    target->Reset();
    // The near face is 4 units from the ray's origin, so the distance of 3 below stops short of
    // the box.
    const float min[3] = {-1.0f, -1.0f, 4.0f};
    const float max[3] = {1.0f, 1.0f, 6.0f};
    auto pick = CameraRenderBinding<CameraRenderPickCall>("INTERNAL_CALL_RaycastTry");
    const Ray forward(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 3.0f));

    // The ray is usable and the camera destroyed, yet nothing is raised. The same call raises at
    // the end of the test, once physics is installed.
    EXPECT_EQ(pick(Destroyed(), &forward, 100.0f), nullptr) << "no physics: null before the camera";
    m_RayCaster.AddBox(min, max, 0, target->GetInstanceID());
    m_RayCaster.Install();

    // A null result alone cannot tell a refused ray from a miss, so each case also states whether
    // physics must be asked.
    struct PickCase
    {
        const char* what;
        Ray ray;
        float distance;
        bool asksPhysics;
        bool hits;
    };
    // The forward direction has length 3, but the distance counts in world units: 3 ends before
    // the face at 4, while 3 times the unnormalised direction would reach z = 9 and hit. A
    // direction of length 5e-6 is not zero but is refused like one.
    const PickCase cases[] = {
        {"a hit along an unnormalised direction", forward, 100.0f, true, true},
        {"the box beyond the distance", forward, 3.0f, true, false},
        {"distance 0", forward, 0.0f, false, false},
        {"a negative distance", forward, -1.0f, false, false},
        {"a zero direction", Ray(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)), 100.0f, false, false},
        {"a direction too short", Ray(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 5e-6f)), 100.0f, false, false},
    };
    for (const PickCase& entry : cases)
    {
        // The counter runs on through all cases, so only the difference belongs to this one.
        const int32_t before = m_RayCaster.GetRaycastCount3D();
        EXPECT_EQ(pick(self, &entry.ray, entry.distance), entry.hits ? WrapperOf(target) : nullptr) << entry.what;
        EXPECT_EQ(m_RayCaster.GetRaycastCount3D() - before, entry.asksPhysics ? 1 : 0) << entry.what;
    }
    EXPECT_EQ(m_RayCaster.GetLastTriggerMode(), 0);
    ExpectCameraRenderRaise(CatchManaged([&] { pick(Destroyed(), &forward, 100.0f); }), "NullReferenceException", "",
        "a usable ray on a destroyed camera");
}

// A layer is picked only if its bit is set in both the culling mask and the event mask, and layer
// 2 not even then.
TEST_F(CameraRenderBindings, PickingSkipsLayerTwoAndLayersOutsideBothCameraMasks)
{
    Camera* camera = MakeCamera();
    ScriptingObjectPtr self = WrapperOf(camera);
    auto pick = CameraRenderBinding<CameraRenderPickCall>("INTERNAL_CALL_RaycastTry");
    const Ray forward(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f));
    m_RayCaster.Install();

    struct LayerCase
    {
        const char* what;
        int32_t layer;
        uint32_t cullingMask;
        uint32_t eventMask;
        bool picked;
    };
    // The mask ~(1u << 5) is 0xFFFFFFDF, which lacks only layer 5, so each of those two cases
    // fails on one mask alone. Layer 31 uses the top bit, 0x80000000, as the sole bit in both
    // masks.
    const LayerCase cases[] = {
        {"layer 0 in both masks", 0, 0xFFFFFFFFu, 0xFFFFFFFFu, true},
        {"layer 2 is never picked", 2, 0xFFFFFFFFu, 0xFFFFFFFFu, false},
        {"a layer the camera does not render", 5, ~(1u << 5), 0xFFFFFFFFu, false},
        {"a layer the camera sends no events to", 5, 0xFFFFFFFFu, ~(1u << 5), false},
        {"layer 31 in both masks", 31, 1u << 31, 1u << 31, true},
    };
    for (const LayerCase& entry : cases)
    {
        GameObject* target = Make<GameObject>();
        target->Reset();
        // Every case puts its box in the same place, so the previous one must go or it could be
        // hit instead.
        m_RayCaster.Clear();
        const float min[3] = {-1.0f, -1.0f, 2.0f};
        const float max[3] = {1.0f, 1.0f, 3.0f};
        // The layer is given to the caster with the box; the GameObject's own layer is not set
        // here.
        m_RayCaster.AddBox(min, max, entry.layer, target->GetInstanceID());
        camera->SetCullingMask(entry.cullingMask);
        camera->SetEventMask(entry.eventMask);
        EXPECT_EQ(pick(self, &forward, 50.0f), entry.picked ? WrapperOf(target) : nullptr) << entry.what;
    }
}

TEST_F(CameraRenderBindings, TwoDimensionalPickingAsksTheTwoDimensionalSceneOnly)
{
    Camera* camera = MakeCamera();
    ScriptingObjectPtr self = WrapperOf(camera);
    GameObject* flat = Make<GameObject>();
    flat->Reset();
    // Starts at z = -10 and meets the box's face at z = -0.5 after 9.5 units, well within the
    // distance of 50.
    const Ray forward(Vector3f(0.0f, 0.0f, -10.0f), Vector3f(0.0f, 0.0f, 1.0f));
    auto pick2D = CameraRenderBinding<CameraRenderPickCall>("INTERNAL_CALL_RaycastTry2D");
    auto pick3D = CameraRenderBinding<CameraRenderPickCall>("INTERNAL_CALL_RaycastTry");
    m_RayCaster.Install();
    EXPECT_EQ(pick2D(self, &forward, 50.0f), nullptr) << "no 2D scene";
    // With no 2D scene, the null comes without a 2D ray being cast.
    EXPECT_EQ(m_RayCaster.GetRaycastCount2D(), 0);

    const float min[3] = {-1.0f, -1.0f, -0.5f};
    const float max[3] = {1.0f, 1.0f, 0.5f};
    m_RayCaster.AddBox2D(min, max, 0, flat->GetInstanceID());
    EXPECT_EQ(pick2D(self, &forward, 50.0f), WrapperOf(flat));
    EXPECT_EQ(pick3D(self, &forward, 50.0f), nullptr) << "the 3D scene has no box";
    // Checked after both picks: the 2D pick cast one ray and the 3D pick added none.
    EXPECT_EQ(m_RayCaster.GetRaycastCount2D(), 1);
    // A hit that names no GameObject gives null.
    m_RayCaster.Clear();
    // The same box with instance ID 0, so the ray still meets a shape but there is no object to
    // return.
    m_RayCaster.AddBox2D(min, max, 0, 0);
    EXPECT_EQ(pick2D(self, &forward, 50.0f), nullptr);
}
} // namespace
