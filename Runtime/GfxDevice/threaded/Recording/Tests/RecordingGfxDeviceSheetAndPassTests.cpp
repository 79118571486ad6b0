/*
 * Checks how shader parameter sheets and render passes travel from the recording client to the
 * real device, both with and without a worker. SheetCaptureDevice stands as the real device and
 * stores the float of each sheet applied to it and the surface of each attachment a pass begins
 * with, in vectors that the test owns and reads after Finish. A plain sheet is copied when it is
 * applied, while a shared one is queued with a reference that the replay drops. The pass test also
 * runs the same pass on a tracing device called directly and compares how often each pass call was
 * made.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/RenderPasses/RenderTargetValidation.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/threaded/Client/ClientResourceRecords.h"
#include "Runtime/GfxDevice/threaded/TestSupport/Tests/ClientOverTracingDevice.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
// Used only to count calls in the traces, so they must agree with the tracing device's slot
// numbers.
constexpr int32_t kSlotBeginRenderPass = 248;
constexpr int32_t kSlotNextSubPass = 249;
constexpr int32_t kSlotEndRenderPass = 250;

struct SheetPassMode
{
    const char* name;
    uint32_t flags;
};
constexpr SheetPassMode kSheetPassModes[] = {{"unthreaded", 0}, {"threaded", kRecordingGfxDeviceThreadedFlag}};

// Interning gives the same id for the same name, which is how the value set by a test is found
// again by the capturing device.
int32_t SheetTestName(const char* name)
{
    int32_t id = -1;
    InternPropertyName(id, name);
    return id;
}

// Keeps the float the applied sheets hold, and the surfaces a render pass begins with.
class SheetCaptureDevice : public TracingGfxDevice
{
public:
    // Neither vector is owned. Both are filled during the replay, so they have to outlive the
    // fixture that uses this device.
    SheetCaptureDevice(GfxCallTrace* trace, std::vector<float>* floats, std::vector<RenderSurface*>* attachments)
        : TracingGfxDevice(kGfxRendererOpenGLCore, trace), m_Floats(floats), m_Attachments(attachments)
    {
    }

    void ApplyPropertiesToCurrentProgram(const ShaderParameterSheet& properties) override
    {
        TracingGfxDevice::ApplyPropertiesToCurrentProgram(properties);
        Keep(properties);
    }
    void BeginRenderPass(int32_t width, int32_t height, int32_t samples, const RenderPassAttachment* attachments, int32_t attachmentCount,
        int32_t depthAttachmentIndex, const RenderSubPass* subPasses, int32_t subPassCount) override
    {
        // Stores the surface pointers, not the surfaces. The tests free the surfaces later, so the
        // stored pointers serve only for comparison.
        for (int32_t i = 0; i < attachmentCount; ++i)
            m_Attachments->push_back(attachments[i].surface);
        TracingGfxDevice::BeginRenderPass(width, height, samples, attachments, attachmentCount, depthAttachmentIndex, subPasses, subPassCount);
    }

private:
    void Keep(const ShaderParameterSheet& properties)
    {
        const int32_t index = properties.Find(kShaderParamFloat, SheetTestName("_SheetTestValue"));
        // Stays -1 if the sheet lacks the property. An entry is added even then, so a missing
        // value shows as a wrong number and not as a missing call.
        float value = -1.0f;
        if (index >= 0)
            std::memcpy(&value, properties.GetValueData(index), 4);
        m_Floats->push_back(value);
    }

    std::vector<float>* m_Floats;
    std::vector<RenderSurface*>* m_Attachments;
};

TEST(RecordingGfxDeviceSheetConcurrency, SheetsReachTheRealDeviceAsImagesOrSharedWithAReference)
{
    for (const SheetPassMode& mode : kSheetPassModes)
    {
        SCOPED_TRACE(mode.name);
        std::vector<float> floats;
        std::vector<RenderSurface*> unused;
        // Made with one reference, held by the test. The client takes another for the time the
        // sheet is queued.
        ShaderParameterSheet* shared = new ShaderParameterSheet();
        shared->SetFloat(SheetTestName("_SheetTestValue"), 4.0f);
        {
            ClientOverTracingDevice fixture(mode.flags, new SheetCaptureDevice(nullptr, &floats, &unused));
            ShaderParameterSheet copied;
            copied.SetFloat(SheetTestName("_SheetTestValue"), 2.0f);
            fixture.Client().ApplyPropertiesToCurrentProgram(copied);
            // The copy travels as bytes: changing the sheet afterwards changes nothing queued.
            copied.SetFloat(SheetTestName("_SheetTestValue"), 3.0f);
            // The shared sheet is not changed after this call, because the replay works from the
            // sheet itself and not from a copy.
            fixture.Client().ApplySharedPropertiesToCurrentProgram(*shared);
            fixture.Finish();
        }
        // The shared sheet is applied through the device layer's body, which applies it as any sheet.
        EXPECT_EQ(floats, (std::vector<float> {2.0f, 4.0f}));
        EXPECT_EQ(shared->GetRefCount(), 1) << "the worker drops the reference the client took";
        // Release returns true when the last reference is gone, and deleting the sheet is then up
        // to the caller.
        if (shared->Release())
            delete shared;
    }
}

// The maker drops its reference while the sheet is still queued, so the worker holds the last one
// and frees the sheet: under the label the sheet was made with, whatever the maker's label.
TEST(RecordingGfxDeviceSheetConcurrency, TheWorkerFreesTheLastReferenceOfASharedSheetUnderItsOwnLabel)
{
    for (const SheetPassMode& mode : kSheetPassModes)
        for (MemLabelIdentifier label : {kMemRenderer, kMemTempJobAlloc})
        {
            SCOPED_TRACE(std::string(mode.name) + " " + GetLabelName(label));
            std::vector<float> floats;
            std::vector<RenderSurface*> unused;
            // Taken before the fixture is made and compared after it is destroyed, so what the
            // fixture itself allocates under the label does not count.
            const int64_t before = GetMemoryLabelLiveBytes(label);
            {
                ClientOverTracingDevice fixture(mode.flags, new SheetCaptureDevice(nullptr, &floats, &unused));
                ShaderParameterSheet* shared = NewSharedParameterSheet(label);
                shared->SetFloat(SheetTestName("_SheetTestValue"), 5.0f);
                fixture.Client().ApplySharedPropertiesToCurrentProgram(*shared);
                // From here on the test must not touch the sheet, since the replay may free it at
                // any moment.
                ReleaseSharedParameterSheet(shared);
                fixture.Finish();
            }
            EXPECT_EQ(floats, (std::vector<float> {5.0f}));
            EXPECT_EQ(GetMemoryLabelLiveBytes(label), before) << "the sheet's block was not freed under its label";
        }
}

// Attachments name client records when the pass is begun, and must have been replaced by the real
// surfaces when it reaches the real device.
TEST(RecordingGfxDevicePassConcurrency, ARenderPassBeginsOnTheRealDeviceWithTheRealSurfaces)
{
    for (const SheetPassMode& mode : kSheetPassModes)
    {
        SCOPED_TRACE(mode.name);
        std::vector<float> unused;
        std::vector<RenderSurface*> attachments;
        GfxCallTrace trace;
        RenderSurface* realColor = nullptr;
        const RenderSurface* clientColor = nullptr;
        {
            ClientOverTracingDevice fixture(mode.flags, new SheetCaptureDevice(&trace, &unused, &attachments));
            RecordingGfxDevice& client = fixture.Client();
            RenderSurface* color = client.AllocRenderSurface(true);
            // Kept outside the scope for the pointer comparison at the end. The surface is freed
            // by then, so it must not be dereferenced.
            clientColor = color;
            color->m_Width = color->m_Height = 32;
            RenderPassSetup pass;
            RenderPassAttachment attachment;
            attachment.surface = color;
            pass.attachments.push_back(attachment);
            RenderSubPass first;
            // The number is an index into the pass's attachment list, not a surface.
            first.colorAttachments.push_back(0);
            pass.subPasses.push_back(first);
            // A second, identical sub-pass, so that there is one to move on to when
            // NextSubPassValidate is called.
            pass.subPasses.push_back(first);
            BeginRenderPassValidate(client, pass);
            EXPECT_EQ(client.GetActiveRenderColorSurface(0), color) << "inside a pass the sub-pass's attachments answer";
            EXPECT_EQ(client.GetActiveRenderColorSurfaceCount(), 1);
            // Only one colour attachment is in use, so index 1 answers null.
            EXPECT_EQ(client.GetActiveRenderColorSurface(1), nullptr);
            NextSubPassValidate(client);
            EndRenderPassValidate(client);
            client.DeallocRenderSurface(color);
            // The worker's copy of the pass names the real surface, which the record holds until then.
            fixture.Client().Flush();
            fixture.Finish();
            // Read only after Finish, when the worker has stopped adding to the vector. An empty
            // list becomes null, and the size check below reports it first.
            realColor = attachments.empty() ? nullptr : attachments[0];
        }
        ASSERT_EQ(attachments.size(), 1u);
        EXPECT_NE(realColor, nullptr);
        EXPECT_NE(realColor, clientColor) << "the real device never sees a client record";
        // As on a device called directly: its begin enters sub-pass 0 through NextSubPass.
        GfxCallTrace direct;
        {
            TracingGfxDevice device(kGfxRendererOpenGLCore, &direct);
            RenderSurface* color = device.AllocRenderSurface(true);
            color->m_Width = color->m_Height = 32;
            RenderPassSetup pass;
            RenderPassAttachment attachment;
            attachment.surface = color;
            pass.attachments.push_back(attachment);
            RenderSubPass first;
            first.colorAttachments.push_back(0);
            pass.subPasses.push_back(first);
            pass.subPasses.push_back(first);
            BeginRenderPassValidate(device, pass);
            NextSubPassValidate(device);
            EndRenderPassValidate(device);
            device.DeallocRenderSurface(color);
        }
        // The direct run gives the expected counts, because beginning a pass makes a NextSubPass
        // call of its own that a fixed number would have to allow for.
        for (int32_t slot : {kSlotBeginRenderPass, kSlotNextSubPass, kSlotEndRenderPass})
            EXPECT_EQ(trace.CountCalls(slot), direct.CountCalls(slot)) << slot;
        // Equal counts could also mean that neither run began a pass, so one begin is asked for
        // outright.
        EXPECT_EQ(trace.CountCalls(kSlotBeginRenderPass), 1);
    }
}
} // namespace
