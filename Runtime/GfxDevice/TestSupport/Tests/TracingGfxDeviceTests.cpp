// The tracing device against the slot table: every slot of the device interface, called through
// the interface, reaches the tracing device and is logged under its number. A slot added to the
// table but missed by a generated class fails here (or does not compile).
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <type_traits>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Math/Color.h"

namespace
{
// Zeroed storage that stands in for every argument passed by reference: the tracing device reads
// none of the records it does not know, and the base bodies find zeros in those it does.
alignas(64) unsigned char g_SlotArgumentStorage[16384];

// Builds one argument from its declared parameter type: the device itself for a GfxDevice, a view
// of the zeroed storage for another reference, and a value-initialised object for the rest, so
// numbers are 0, bools false and pointers null.
template <class T>
T MakeSlotArgument(GfxDevice& device)
{
    using Plain = std::remove_cvref_t<T>;
    // This case must come before the general reference case, since a GfxDevice& is a reference
    // too. A device made of zeroed bytes has no virtual table, so a body that called a slot on it
    // would crash.
    if constexpr (std::is_same_v<Plain, GfxDevice>)
        return device;
    else if constexpr (std::is_reference_v<T>)
    {
        // A type that is only forward-declared here has no sizeof, so the size check is left out
        // for it. A complete type larger than the 16384 bytes stops compilation.
        if constexpr (requires { sizeof(Plain); })
            static_assert(sizeof(Plain) <= sizeof(g_SlotArgumentStorage));
        // The reference arguments of one call share the same bytes, so what a callee writes
        // through one of them shows through the others.
        return *reinterpret_cast<Plain*>(g_SlotArgumentStorage);
    }
    else
        return Plain{};
}

// Calls `function` on the device with neutral arguments and cleans up what the call made.
template <class Class, class Result, class... Arguments>
void CallSlotWithNeutralArguments(GfxDevice& device, Result (Class::*function)(Arguments...))
{
    // Cleared before each slot because a callee may write through a non-const reference, and the
    // next slot would then start from those leftovers instead of zeros.
    std::memset(g_SlotArgumentStorage, 0, sizeof(g_SlotArgumentStorage));
    // Class is GfxDevice or ThreadCapableGfxDevice, whichever table the row came from. The
    // downcast holds only because the caller passes a TracingGfxDevice, which derives from both.
    Class& target = static_cast<Class&>(device);
    if constexpr (std::is_same_v<Result, RenderSurface*>)
    {
        // The surface goes back to the device that made it. That adds entries to the same trace,
        // which is why the caller looks its call up by slot number instead of expecting a single
        // entry.
        RenderSurface* surface = (target.*function)(MakeSlotArgument<Arguments>(device)...);
        device.DestroyRenderSurface(surface);
    }
    else if constexpr (std::is_same_v<Result, GfxBuffer*>)
        device.DeleteBuffer((target.*function)(MakeSlotArgument<Arguments>(device)...));
    else
        (target.*function)(MakeSlotArgument<Arguments>(device)...);
}

// One line of the slot tables in callable form.
struct SlotRow
{
    int32_t number;
    const char* name;
    // Null for the destructor rows, which a caller has to skip.
    void (*call)(GfxDevice& device);
};

// The cast names the exact signature, so it picks the right one of several overloads and fails to
// compile when the table and the class disagree. Calling through the resulting member pointer is
// still a virtual call, so the tracing device's override runs. The lambda captures nothing and so
// converts to the plain function pointer of SlotRow.
#define QUELT_SLOT_ROW_CALLED(number, name, owner, result, parameters) \
    {number, #name, [](GfxDevice& device) { \
         CallSlotWithNeutralArguments(device, static_cast<result(owner::*) parameters>(&owner::name)); \
     }},
