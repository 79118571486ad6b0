// The avatar mask API from scripts on the real managed runtime: masks made with `new` start with
// every body part and no entries, transform paths enter below the transform a script names and
// leave the same way, indices outside the lists are logged and change nothing, and a null or
// destroyed mask raises before it is touched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Animation/Components/AvatarMask.h"
#include "Runtime/Animation/Scripting/AnimationModuleBindings.h"
#include "Runtime/Animation/Scripting/Tests/ScriptCallProbes.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// Starts a runtime with a small hierarchy and keeps a record of the masks the tests make. A mask
// made by a script belongs to no scene object, so the fixture holds it through a strong handle and
// destroys its native half in TearDown.
class AvatarMaskScriptTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The runtime must be up before the bindings are registered, and both must be done before
        // the first script call.
        ASSERT_TRUE(m_Scene.Start());
        RegisterObjectBindings();
        RegisterAnimationModuleBindings();
        // Root with Arm (holding Hand), Leg and Armor.
        GameObject& root = m_Scene.MakeGameObject("Root");
        // Creation order matters: the recursive additions below expect Arm, Hand, Leg and Armor in
        // this order.
        GameObject& arm = m_Scene.MakeGameObject("Arm", &root);
        m_Scene.MakeGameObject("Hand", &arm);
        m_Scene.MakeGameObject("Leg", &root);
        m_Scene.MakeGameObject("Armor", &root);
        m_Root = GetOrCreateManagedWrapper(root.GetTransform());
        m_Arm = GetOrCreateManagedWrapper(arm.GetTransform());
    }

    void TearDown() override
    {
        for (ScriptingGCHandleRecord& handle : m_Held)
        {
            // A test may have destroyed its mask already; the pointer is then null and only the
            // handle is left to release. The handle must be released last, because the mask is
            // reached through it.
            if (Object* mask = static_cast<Object*>(GetWrapperNativePointer(GetScriptingGCHandleRecordTarget(handle))))
                DestroyObjectInstance(mask);
            ReleaseScriptingGCHandle(handle);
        }
    }

    // The strong handle keeps the managed mask from being collected between script calls, while
    // the test itself holds only a raw pointer.
    ScriptingObjectPtr MakeMask()
    {
        ScriptingObjectPtr mask = CallTestScript("AvatarMaskCalls", "Make", nullptr);
        m_Held.emplace_back();
        AcquireStrongScriptingGCHandle(m_Held.back(), mask);
        return mask;
    }

    // Serves the script methods that take a mask, a transform and a recursion flag, and returns
    // their text. The flag is a value type, so its address is passed; the parameter lives until
    // the call is over.
    std::string Call(const char* method, ScriptingObjectPtr mask, ScriptingObjectPtr transform, bool recursive)
    {
        void* arguments[] = {mask, transform, &recursive};
        return Text(CallTestScript("AvatarMaskCalls", method, arguments));
    }

    // The text is the number of entries, a colon, then path=state pairs separated by "|". An empty
    // path shows as "()", and a mask without entries gives "0:".
    std::string Entries(ScriptingObjectPtr mask)
    {
        void* arguments[] = {mask};
        return Text(CallTestScript("AvatarMaskCalls", "Entries", arguments));
    }

    BehaviourTestScene m_Scene;
    ScriptingObjectPtr m_Root = nullptr;
    ScriptingObjectPtr m_Arm = nullptr;
    std::vector<ScriptingGCHandleRecord> m_Held;
};
} // namespace

TEST_F(AvatarMaskScriptTest, ANewMaskHasEveryBodyPartAndFeetIKFollowsBothFeet)
{
    ScriptingObjectPtr mask = MakeMask();
    ASSERT_NE(GetWrapperNativePointer(mask), nullptr);
    void* arguments[] = {mask};
    // One digit for each of the 13 body parts, part 0 on the left, then whether feet IK is on.
    EXPECT_EQ(Text(CallTestScript("AvatarMaskCalls", "Parts", arguments)), "1111111111111 ik");
    EXPECT_EQ(Entries(mask), "0:");

    const struct
    {
        int32_t part;
        bool active;
        const char* parts;
    } steps[] = {
        {2, false, "1101111111111 ik"},
        {9, false, "1101111110111 no-ik"},
        {9, true, "1101111111111 ik"},
        {10, false, "1101111111011 no-ik"},
        {2, true, "1111111111011 no-ik"},
    };
    for (const auto& step : steps)
    {
        int32_t part = step.part;
        bool active = step.active;
        void* setArguments[] = {mask, &part, &active};
        CallTestScript("AvatarMaskCalls", "SetPart", setArguments);
        EXPECT_EQ(Text(CallTestScript("AvatarMaskCalls", "Parts", arguments)), step.parts) << step.part;
    }

    // 13 is the first index past the last part.
    for (int32_t part : {-1, 13, 1000})
    {
        LogCapture log;
        // Writing false would show up as a new 0 in the final comparison if an index outside the
        // range reached some part after all.
        bool active = false;
        void* setArguments[] = {mask, &part, &active};
        CallTestScript("AvatarMaskCalls", "SetPart", setArguments);
        void* getArguments[] = {mask, &part};
        EXPECT_FALSE(Unboxed<bool>(CallTestScript("AvatarMaskCalls", "GetPart", getArguments))) << part;
        EXPECT_TRUE(log.Contains("Invalid BodyPart Index")) << part;
    }
    EXPECT_EQ(Text(CallTestScript("AvatarMaskCalls", "Parts", arguments)), "1111111111011 no-ik");
}

