// The editor connection's file sender: a player has no editor connection, so the file goes nowhere.
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"

namespace
{
void PlayerConnection_SendFile(ScriptingStringPtr, ScriptingArrayPtr)
{
}
} // namespace

#include "PlayerConnectionFileBindings.gen.h"