// The kind column of a table says what the base body does, which makes no difference to calling
// the slot. The five kinds below therefore give the same row; a new kind in the tables needs its
// own macro here.
#define QUELT_SLOT_ROW_PURE(number, name, owner, result, parameters) QUELT_SLOT_ROW_CALLED(number, name, owner, result, parameters)
#define QUELT_SLOT_ROW_NOOP(number, name, owner, result, parameters) QUELT_SLOT_ROW_CALLED(number, name, owner, result, parameters)
#define QUELT_SLOT_ROW_ZERO(number, name, owner, result, parameters) QUELT_SLOT_ROW_CALLED(number, name, owner, result, parameters)
#define QUELT_SLOT_ROW_TRUE(number, name, owner, result, parameters) QUELT_SLOT_ROW_CALLED(number, name, owner, result, parameters)
#define QUELT_SLOT_ROW_BODY(number, name, owner, result, parameters) QUELT_SLOT_ROW_CALLED(number, name, owner, result, parameters)
// C++ does not allow taking the address of a destructor, so these rows have no call. The deletion
// at the end of the logging test covers them.
#define QUELT_SLOT_ROW_DTOR(number, name, owner, result, parameters) {number, #name, nullptr},

// The order of the two tables matters: the interface's rows take indices 0 to 254, and the
// thread-capable device's two rows follow at 255 and 256.
const SlotRow kDeviceSlots[] = {
#define QUELT_GFX_SLOT(number, name, base, result, parameters, arguments) \
    QUELT_SLOT_ROW_##base(number, name, GfxDevice, result, parameters)
#include "Runtime/GfxDevice/Interface/GfxDeviceSlots.def"
#define QUELT_GFX_SLOT(number, name, base, result, parameters, arguments) \
    QUELT_SLOT_ROW_##base(number, name, ThreadCapableGfxDevice, result, parameters)
#include "Runtime/GfxDevice/Interface/ThreadCapableGfxDeviceSlots.def"
};

// The interface's slots come first in the tables, and those added after the thread-capable
// device's took the next free numbers, so the numbers rise within each table and together
// number 0 to 256 once each.
TEST(TracingGfxDeviceTest, TheSlotTablesNumberEverySlotOnceRisingWithinEachTable)
{
    // Serves both as the row count of the interface's table and as the index of the first
    // thread-capable row.
    constexpr int32_t kInterfaceRows = 255;
    constexpr int32_t kSlotNumbers = 257;
    // Has to stop the test on a mismatch, because the loop below indexes the table by kSlotNumbers
    // and would read past the end of a shorter one.
    ASSERT_EQ(int32_t(std::size(kDeviceSlots)), kSlotNumbers)
        << "the interface's 255 slots and the two of a thread-capable device";
    // No separate search for gaps is needed: 257 rows with different numbers, all within 0 to 256,
    // must use each number once.
    bool seen[kSlotNumbers] = {};
    for (int32_t index = 0; index < kSlotNumbers; ++index)
    {
        const SlotRow& row = kDeviceSlots[index];
        // The range is asserted before the number is used as an index into seen.
        ASSERT_GE(row.number, 0) << row.name;
        ASSERT_LT(row.number, kSlotNumbers) << row.name;
        EXPECT_FALSE(seen[row.number]) << row.name << " reuses slot " << row.number;
        seen[row.number] = true;
        // Row 0 has no predecessor, and at row 255 the second table begins, where the number drops
        // back to 251. The rising order is checked between all other neighbours.
        if (index != 0 && index != kInterfaceRows)
        {
            EXPECT_GT(row.number, kDeviceSlots[index - 1].number) << row.name;
        }
    }
    EXPECT_EQ(kDeviceSlots[kInterfaceRows].number, 251) << "the thread-capable slots keep their numbers";
}

