#version 450
// The material scene's expected picture: four 64 x 64 tiles, one under the other (rows top first),
// each over the (0, 0, 64) clear: the gray "_Color" 0.6, red (RED_ON), the gray added to the
// clear (One/One), and the held state's gray beside the material's new green. The gray is 153 in
// gamma space; compiled again with LINEAR_COLOR_SPACE, the linear 0.31855 a gamma-space target
// stores as 81.
layout(location = 0) out vec4 outColor;

#ifdef LINEAR_COLOR_SPACE
const float kGray = 81.0 / 255.0;
const float kGrayOverClear = 145.0 / 255.0;
#else
const float kGray = 153.0 / 255.0;
const float kGrayOverClear = 217.0 / 255.0;
#endif

void main()
{
    const int tile = int(gl_FragCoord.y) / 64;
    if (tile == 0)
        outColor = vec4(kGray, kGray, kGray, 1.0);
    else if (tile == 1)
        outColor = vec4(1.0, 0.0, 0.0, 1.0);
    else if (tile == 2)
        outColor = vec4(kGray, kGray, kGrayOverClear, 1.0);
    else if (gl_FragCoord.x < 32.0)
        outColor = vec4(kGray, kGray, kGray, 1.0);
    else
        outColor = vec4(0.0, 1.0, 0.0, 1.0);
}
