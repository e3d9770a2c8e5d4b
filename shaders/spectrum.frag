#version 150 core
// The Spectrum's fragment programs, selected by the same define as the vertex program:
// SPECTRUM_SHAPES or SPECTRUM_LABEL. Uniforms: SPECTRUM_LABEL: sampler2D labelTexture (unit 0).
// Bound by layers/spectrum/view/SpectrumGlRenderer.cpp.
out vec4 fragColour;

//==============================================================================
// Shapes in straight alpha. A band shape splits its height into six equal bands; band k (0 at the
// top) takes t = 1 - (k + 0.5) / 6 and the profile's alpha of t, times the alpha scale:
//   profile 0 (spectrum fill): (t - 0.35) / 0.65 * 0.09 + 0.03 above t = 0.35, else t / 0.35 * 0.03;
//   profile 1 (clash band): t.
#ifdef SPECTRUM_SHAPES
in vec4 vColour;
in float vRow;
flat in vec4 vBands;

void main()
{
    if (vBands.w < 0.0)
    {
        fragColour = vColour;
        return;
    }
    float height = max (vBands.y - vBands.x, 1e-6);
    float k = clamp (floor ((vRow - vBands.x) / height * 6.0), 0.0, 5.0);
    float t = 1.0 - (k + 0.5) / 6.0;
    float a = vBands.w == 0.0 ? (t > 0.35 ? (t - 0.35) / 0.65 * 0.09 + 0.03 : t / 0.35 * 0.03) : t;
    fragColour = vec4 (vColour.rgb, a * vBands.z);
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