// Drives one device through each callable row, then deletes it to check the two destructor slots.
TEST(TracingGfxDeviceTest, EverySlotCalledThroughTheInterfaceIsLoggedUnderItsNumber)
{
    LogCapture capture;
    // Declared outside the device because slot 1 is logged from operator delete, when the device's
    // own members no longer exist.
    GfxCallTrace trace;
    TracingGfxDevice* device = new TracingGfxDevice(kGfxRendererOpenGLCore, &trace);
    for (const SlotRow& row : kDeviceSlots)
    {
        if (row.call == nullptr)
            continue;
        // Without this, an entry left by an earlier row, such as one made while cleaning up a
        // created buffer, could pass for the call of this row.
        trace.Clear();
        row.call(*device);
        // The last call is looked up by number, since base bodies and clean-up may log other slots
        // around it.
        const TracedGfxCall* call = trace.FindLastCall(row.number);
        ASSERT_NE(call, nullptr) << "slot " << row.number << " " << row.name << " was not logged; trace:\n"
                                 << trace.Format();
        EXPECT_STREQ(call->name, row.name) << "slot " << row.number;
    }
    trace.Clear();
    // The destructor logs slot 0 and the class's operator delete logs slot 1, so one delete must
    // leave one entry of each.
    delete device;
    EXPECT_EQ(trace.CountCalls(0), 1) << trace.Format();
    EXPECT_EQ(trace.CountCalls(1), 1) << trace.Format();
}
// Pins the text format of logged arguments, which other tests compare as strings.
TEST(TracingGfxDeviceTest, CallsAreLoggedWithTheirArguments)
{
    struct Row
    {
        const char* what;
        void (*call)(GfxDevice& device);
        int32_t slot;
        // Commas separate arguments, while the numbers inside one rectangle, colour or matrix are
        // separated by spaces. RectInt{1, 2, 30, 40} is thus the single argument {1 2 30 40}.
        const char* arguments;
    };
    const Row rows[] = {
        {"a rectangle", [](GfxDevice& device) { device.SetViewport(RectInt{1, 2, 30, 40}); }, 49, "{1 2 30 40}"},
        {"numbers and a bool", [](GfxDevice& device) {
             static Matrix4x4f matrix;
             device.GetGPUProjectionMatrix(matrix.SetIdentity(), true, false);
         },
            47,
            "{1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1}, true, false"},
        {"a float pair", [](GfxDevice& device) { device.SetGlobalDepthBias(0.5f, -2.0f); }, 180, "0.5, -2"},
        {"a string and a null pointer", [](GfxDevice& device) { device.SetBufferName(nullptr, "vertices"); }, 184,
            "null, \"vertices\""},
        {"a colour", [](GfxDevice& device) { device.Clear(1, ColorRGBAf{0.25f, 0.5f, 1.0f, 1.0f}, 1.0f, 0); }, 8,
            "1, {0.25 0.5 1 1}, 1, 0"},
        {"no arguments", [](GfxDevice& device) { device.BeginFrame(); }, 144, ""},
    };
    for (const Row& row : rows)
    {
        // A fresh device for each row has an empty trace of its own, so the call found below comes
        // from this row.
        TracingGfxDevice device;
        row.call(device);
        const TracedGfxCall* call = device.GetTrace().FindLastCall(row.slot);
        ASSERT_NE(call, nullptr) << row.what;
        EXPECT_EQ(call->arguments, row.arguments) << row.what;
    }
}

