// The audio script API's registrar: the table's names with the natives of the settings, listener,
// source, clip and filter files beside it.
#include "Modules/Audio/Public/Bindings/AudioBindings.h"

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Modules/Audio/Public/Bindings/AudioBindingNatives.h"

using namespace audiobindings;

#include "AudioBindings.gen.h"