TEST_F(AvatarMaskScriptTest, TransformPathsEnterBelowTheHierarchyRootAndLeaveByPrefix)
{
    ScriptingObjectPtr mask = MakeMask();
    EXPECT_EQ(Call("Add", mask, m_Arm, false), "1: Arm=1");
    // Pre-order below the root, the root's own path empty; a path already there enters again.
    EXPECT_EQ(Call("Add", mask, m_Root, true), "6: Arm=1|()=1|Arm=1|Arm/Hand=1|Leg=1|Armor=1");
    // Without recursion the root's empty path matches only the entry that is itself empty, not
    // every path as it does as a prefix further down.
    EXPECT_EQ(Call("Remove", mask, m_Root, false), "5: Arm=1|Arm=1|Arm/Hand=1|Leg=1|Armor=1");
    EXPECT_EQ(Call("Remove", mask, m_Arm, false), "3: Arm/Hand=1|Leg=1|Armor=1") << "exactly the path, every copy";
    // A recursive removal is a byte prefix: the sibling whose name extends "Arm" goes too.
    EXPECT_EQ(Call("Remove", mask, m_Arm, true), "1: Leg=1");
    EXPECT_EQ(Call("Add", mask, m_Arm, true), "3: Leg=1|Arm=1|Arm/Hand=1");
    EXPECT_EQ(Call("Remove", mask, m_Root, true), "0:") << "the root's empty path removes every entry";

    void* twoArguments[] = {mask, nullptr};
    int32_t count = 2;
    // The array keeps the address of count, so setting count to -3 later changes the argument of
    // the second Resize call as well.
    twoArguments[1] = &count;
    // Entries made by resizing start with an empty path and state 0, unlike added transforms,
    // which start at 1.
    EXPECT_EQ(Text(CallTestScript("AvatarMaskCalls", "Resize", twoArguments)), "2: ()=0|()=0");
    int32_t index = 1;
    bool active = true;
    void* writeArguments[] = {mask, &index, ScriptingStringFromUTF8("Arm/Hand"), &active};
    EXPECT_EQ(Text(CallTestScript("AvatarMaskCalls", "WriteAndRead", writeArguments)), "[Arm/Hand] True");
    // A negative count empties the list, just as zero would.
    count = -3;
    EXPECT_EQ(Text(CallTestScript("AvatarMaskCalls", "Resize", twoArguments)), "0:");
}

TEST_F(AvatarMaskScriptTest, IndicesOutsideTheEntriesAreLoggedAndChangeNothing)
{
    ScriptingObjectPtr mask = MakeMask();
    Call("Add", mask, m_Root, true);
    const std::string before = Entries(mask);
    // The mask holds five entries, 0 to 4, so 5 is the first index outside. All of them are
    // active, so a stray write of "Elsewhere" with false would change the text compared below.
    for (int32_t index : {-1, 5, 100000})
    {
        LogCapture log;
        bool active = false;
        void* arguments[] = {mask, &index, ScriptingStringFromUTF8("Elsewhere"), &active};
        EXPECT_EQ(Text(CallTestScript("AvatarMaskCalls", "WriteAndRead", arguments)), "[] False") << index;
        EXPECT_TRUE(log.Contains("Invalid Transform Index")) << index;
        EXPECT_EQ(Entries(mask), before) << index;
    }
}

TEST_F(AvatarMaskScriptTest, ANullOrDestroyedMaskAndANullTransformRaiseTheNullReferenceException)
{
    const std::string everyCallRaises = "NullReferenceException NullReferenceException NullReferenceException "
                                        "NullReferenceException NullReferenceException NullReferenceException "
                                        "NullReferenceException NullReferenceException NullReferenceException "
                                        "NullReferenceException";
    void* nullMask[] = {nullptr, m_Root};
    EXPECT_EQ(Text(CallTestScript("AvatarMaskCalls", "EveryCall", nullMask)), everyCallRaises);

    ScriptingObjectPtr mask = MakeMask();
    void* nullTransform[] = {mask, nullptr};
    // Only the fifth and sixth calls raise for a null transform. The others succeed on the valid
    // mask.
    EXPECT_EQ(Text(CallTestScript("AvatarMaskCalls", "EveryCall", nullTransform)),
        "none none none none NullReferenceException NullReferenceException none none none none");

    // The native mask is destroyed while the fixture's handle keeps the managed one, so the calls
    // below get a wrapper without a native object. TearDown then finds a null pointer and skips
    // the destruction.
    DestroyObjectInstance(static_cast<Object*>(GetWrapperNativePointer(mask)));
    void* destroyed[] = {mask, m_Root};
    EXPECT_EQ(Text(CallTestScript("AvatarMaskCalls", "EveryCall", destroyed)), everyCallRaises);
}
