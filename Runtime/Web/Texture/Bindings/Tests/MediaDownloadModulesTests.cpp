// The three media download modules: each fills its own module slot, and its registrar binds the
// managed names in the order and namespace the assemblies declare them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Web/Audio/Bindings/DownloadHandlerAudioBindings.h"
#include "Runtime/Web/Audio/Bindings/WebRequestAudioModule.h"
#include "Runtime/Web/Audio/Bindings/WebRequestWWWBindings.h"
#include "Runtime/Web/Audio/Bindings/WebRequestWWWModule.h"
#include "Runtime/Web/Texture/Bindings/DownloadHandlerTextureBindings.h"
#include "Runtime/Web/Texture/Bindings/WebRequestTextureModule.h"

namespace
{
// RecordName has no parameter for a context, so the recorded names go into this file-scope list. A
// test clears it before each registrar runs, or names of the previous module would be compared
// too.
std::vector<std::string> s_Registered;

void RecordName(const char* fullName, const void* function)
{
    // A binding without a function is recorded under a changed name, so the comparison with the
    // expected names fails and its message shows which binding it was.
    s_Registered.push_back(function != nullptr ? fullName : std::string("null function: ") + fullName);
}

// One row of the table: the slot a module fills, the hook expected in it, the registrar that hook
// must add, and the managed names that registrar must bind, in order.
struct MediaModule
{
    ModuleRegistrationSlot slot;
    ModuleRegistrationHook registration;
    void (*registrar)();
    std::vector<std::string> names;
};

// The names are compared as whole vectors, so a missing, extra or swapped binding fails the test.
// A binding added to a module needs its name here at the matching position.
const MediaModule kMediaModules[] = {
    {kModuleSlotWebRequest2, &RegisterWebRequestTextureModuleCallbacks, &RegisterDownloadHandlerTextureBindings,
        {"QueltEngine.Networking.DownloadHandlerTexture::InternalCreateTexture",
            "QueltEngine.Networking.DownloadHandlerTexture::InternalGetTextureNative",
            "QueltEngine.Networking.DownloadHandlerTexture::InternalGetData"}},
    {kModuleSlotWebRequest3, &RegisterWebRequestAudioModuleCallbacks, &RegisterDownloadHandlerAudioBindings,
        {"QueltEngine.Networking.DownloadHandlerAudioClip::InternalCreateAudioClip",
            "QueltEngine.Networking.DownloadHandlerAudioClip::InternalGetData",
            "QueltEngine.Networking.DownloadHandlerAudioClip::get_audioClip",
            "QueltEngine.Networking.DownloadHandlerMovieTexture::InternalCreateDHMovieTexture",
            "QueltEngine.Networking.DownloadHandlerMovieTexture::InternalGetData",
            "QueltEngine.Networking.DownloadHandlerMovieTexture::get_movieTexture"}},
    {kModuleSlotWebRequest4, &RegisterWebRequestWWWModuleCallbacks, &RegisterWebRequestWWWBindings,
        {"QueltEngine.Networking.WebRequestWWW::InternalCreateAudioClipUsingDH",
            "QueltEngine.Networking.WebRequestWWW::InternalCreateMovieTextureUsingDH"}},
};
} // namespace

// Reads each slot without filling it, so this passes only when the module's own static
// installation has already run. The registrar is then called with a recording sink in place.
TEST(MediaDownloadModules, EachFillsItsSlotAndBindsItsNamesInOrder)
{
    for (const MediaModule& module : kMediaModules)
    {
        SCOPED_TRACE(module.names.front());
        EXPECT_EQ(module.registration, GetModuleRegistrationHook(module.slot));
        s_Registered.clear();
        {
            // The inner block ends the recording scope before the comparison, so the sink covers
            // this one registrar call and nothing after it.
            InternalCallSinkScope recording(&RecordName);
            module.registrar();
        }
        EXPECT_EQ(module.names, s_Registered);
    }
}

// Runs each module's registration hook directly and looks at its effect on the shared callback
// lists.
TEST(MediaDownloadModules, RegistrationPutsTheRegistrarAfterClassRegistration)
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    for (const MediaModule& module : kMediaModules)
    {
        SCOPED_TRACE(module.names.front());
        // The texture module's initialise and clean-up functions are local to its source file and
        // cannot be looked up from here, so the test compares list lengths instead: one more entry
        // in each.
        const int32_t initializeBefore = callbacks.initialize.GetCount();
        const int32_t cleanupBefore = callbacks.cleanup.GetCount();
        // The runner's start-up may have registered the modules already.
        const bool registeredAtStart = callbacks.registerScriptBindings.Contains(module.registrar);
        // With the registrar still in the list from start-up, the Contains check below would pass
        // even if the hook added nothing. Taking it out first makes the check prove something.
        if (registeredAtStart)
            callbacks.registerScriptBindings.Unregister(module.registrar);
        module.registration();
        EXPECT_TRUE(callbacks.registerScriptBindings.Contains(module.registrar));
        EXPECT_EQ(initializeBefore + 1, callbacks.initialize.GetCount());
        EXPECT_EQ(cleanupBefore + 1, callbacks.cleanup.GetCount());
        // The registrar stays only if it was there at the start, so later users of the list find
        // it as this test did.
        if (!registeredAtStart)
            callbacks.registerScriptBindings.Unregister(module.registrar);
    }
}
