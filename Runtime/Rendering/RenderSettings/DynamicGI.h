#pragma once
// The environment update of the global illumination ("DynamicGI.UpdateEnvironment" of the script
// API): with skybox ambient and a skybox material, the skybox is projected into the ambient probe
// again; otherwise the ambient probe in use is derived again from the stored values. Main thread.
namespace DynamicGI
{
/// Re-derives the active scene's ambient probe; nothing without render settings. With skybox
/// ambient and a skybox a newly projected probe is stored (recomputing the indirect specular
/// colour and the probe in use) unless it is within 0.00001 of the stored one in every
/// coefficient; a projection that fails (no usable device or render texture) keeps the stored
/// probe and only re-derives the probe in use.
void UpdateEnvironment();
} // namespace DynamicGI