// Checks the calls whose result a client uses at once: state getters follow their setters, and
// pixel reads give a known pattern.
TEST(TracingGfxDeviceTest, SynchronousCallsAnswerWhatWasSetOrTheFixedPattern)
{
    TracingGfxDevice device;
    // Setting a rectangle also turns the scissor on; no separate enabling call is made before the
    // check below.
    device.SetScissorRect(RectInt{5, 6, 7, 8});
    EXPECT_TRUE(device.IsScissorEnabled());
    EXPECT_EQ(device.GetScissorRect(), (RectInt{5, 6, 7, 8}));
    device.DisableScissor();
    EXPECT_FALSE(device.IsScissorEnabled());
    device.SetSRGBWrite(true);
    EXPECT_TRUE(device.GetSRGBWrite());
    device.SetWireframe(true);
    EXPECT_TRUE(device.GetWireframe());
    EXPECT_TRUE(device.IsValidState());

    // Room for the 3 by 2 pixels read back, 4 bytes each. They start at zero, so a pixel that was
    // not written would differ from the pattern.
    uint32_t pixels[6] = {};
    EXPECT_TRUE(device.ReadbackImage(0, 0, 3, 2, reinterpret_cast<uint8_t*>(pixels), 0));
    for (uint32_t pixel : pixels)
        EXPECT_EQ(pixel, kTracingPixelPattern);
    // With no memory to write into, the capture answers false.
    EXPECT_FALSE(device.CaptureScreenshot(0, 0, 3, 2, nullptr));
}

// Covers both reasons for a null device: a renderer the tracing device does not stand for, and
// creation told to fail.
TEST(TracingGfxDeviceTest, CreationMakesTypes17And21UnlessToldToFail)
{
    struct Row
    {
        GfxDeviceRenderer renderer;
        bool fails;
        bool created;
    };
    const Row rows[] = {
        {kGfxRendererOpenGLCore, false, true},
        {kGfxRendererVulkan, false, true},
        {kGfxRendererNull, false, false},
        {kGfxRendererOpenGLES3x, false, false},
        {kGfxRendererOpenGLCore, true, false},
        {kGfxRendererVulkan, true, false},
    };
    for (const Row& row : rows)
    {
        SetTracingGfxDeviceCreationFails(row.fails);
        GfxDevice* device = CreateTracingGfxDevice(row.renderer);
        // The switch is process-wide, so it is turned off right after the creation; left on, it
        // would make creation fail in later tests too.
        SetTracingGfxDeviceCreationFails(false);
        EXPECT_EQ(device != nullptr, row.created) << row.renderer << (row.fails ? " told to fail" : "");
        if (device != nullptr)
        {
            EXPECT_EQ(device->GetRenderer(), row.renderer);
        }
        // Deleting null does nothing, so the rows that create no device need no branch.
        delete device;
    }
    EXPECT_FALSE(GetTracingGfxDeviceCreationFails());
}
} // namespace

// Replaces the process-wide record twice, then checks that the destructor brings back the first
// one.
TEST(TracingGfxDeviceTest, CapsSetThroughTheDeviceLastUntilItIsDestroyed)
{
    const int32_t before = GetGpuCapabilities().maxRenderTextureSize;
    {
        // The inner scope ends the device's life before the last check, which reads what its
        // destructor put back.
        TracingGfxDevice device;
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kMaxRenderTextureSize1024, caps);
        device.SetCaps(caps);
        EXPECT_EQ(GetGpuCapabilities().maxRenderTextureSize, 1024);
        // The same caps object is filled again. Its size limit goes from 1024 to 16384, so a
        // preset does not keep the restriction of the one before it.
        MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kRestrictedNonPowerOfTwo, caps);
        device.SetCaps(caps);
        EXPECT_EQ(GetGpuCapabilities().npotSupport, 1);
        EXPECT_EQ(GetGpuCapabilities().maxRenderTextureSize, 16384);
    }
    // The record before the first SetCaps comes back, not the one in between.
    EXPECT_EQ(GetGpuCapabilities().maxRenderTextureSize, before);
}

