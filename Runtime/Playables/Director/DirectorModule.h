#pragma once
// The director module: its registration, kept in its module slot, registers the director class
// when the engine registers its modules. Main thread, start-up.

/// Registers class 320 with its factory.
void RegisterDirectorModule();
