#version 450
// The sample-game reference's vertex stage: positions come in clip space as the harness computed
// them (GL's convention); Vulkan's y points down and its depth runs from 0 to w.
layout(location = 0) in vec4 in_Clip;
layout(location = 1) in vec2 in_UV;
layout(location = 0) out vec2 v_UV;

void main()
{
    v_UV = in_UV;
    gl_Position = vec4(in_Clip.x, -in_Clip.y, 0.5 * (in_Clip.z + in_Clip.w), in_Clip.w);
}
