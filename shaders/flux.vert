#version 150 core
// The Flux engine's vertex programs, one per define:
//   FLUX_FULLSCREEN: a four-vertex strip over the whole target from gl_VertexID; uv (0, 0) is the
//                    bottom-left corner, GL's own row order, so fields are read upright.
//   FLUX_RIBBON_BANDS: one instance per history row (gl_InstanceID = age), a strip of 130 columns
//                    that follows the row's waveform line and reaches only as far above and below
//                    it as the line adds more than 1/1024.
// Uniforms: vec4 flux[10] (FluxUniforms: bg, warp, inj, misc, ribbon, pal[5]);
//           FLUX_RIBBON_BANDS: sampler2D history (unit 0), vec2 targetSize.
// Bound by gate/view/FluxGlEngine.cpp.
out vec2 uv;

#ifdef FLUX_FULLSCREEN
void main()
{
    uv = vec2 ((gl_VertexID == 1 || gl_VertexID == 3) ? 1.0 : 0.0, (gl_VertexID == 2 || gl_VertexID == 3) ? 1.0 : 0.0);
    gl_Position = vec4 (uv * 2.0 - 1.0, 0.0, 1.0);
}
#endif

#ifdef FLUX_RIBBON_BANDS
uniform vec4 flux[10];
uniform sampler2D history;
uniform vec2 targetSize;
flat out int age;

void main()
{
    age = gl_InstanceID;
    float nLines = float (int (flux[4].x + 0.5));
    float life = flux[4].y;
    float a = float (age);
    float fade = exp (-a / 9.0);
    float maxAdd = (0.10 * fade + (age < 2 ? 0.12 : 0.0)) * life;

    int column = gl_VertexID / 2;                     // 0 .. 129
    float side = (gl_VertexID % 2 == 0) ? -1.0 : 1.0;
    int texel = clamp (column - 1, 0, 127);
    float inset = 0.0025 * a;
    float x = column == 0 ? 0.0 : (column == 129 ? 1.0 : inset + (float (texel) + 0.5) / 128.0 * max (1.0 - 2.0 * inset, 1e-4));

    float wv = texelFetch (history, ivec2 (texel, age), 0).r;
    float amp = 0.22 * pow (0.975, a);
    float lineY = 0.5 - wv * amp + 0.0055 * a;
    float hw = mix (0.0035, 0.000875, a / max (nLines - 1.0, 1.0));

    // Where exp (-dy^2 / hw^2) * maxAdd stays above 1/1024, and half a pixel more.
    float reach = maxAdd * 1024.0 > 1.0 ? hw * sqrt (log (maxAdd * 1024.0)) + 0.5 / targetSize.y : 0.0;
    uv = vec2 (x, lineY + side * reach);
    gl_Position = vec4 (uv * 2.0 - 1.0, 0.0, 1.0);
}
#endif
