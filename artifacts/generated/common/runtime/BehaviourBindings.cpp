// The internal calls of Behaviour and MonoBehaviour.
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"

namespace
{
bool Behaviour_get_enabled(ScriptingObjectPtr self)
{
    // NativeOrRaise turns the wrapper into its native object, so this line always has a Behaviour
    // to ask.
    return NativeOrRaise<Behaviour>(self).GetEnabled();
}

void Behaviour_set_enabled(ScriptingObjectPtr self, bool value)
{
    NativeOrRaise<Behaviour>(self).SetEnabled(value);
}

bool Behaviour_get_isActiveAndEnabled(ScriptingObjectPtr self)
{
    // Answers from the behaviour's membership in its manager, not from the enabled flag, so an
    // enabled behaviour can still give false.
    return NativeOrRaise<Behaviour>(self).IsAddedToManager();
}

} // namespace

#include "BehaviourBindings.gen.h"
