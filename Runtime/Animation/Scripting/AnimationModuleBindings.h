#pragma once
// The animation module's script bindings, registered in one fixed order when the managed runtime
// starts (the module's script-binding entry). Main thread.
#include <cstddef>

/// One registrar of the module's order and the families it binds.
struct AnimationBindingRegistrar
{
    const char* families;
    void (*registrar)();
};

/// The module's eighteen registrars, in the order RegisterAnimationModuleBindings runs them.
const AnimationBindingRegistrar* GetAnimationBindingRegistrars(size_t& count);

void RegisterAnimationModuleBindings();