// Presets are compared by the fields they change and by neighbouring fields that must stay, so
// that a test using one knows which single restriction it exercises.
TEST(TracingGfxDeviceTest, PresetsDifferFromTheSoftwareRasteriserInTheirOneRestriction)
{
    GpuCapabilities nothing, llvmpipe, lavapipe, noArrays, masks4, masks1;
    MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kReportsNothing, nothing);
    MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, llvmpipe);
    MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLavapipeLike, lavapipe);
    MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kNo3DOrArrayRenderTextures, noArrays);
    MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kSampleMasks1And4, masks4);
    MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kSampleMasks1, masks1);
    // A device that reports nothing can still filter everything and mirror once.
    EXPECT_TRUE(nothing.hasHalfFloatFiltering && nothing.hasFloatFiltering && nothing.hasDepthFiltering &&
        nothing.hasMirrorOnce);
    // Bit n of a sample mask stands for n samples, so 0x2 means one sample only.
    EXPECT_EQ(nothing.sampleCountMasks[0], 0x2u);
    EXPECT_EQ(llvmpipe.maxTextureSize, 16384);
    EXPECT_EQ(llvmpipe.npotSupport, 2);
    EXPECT_TRUE(llvmpipe.supportsTextureFormat[10] && llvmpipe.supportsTextureFormat[25]);
    EXPECT_FALSE(llvmpipe.supportsTextureFormat[30] || llvmpipe.supportsTextureFormat[28]);
    EXPECT_TRUE(lavapipe.supportsMultisampleAutoResolve);
    // Only rendering to 3D textures is lost here; the next check shows that the textures
    // themselves stay supported.
    EXPECT_FALSE(noArrays.supports3DRenderTextures || noArrays.supports2DArrayTextures ||
        noArrays.supportsCubemapArrayTextures);
    EXPECT_TRUE(noArrays.supports3DTextures);
    // Bits 1 and 4 give 0x12: one sample or four, but not two.
    EXPECT_EQ(masks4.sampleCountMasks[0], (1u << 1) | (1u << 4));
    EXPECT_EQ(masks4.depthSampleCountMasks[2], (1u << 1) | (1u << 4));
    EXPECT_EQ(masks1.sampleCountMasksSRGB[0], 1u << 1);
    // One sample is no multisampling, so the flag must be off along with the higher mask bits.
    EXPECT_FALSE(masks1.supportsMultisampleRenderTextures);
    // The format usage bits follow the masks: rendering with 4 samples, not with 2 or 8.
    const uint32_t usage = masks4.formatCaps[kFormatR8G8B8A8_UNorm];
    // Bits 3 to 6 of the usage stand for 1, 2, 4 and 8 samples, and 0xF << 3 selects these four.
    // Samples 1 and 4 leave bits 3 and 5, which is 0x28.
    EXPECT_EQ(usage & (0xFu << 3), (1u << 3) | (1u << 5));
    EXPECT_EQ(masks1.formatCaps[kFormatR8G8B8A8_UNorm] & (0xFu << 3), 1u << 3);
}

// Each preset loses one capability and keeps the others, so a shadow test can tell which one made
// the code take another path.
TEST(TracingGfxDeviceTest, ShadowPresetsTakeAwayOneShadowCapabilityEach)
{
    GpuCapabilities llvmpipe, smallMemory, noCube, noNative;
    MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, llvmpipe);
    MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kGraphicsMemoryBelow480MB, smallMemory);
    MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kNoCubeRenderTexture, noCube);
    MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kNoNativeShadowMaps, noNative);
    // The software rasteriser has plenty of memory, cube render textures and native shadow maps
    // (render-texture format 3), with depth textures (format 1) beside them.
    EXPECT_GE(llvmpipe.videoMemoryMB, 480.0f);
    EXPECT_TRUE(llvmpipe.supportsRenderToCubemap && llvmpipe.hasNativeShadowCompare && llvmpipe.hasShadowMaps);
    EXPECT_TRUE(llvmpipe.supportsRenderTextureFormat[3] && llvmpipe.supportsRenderTextureFormat[1]);
    // The limit is strict: exactly 480 counts as enough memory, as in the check of the software
    // rasteriser above.
    EXPECT_LT(smallMemory.videoMemoryMB, 480.0f);
    EXPECT_TRUE(smallMemory.supportsRenderToCubemap && smallMemory.hasNativeShadowCompare);
    EXPECT_FALSE(noCube.supportsRenderToCubemap);
    // Compared with the rasteriser's own value rather than a number, so the check holds if that
    // preset's memory size changes.
    EXPECT_EQ(noCube.videoMemoryMB, llvmpipe.videoMemoryMB);
    EXPECT_TRUE(noCube.hasNativeShadowCompare);
    // The compare flag and render-texture format 3 go together. Depth textures in format 1 stay,
    // as the next check requires.
    EXPECT_FALSE(noNative.hasNativeShadowCompare || noNative.supportsRenderTextureFormat[3]);
    EXPECT_TRUE(noNative.hasShadowMaps && noNative.hasNativeDepthTexture && noNative.supportsRenderTextureFormat[1]);
    EXPECT_TRUE(noNative.supportsRenderToCubemap);
}

