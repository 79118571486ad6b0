// The ScreenCapture binding through the function its registrar binds: the file name reaches the
// screen-capture module's service object as engine text with the super size as the script gave it (the
// module clamps it), a null name arrives empty, and without a module the stand-in takes the call.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Mono/ScriptingTypes.h"

namespace
{
using CaptureScreenshotCall = void(ScriptingStringPtr, int32_t);

class RecordingScreenCaptureModule final : public ScreenCaptureModuleInterface
{
public:
    bool IsModulePresent() const override { return true; }
    void RequestScreenshot(const char* path, int32_t superSize) override
    {
        requests.push_back({path, superSize});
    }
    struct Request
    {
        std::string path;
        int32_t superSize;
    };
    std::vector<Request> requests;
};

// A managed string's layout as the runtime lays it out: length at byte 16, UTF-16 from byte 20.
struct ScreenCaptureStringStandIn
{
    explicit ScreenCaptureStringStandIn(const char16_t* text)
    {
        int32_t length = 0;
        while (text[length] != 0)
            ++length;
        std::memcpy(bytes + 16, &length, sizeof(length));
        std::memcpy(bytes + 20, text, size_t(length) * 2);
    }
    ScriptingStringPtr Get() { return reinterpret_cast<ScriptingStringPtr>(bytes); }
    alignas(16) unsigned char bytes[256] = {};
};
} // namespace

TEST(ScreenCaptureBindings, RequestsReachTheModuleWithTheScriptsNameAndSuperSize)
{
    CaptureScreenshotCall* call = FindRegisteredBindingAs<CaptureScreenshotCall>(
        &RegisterScreenCaptureBindings, "QueltEngine.ScreenCapture::CaptureScreenshot");
    ASSERT_NE(call, nullptr);

    // Without the module the do-nothing stand-in answers.
    call(nullptr, 1);

    RecordingScreenCaptureModule module;
    SetScreenCaptureModuleInterface(&module);
    ScreenCaptureStringStandIn name(u"Shots/frame 3.png");
    call(name.Get(), 40);
    call(nullptr, -3);
    SetScreenCaptureModuleInterface(nullptr);

    ASSERT_EQ(module.requests.size(), 2u);
    EXPECT_EQ(module.requests[0].path, "Shots/frame 3.png");
    EXPECT_EQ(module.requests[0].superSize, 40);
    EXPECT_EQ(module.requests[1].path, "");
    EXPECT_EQ(module.requests[1].superSize, -3);
}
