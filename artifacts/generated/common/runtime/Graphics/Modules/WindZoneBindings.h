#pragma once
// The WindZone family's registrar ("QueltEngine.WindZone::get_mode" ... "::set_windPulseFrequency",
// twelve names), installed as the wind module's script-bindings hook during static initialisation;
// the module's entry in the script-binding list runs it. Main thread.

void RegisterWindZoneBindings();
