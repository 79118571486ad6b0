// The director module's registration: the class, the binding registrar in the list the engine runs
// when it registers the internal calls, and the two lifecycle entries, each once however often the
// module registers.
#include <gtest/gtest.h>

#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Playables/Director/Bindings/PlayableDirectorBindings.h"
#include "Runtime/Playables/Director/DirectorModule.h"
#include "Runtime/Playables/Director/PlayableDirector.h"

namespace
{
TEST(DirectorModuleTest, RegisteringTwiceLeavesOneBindingEntryAndOneOfEachLifecycleStep)
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    RegisterDirectorModule();
    const int bindings = callbacks.registerScriptBindings.GetCount();
    const int initialize = callbacks.initialize.GetCount();
    const int cleanup = callbacks.cleanup.GetCount();
    EXPECT_TRUE(callbacks.registerScriptBindings.Contains(&RegisterPlayableDirectorBindings));

    RegisterDirectorModule();
    EXPECT_EQ(callbacks.registerScriptBindings.GetCount(), bindings);
    EXPECT_EQ(callbacks.initialize.GetCount(), initialize);
    EXPECT_EQ(callbacks.cleanup.GetCount(), cleanup);

    const TypeRecord* type = PlayableDirector::GetClassTypeRecord();
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->persistentTypeID, 320);
}
} // namespace
