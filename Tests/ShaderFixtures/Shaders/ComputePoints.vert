#version 450
// "Compute/Points" on Vulkan: vertex i reads element i of "Result" (set 0, binding 0) and lands on
// pixel (i mod 32, i / 32) of a 32 x 32 target, counted from the bottom left as on GL. The position
// goes through no projection, so the shader itself turns GL's upward clip-space y into Vulkan's
// downward one, as the projection does for targets that keep their rows as GL does.
layout(set = 0, binding = 0, std430) readonly buffer Result
{
    uint values[];
};
layout(location = 0) flat out uint vs_VALUE;

void main()
{
    const int i = gl_VertexIndex;
    vs_VALUE = values[i];
    gl_Position = vec4((float(i % 32) + 0.5) / 16.0 - 1.0, 1.0 - (float(i / 32) + 0.5) / 16.0, 0.0, 1.0);
    gl_PointSize = 1.0;
}
