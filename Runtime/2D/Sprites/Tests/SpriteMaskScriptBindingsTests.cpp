// The sprite mask's internal calls: the 15 names in their table's order, and the calls run on a
// real mask through its managed wrapper on the test runtime: the sprite by wrapper, the cutoff's
// clamp, the range switch, both ends' orders in 16 bits with the back end kept behind the front,
// and the bounds of the mask's sprite.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteMask.h"
#include "Runtime/2D/Sprites/SpriteMaskScriptBindings.h"
#include "Runtime/2D/Sprites/Tests/SpriteRendererTestFixture.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/MonoManagerTestScope.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"

namespace
{
struct CapturedCall
{
    std::string name;
    const void* function;
};

// The sink is a plain function pointer with no context argument, so the calls it receives are
// gathered in this one static list.
std::vector<CapturedCall>& Captured()
{
    static std::vector<CapturedCall> s_Captured;
    return s_Captured;
}

void Capture(const char* name, const void* function)
{
    Captured().push_back({name, function});
}

// Swaps in the capturing sink, runs the registration and puts the previous sink back, so later
// registrations do not land in the list. Clearing first matters because every MaskCall lookup
// registers again and the names would otherwise pile up. The caller gets a copy of the list.
std::vector<CapturedCall> CaptureSpriteMaskCalls()
{
    Captured().clear();
    const InternalCallSink previous = ExchangeInternalCallSink(&Capture);
    RegisterSpriteMaskBindings();
    ExchangeInternalCallSink(previous);
    return Captured();
}

// Finds a binding by its member name and returns its address as the function type the caller
// names. Nothing checks that type, so it must match the binding's real signature, such as
// void(ScriptingObjectPtr, float) for set_alphaCutoff.
template<class Function>
Function* MaskCall(const char* member)
{
    for (const CapturedCall& call : CaptureSpriteMaskCalls())
        if (call.name == std::string("QueltEngine.SpriteMask::") + member)
            return reinterpret_cast<Function*>(const_cast<void*>(call.function));
    ADD_FAILURE() << member;
    return nullptr;
}

class SpriteMaskBindings : public SpriteRendererTest
{
protected:
    void RegisterHandlers(MessageHandlerTable& table) override
    {
        SpriteRendererTest::RegisterHandlers(table);
        SpriteMask::InitializeClass();
    }
    // The mask's class goes before the base fixture's classes, the reverse of the order of
    // registration.
    void TearDownClasses() override
    {
        SpriteMask::CleanupClass();
        SpriteRendererTest::TearDownClasses();
    }
    void SetUp() override
    {
        SpriteRendererTest::SetUp();
        m_Scripts = std::make_unique<MonoManagerTestScope>();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no binding is called
        // without a running script runtime.
        ASSERT_TRUE(m_Scripts->Start());
    }
    void TearDown() override
    {
        // The base fixture tears down first, while the script runtime is still up; only then is
        // the runtime released.
        SpriteRendererTest::TearDown();
        m_Scripts.reset();
    }

    std::unique_ptr<MonoManagerTestScope> m_Scripts;
};
} // namespace

TEST(SpriteMaskBindingNames, RegistersTheFifteenCallsInOrder)
{
    const std::vector<std::string> members = {"get_sprite", "set_sprite", "get_alphaCutoff", "set_alphaCutoff",
        "get_isCustomRangeActive", "set_isCustomRangeActive", "get_frontSortingLayerID", "set_frontSortingLayerID",
        "get_frontSortingOrder", "set_frontSortingOrder", "get_backSortingLayerID", "set_backSortingLayerID",
        "get_backSortingOrder", "set_backSortingOrder", "INTERNAL_CALL_GetSpriteBounds"};
    std::vector<std::string> registered;
    for (const CapturedCall& call : CaptureSpriteMaskCalls())
    {
        EXPECT_NE(call.function, nullptr) << call.name;
        registered.push_back(call.name);
    }
    std::vector<std::string> expected;
    for (const std::string& member : members)
        expected.push_back("QueltEngine.SpriteMask::" + member);
    // Comparing the whole lists catches a missing, an extra and a misplaced name alike.
    EXPECT_EQ(registered, expected);
}

TEST_F(SpriteMaskBindings, TheCallsReachARealMask)
{
    Sprite* sprite = MakeSprite(Rectf(0, 0, 64, 32));
    SpriteMask& mask = *Add<SpriteMask>(*MakeNode("mask"));
    ScriptingObjectPtr self = GetManagedWrapperForInstanceID(mask.GetInstanceID());
    ASSERT_NE(self, nullptr) << "the managed SpriteMask class stands for class 331";
    ScriptingObjectPtr spriteWrapper = GetManagedWrapperForInstanceID(sprite->GetInstanceID());
    ASSERT_NE(spriteWrapper, nullptr);

    MaskCall<void(ScriptingObjectPtr, ScriptingObjectPtr)>("set_sprite")(self, spriteWrapper);
    // Read from the native mask, so the setter is checked without relying on the getter.
    EXPECT_EQ(mask.GetSpriteInstanceID(), sprite->GetInstanceID());
    EXPECT_EQ(GetInstanceIDOfWrapper(MaskCall<ScriptingObjectPtr(ScriptingObjectPtr)>("get_sprite")(self)),
        sprite->GetInstanceID());

    MaskCall<void(ScriptingObjectPtr, float)>("set_alphaCutoff")(self, 3.0f);
    EXPECT_FLOAT_EQ(MaskCall<float(ScriptingObjectPtr)>("get_alphaCutoff")(self), 1.0f);

    MaskCall<void(ScriptingObjectPtr, bool)>("set_isCustomRangeActive")(self, true);
    EXPECT_TRUE(MaskCall<bool(ScriptingObjectPtr)>("get_isCustomRangeActive")(self));
    // 40000 is above the signed 16-bit limit of 32767 and comes back as 40000 - 65536 = -25536.
    MaskCall<void(ScriptingObjectPtr, int32_t)>("set_frontSortingOrder")(self, 40000);
    EXPECT_EQ(MaskCall<int32_t(ScriptingObjectPtr)>("get_frontSortingOrder")(self), -25536) << "16 bits, sign-extended";
    // An order of 0 would lie in front of -25536, so the back end is pulled down to the front
    // end's value.
    MaskCall<void(ScriptingObjectPtr, int32_t)>("set_backSortingOrder")(self, 0);
    EXPECT_EQ(MaskCall<int32_t(ScriptingObjectPtr)>("get_backSortingOrder")(self), -25536) << "kept behind the front";
    EXPECT_EQ(MaskCall<int32_t(ScriptingObjectPtr)>("get_frontSortingLayerID")(self), 0);

    AABB bounds;
    MaskCall<void(ScriptingObjectPtr, AABB*)>("INTERNAL_CALL_GetSpriteBounds")(self, &bounds);
    // Extents are half sizes: 64 x 32 pixels at 100 pixels per unit measure 0.64 x 0.32.
    EXPECT_FLOAT_EQ(bounds.m_Extent.x, 0.32f);
    EXPECT_FLOAT_EQ(bounds.m_Extent.y, 0.16f);
}
