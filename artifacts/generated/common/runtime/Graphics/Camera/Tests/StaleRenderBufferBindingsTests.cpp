// Render buffers a script keeps past its texture's Release or destruction: their surface pointer is
// freed memory. Each call family that takes a render buffer must refuse such a buffer the way it
// refuses a missing one and never read through it, while the same texture's current buffers and
// screen buffers keep working.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Mono/ScriptComponentServicesInstaller.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetArgumentChecks.h"
#include "Runtime/Rendering/Textures/RenderTextures/Tests/RenderTextureTestFixture.h"

namespace
{
template<class Function>
Function* StaleBufferCall(void (*registrar)(), const char* name)
{
    Function* function = FindRegisteredBindingAs<Function>(registrar, name);
    EXPECT_NE(function, nullptr) << name;
    return function;
}

using StaleBufferGetter = void(ScriptingObjectPtr, RenderBuffer*);
using StaleSetRTSimple = void(const RenderBuffer*, const RenderBuffer*, int32_t, int32_t, int32_t);
using StaleSetMRTSimple = void(ScriptingArrayPtr, const RenderBuffer*, int32_t, int32_t, int32_t);
using StaleSetMRTFullSetup = void(ScriptingArrayPtr, const RenderBuffer*, int32_t, int32_t, int32_t, ScriptingArrayPtr,
    ScriptingArrayPtr, int32_t, int32_t);
using StaleActionGetter = int32_t(const RenderBuffer*);
using StaleActionSetter = void(const RenderBuffer*, int32_t);
using StaleNativePointer = void(RenderSurface*, void**);

/// How a kept buffer loses its texture's surfaces.
enum class StaleBufferLoss
{
    kReleased,
    kDestroyed,
};

class StaleRenderBufferBindings : public RenderTextureTest
{
protected:
    void SetUp() override
    {
        RenderTextureTest::SetUp();
        // The render-target checks raise their argument exceptions through these services.
        InstallScriptComponentServices();
    }
    void TearDown() override
    {
        WithdrawScriptComponentServices();
        RenderTexture::SetActive(nullptr);
        RenderTextureTest::TearDown();
    }

    struct KeptBuffers
    {
        RenderBuffer color;
        RenderBuffer depth;
    };

    /// The colour and depth buffers of a created 32 x 32 texture, taken as a script takes them.
    KeptBuffers TakeBuffers(RenderTexture& texture)
    {
        ScriptingObjectPtr self = m_Runtime.WrapperOf(texture);
        KeptBuffers kept;
        StaleBufferCall<StaleBufferGetter>(&RegisterRenderTextureBindings, "QueltEngine.RenderTexture::GetColorBuffer")(
            self, &kept.color);
        StaleBufferCall<StaleBufferGetter>(&RegisterRenderTextureBindings, "QueltEngine.RenderTexture::GetDepthBuffer")(
            self, &kept.depth);
        EXPECT_NE(kept.color.surface, nullptr);
        EXPECT_NE(kept.depth.surface, nullptr);
        return kept;
    }

    /// Buffers of a texture that then loses its surfaces; with `reuse` a second texture is created
    /// afterwards, so the freed memory is likely taken by a live surface of another texture.
    KeptBuffers StaleBuffers(StaleBufferLoss loss, bool reuse = true)
    {
        RenderTexture& texture = *MakeRenderTexture(Desc(32, 32));
        const KeptBuffers kept = TakeBuffers(texture);
        if (loss == StaleBufferLoss::kReleased)
            RenderTexture::Release(&texture);
        else
            DestroyObjectInstance(&texture);
        if (reuse)
        {
            EXPECT_TRUE(MakeRenderTexture(Desc(32, 32))->Create());
        }
        return kept;
    }

    ScriptingArrayPtr BufferArray(const RenderBuffer& buffer)
    {
        ScriptingArrayPtr array = m_Runtime.NewArray(m_Runtime.EngineClass("RenderBuffer"), sizeof(RenderBuffer), 1);
        *static_cast<RenderBuffer*>(GetScriptingArrayElementPtr(array, 0, sizeof(RenderBuffer))) = buffer;
        return array;
    }

    size_t SetupCount() const { return m_Device->m_Setups.size(); }

    FakeScriptingRuntime m_Runtime;
};

constexpr StaleBufferLoss kStaleBufferLosses[] = {StaleBufferLoss::kReleased, StaleBufferLoss::kDestroyed};

const char* StaleLossName(StaleBufferLoss loss)
{
    return loss == StaleBufferLoss::kReleased ? "released" : "destroyed";
}
} // namespace

