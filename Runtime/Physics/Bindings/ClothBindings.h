#pragma once
// The cloth family ("QueltEngine.Cloth::...", 44 names), registered by the cloth module's
// script-binding entry. Main thread, when the managed runtime starts.

void RegisterClothBindings();
