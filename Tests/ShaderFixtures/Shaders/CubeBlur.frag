#version 450
// "Hidden/CubeBlur"'s Vulkan fragment stage: the mean of "_MainTex" at mip level "_Level" over a
// square of (2 "_Radius" + 1)^2 directions around the quad's, "_Texel" x "_Scale" x 2 apart on the
// face's plane (a texel of the mip being written).
layout(set = 1, binding = 0) uniform samplerCube _MainTex;
layout(set = 2, binding = 0) uniform CubeBlurFragment
{
    float _Level;
    float _Texel;
    float _Scale;
    float _Radius;
};
layout(location = 0) in vec3 vs_TEXCOORD0;
layout(location = 0) out vec4 outColor;

void main()
{
    vec3 d = vs_TEXCOORD0;
    vec3 a = abs(d);
    // The two axes of the face the direction points through.
    vec3 u = a.x >= a.y && a.x >= a.z ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);
    vec3 v = a.y >= a.x && a.y >= a.z ? vec3(0.0, 0.0, 1.0) : vec3(0.0, 1.0, 0.0);
    float step = _Texel * _Scale * 2.0 * max(a.x, max(a.y, a.z));
    int radius = int(clamp(_Radius, 0.0, 8.0) + 0.5);
    vec4 sum = vec4(0.0);
    for (int i = -radius; i <= radius; ++i)
        for (int j = -radius; j <= radius; ++j)
            sum += textureLod(_MainTex, d + (float(i) * u + float(j) * v) * step, _Level);
    float side = float(2 * radius + 1);
    outColor = sum / (side * side);
}