// The first half checks the presets as records, the second half checks how the device answers
// under them.
TEST(TracingGfxDeviceTest, TextureKindPresetsTakeAwayOneKindOrAddSparseTiles)
{
    GpuCapabilities noVolumes, noArrays, sparse;
    MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kNoVolumeTextures, noVolumes);
    MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kNoArrayTextures, noArrays);
    MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kSparseTextures, sparse);
    // Losing a texture kind also loses rendering to it, while the other kind is untouched.
    EXPECT_FALSE(noVolumes.supports3DTextures || noVolumes.supports3DRenderTextures);
    EXPECT_TRUE(noVolumes.supports2DArrayTextures && noVolumes.supportsCubemapArrayTextures);
    EXPECT_FALSE(noArrays.supports2DArrayTextures || noArrays.supportsCubemapArrayTextures ||
        noArrays.supportsMultisampleArrayRenderTextures);
    EXPECT_TRUE(noArrays.supports3DTextures && noArrays.supports3DRenderTextures);
    EXPECT_EQ(noVolumes.sparseTextureSupport, 0);
    EXPECT_NE(sparse.sparseTextureSupport, 0);

    // Sparse creation answers the preset's tiles only while the record reports sparse textures.
    TracingGfxDevice device;
    device.SetCaps(noVolumes);
    // This record has sparseTextureSupport 0, so the base body answers, with tiles one texel wide.
    EXPECT_EQ(device.CreateSparseTexture(5, 1000, 300, 4, 1).tileWidth, 1);
    device.SetCaps(sparse);
    const SparseTextureInfo tile = device.CreateSparseTexture(5, 1000, 300, 4, 1);
    EXPECT_EQ(tile.tileWidth, 128);
    EXPECT_EQ(tile.tileHeight, 128);
    // Both creations are logged, whether the base body or the preset's tile size gave the answer.
    EXPECT_EQ(device.GetTrace().CountCalls(140), 2);
}

// A refused program is a null result, and the call is logged all the same.
TEST(TracingGfxDeviceTest, ProgramsOfTypesNotAcceptedOrRejectedByTheirSourceAreRefused)
{
    TracingGfxDevice device;
    GpuCapabilities caps;
    MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
    // SetCaps takes the accepted types from the record, so with a count of 1 only type 17 remains.
    caps.supportedGpuProgramTypes[0] = 17;
    caps.supportedGpuProgramTypeCount = 1;
    device.SetCaps(caps);
    const char source[] = "void main() {}";
    device.RejectProgram(source);
    GpuProgramCreationRecord record;
    // Type 18 is not in the accepted list.
    EXPECT_EQ(device.CreateGpuProgram(18, source, sizeof(source) - 1, record), nullptr);
    // Type 17 is accepted, so here the refusal comes from the source. The size leaves out the
    // terminating zero, giving the same 14 bytes that RejectProgram stored as a string.
    EXPECT_EQ(device.CreateGpuProgram(17, source, sizeof(source) - 1, record), nullptr);
    EXPECT_EQ(device.GetTrace().CountCalls(61), 2);
}