TEST_F(StaleRenderBufferBindings, SetRenderTargetRefusesAKeptBufferAsABadOneInEveryForm)
{
    auto simple = StaleBufferCall<StaleSetRTSimple>(&RegisterGraphicsBindings, "QueltEngine.Graphics::Internal_SetRTSimple");
    auto mrt = StaleBufferCall<StaleSetMRTSimple>(&RegisterGraphicsBindings, "QueltEngine.Graphics::Internal_SetMRTSimple");
    auto full =
        StaleBufferCall<StaleSetMRTFullSetup>(&RegisterGraphicsBindings, "QueltEngine.Graphics::Internal_SetMRTFullSetup");
    const std::string badColor = "Graphics.SetRenderTarget called with bad color RenderBuffer.";
    const std::string badDepth = "Graphics.SetRenderTarget called with bad depth RenderBuffer.";

    for (StaleBufferLoss loss : kStaleBufferLosses)
    {
        RenderTexture& live = *MakeRenderTexture(Desc(32, 32));
        const KeptBuffers current = TakeBuffers(live);
        const KeptBuffers stale = StaleBuffers(loss);
        const struct
        {
            const char* what;
            RenderBuffer color;
            RenderBuffer depth;
            const std::string& message;
        } cases[] = {
            {"a stale colour", stale.color, current.depth, badColor},
            {"a stale depth", current.color, stale.depth, badDepth},
            {"both stale", stale.color, stale.depth, badDepth},
        };
        for (const auto& row : cases)
        {
            const std::string what = std::string(row.what) + ", " + StaleLossName(loss);
            const size_t before = SetupCount();
            const auto calls = {
                std::function<void()>([&] { simple(&row.color, &row.depth, 0, 0, 0); }),
                std::function<void()>([&] { mrt(BufferArray(row.color), &row.depth, 0, 0, 0); }),
                std::function<void()>([&] { full(BufferArray(row.color), &row.depth, 0, 0, 0, nullptr, nullptr, 1, 1); }),
            };
            for (const auto& call : calls)
            {
                const std::optional<FakeManagedException> raised = CatchManaged(call);
                ASSERT_TRUE(raised.has_value()) << what;
                EXPECT_EQ(raised->className, "ArgumentException") << what;
                EXPECT_EQ(raised->message, row.message) << what;
            }
            EXPECT_EQ(SetupCount(), before) << what << ": nothing is bound";
        }
        // The live texture's own buffers still bind.
        simple(&current.color, &current.depth, 0, 0, 0);
        ASSERT_GT(SetupCount(), 0u);
        EXPECT_EQ(m_Device->m_Setups.back().color[0], live.GetColorSurface());
        EXPECT_EQ(m_Device->m_Setups.back().depth, live.GetDepthSurface());
    }
}

TEST_F(StaleRenderBufferBindings, LoadStoreActionsAndTheNativePointerOfAKeptBufferReadNothingAndKeepNothing)
{
    auto getLoad = StaleBufferCall<StaleActionGetter>(&RegisterGraphicsBindings, "QueltEngine.RenderBufferHelper::GetLoadAction");
    auto setLoad = StaleBufferCall<StaleActionSetter>(&RegisterGraphicsBindings, "QueltEngine.RenderBufferHelper::SetLoadAction");
    auto getStore =
        StaleBufferCall<StaleActionGetter>(&RegisterGraphicsBindings, "QueltEngine.RenderBufferHelper::GetStoreAction");
    auto setStore =
        StaleBufferCall<StaleActionSetter>(&RegisterGraphicsBindings, "QueltEngine.RenderBufferHelper::SetStoreAction");
    auto nativePointer = StaleBufferCall<StaleNativePointer>(&RegisterGraphicsBindings,
        "QueltEngine.RenderBufferHelper::INTERNAL_CALL_GetNativeRenderBufferPtr");

    for (StaleBufferLoss loss : kStaleBufferLosses)
    {
        const KeptBuffers stale = StaleBuffers(loss);
        for (const RenderBuffer& buffer : {stale.color, stale.depth})
        {
            setLoad(&buffer, 2);
            setStore(&buffer, 1);
            EXPECT_EQ(getLoad(&buffer), 0) << StaleLossName(loss);
            EXPECT_EQ(getStore(&buffer), 0) << StaleLossName(loss);
        }
        // The native pointer call has no texture ID: a pointer nothing owns any more reads null
        // (one a live surface took over names that surface, which is safe to ask about).
        const KeptBuffers unowned = StaleBuffers(loss, false);
        for (const RenderBuffer& buffer : {unowned.color, unowned.depth})
        {
            void* native = reinterpret_cast<void*>(uintptr_t(1));
            nativePointer(buffer.surface, &native);
            EXPECT_EQ(native, nullptr) << StaleLossName(loss);
        }
    }

    // A live texture's buffers and the screen's keep their actions.
    RenderTexture& live = *MakeRenderTexture(Desc(32, 32));
    const KeptBuffers current = TakeBuffers(live);
    const RenderBuffer screen{0, m_Device->WindowColor()};
    for (const RenderBuffer& buffer : {current.color, current.depth, screen})
    {
        setLoad(&buffer, 2);
        setStore(&buffer, 1);
        EXPECT_EQ(getLoad(&buffer), 2);
        EXPECT_EQ(getStore(&buffer), 1);
        EXPECT_EQ(buffer.surface->m_LoadAction, 2);
    }
    // The native pointer asks the device about a live surface, not about an unknown one.
    const size_t before = m_Device->GetTrace().GetCalls().size();
    void* native = nullptr;
    nativePointer(current.color.surface, &native);
    EXPECT_GT(m_Device->GetTrace().GetCalls().size(), before) << "a live surface reaches the device";
}
