#version 150 core
// The Spectrum's fragment programs, selected by the same define as the vertex program:
// SPECTRUM_SHAPES or SPECTRUM_LABEL. Uniforms: SPECTRUM_LABEL: sampler2D labelTexture (unit 0).
// Bound by layers/spectrum/view/SpectrumGlRenderer.cpp.
out vec4 fragColour;

//==============================================================================
// Shapes in straight alpha. A band shape splits its height into six equal bands; band k (0 at the
// top) takes t = 1 - (k + 0.5) / 6 and the profile's alpha of t, times the alpha scale (pixels
// above its top take none; a second top adds a second band shape of the same colour):
//   profile 0 (spectrum fill): (t - 0.35) / 0.65 * 0.09 + 0.03 above t = 0.35, else t / 0.35 * 0.03;
//   profile 1 (clash band): t.
#ifdef SPECTRUM_SHAPES
in vec4 vColour;
in float vRow;
flat in vec4 vBands;
flat in float vSecondTop;

float bandAlpha (float top, float bottom, float profile)
{
    if (vRow < top)
        return 0.0;
    float k = clamp (floor ((vRow - top) / max (bottom - top, 1e-6) * 6.0), 0.0, 5.0);
    float t = 1.0 - (k + 0.5) / 6.0;
    return profile == 0.0 ? (t > 0.35 ? (t - 0.35) / 0.65 * 0.09 + 0.03 : t / 0.35 * 0.03) : t;
}

void main()
{
    if (vBands.w == -2.0)
    {
        // Glow, and the core over it inside the core's width (vRow is the offset from the line).
        float core = abs (vRow) < vBands.x ? vBands.z : 0.0;
        fragColour = vec4 (vColour.rgb, 1.0 - (1.0 - vColour.a) * (1.0 - core));
        return;
    }
    if (vBands.w < 0.0)
    {
        fragColour = vColour;
        return;
    }
    float a = bandAlpha (vBands.x, vBands.y, vBands.w) * vBands.z;
    if (vSecondTop >= 0.0)
    {
        // Two shapes of one colour blended in turn: a1 + a2 - a1 a2.
        float b = bandAlpha (vSecondTop, vBands.y, vBands.w) * vBands.z;
        a = a + b - a * b;
    }
    fragColour = vec4 (vColour.rgb, a);
}
#endif

//==============================================================================
// Labels: premultiplied pictures, blended with ONE, ONE_MINUS_SRC_ALPHA.
#ifdef SPECTRUM_LABEL
uniform sampler2D labelTexture;
in vec2 vUv;

void main()
{
    fragColour = texture (labelTexture, vUv);
}
#endif
