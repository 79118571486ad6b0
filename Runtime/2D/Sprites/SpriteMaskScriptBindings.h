#pragma once
// The internal calls of the managed SpriteMask, registered with the module's script bindings.
/// Registers the 15 calls, in their table's order. Main thread.
void RegisterSpriteMaskBindings();
