#version 450
// "Test/Pass"'s fragment stage, compiled once as is (blue) and once with RED_ON (the material
// colour of a block in set 2).
#ifdef RED_ON
layout(set = 2, binding = 0) uniform PassFragment
{
    vec4 _Color;
};
#endif
layout(location = 0) out vec4 outColor;

void main()
{
#ifdef RED_ON
    outColor = _Color;
#else
    outColor = vec4(0.0, 0.0, 1.0, 1.0);
#endif
}
