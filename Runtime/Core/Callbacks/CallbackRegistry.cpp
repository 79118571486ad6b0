#include "Runtime/Core/Callbacks/CallbackRegistry.h"

namespace
{
// Constant-initialised: static constructors of other files may register before this file's turn.
constinit CallbackRegistry s_CallbackRegistry;
}

CallbackRegistry& GetCallbackRegistry()
{
    return s_CallbackRegistry;
}
