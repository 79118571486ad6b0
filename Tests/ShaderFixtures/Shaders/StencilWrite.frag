#version 450
// "Hidden/Internal-StencilWrite"'s Vulkan fragment stage: the volume only marks the stencil; its
// colour is never written (the pass's caller turns colour writes off).
layout(location = 0) out vec4 SV_Target0;

void main()
{
    SV_Target0 = vec4(0.0);
}
