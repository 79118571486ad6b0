#pragma once
// The director module: its registration, kept in its module slot, registers the director class
// and the director's internal calls when the engine registers its modules. Main thread, start-up.

/// Registers class 320 with its factory, then appends the binding registrar to the list run when
/// the internal calls are registered and the module's (empty) start and clean-up steps to theirs.
/// A second run leaves one entry in each list.
void RegisterDirectorModule();
