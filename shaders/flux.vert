#version 150 core
// The Flux engine's vertex programs, one per define:
//   FLUX_FULLSCREEN: a four-vertex strip over the whole target from gl_VertexID; uv (0, 0) is the
//                    bottom-left corner, GL's own row order, so fields are read upright.
//   FLUX_RIBBON_BANDS: one instance per history row (gl_InstanceID = age), a strip of 130 columns
//                    that follows the row's waveform line and reaches only as far above and below
//                    it as the line adds more than 1/1024.
//                    With FLUX_FRONT_BAND as well: the composite's newest line (one instance).
//   FLUX_INJECT_QUADS: one instance per blob and per mirrored copy of the kaleidoscope (blob =
//                    instance % 9, copy = instance / 9), a square around the blob as far as it adds
//                    more than 1/1024; the stencil lets each pixel take the blob sum once.
// Uniforms: vec4 flux[10] (FluxUniforms: bg, warp, inj, misc, ribbon, pal[5]);
//           FLUX_RIBBON_BANDS: sampler2D history (unit 0), vec2 targetSize.
//           FLUX_INJECT_QUADS: vec2 targetSize.
// Bound by layers/gate/view/FluxGlEngine.cpp.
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
#ifdef FLUX_FRONT_BAND
    float maxAdd = (0.9 + 0.18) * life; // the composite's newest line, screen-blended
#else
    float maxAdd = (0.10 * fade + (age < 2 ? 0.12 : 0.0)) * life;
#endif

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

#ifdef FLUX_INJECT_QUADS
uniform vec4 flux[10];
uniform vec2 targetSize;

void main()
{
    int blob = gl_InstanceID % 9;
    int copy = gl_InstanceID / 9;
    float fi = float (blob);
    float aspect = flux[2].w, speed = flux[2].z, t = flux[3].x, flow = flux[3].y, symmetry = flux[3].w;

    // The blob's centre, as the inject pass places it.
    float seed = fract (fi * 0.6180339);
    vec2 c;
    if (flow < 0.5)
    {
        float ang = t * speed * (0.45 + 0.10 * fi) + fi * 2.39996;
        c = vec2 (0.5) + (0.10 + 0.20 * seed) * vec2 (cos (ang), sin (ang));
    }
    else
    {
        float spd = speed * (flow > 1.5 ? 0.25 + 0.9 * flux[3].z : 0.30);
        float yy = fract (seed * 1.61803 - t * spd * 0.05);
        float sway = 0.10 * sin (t * (0.4 + 0.15 * fi) + fi * 1.7);
        c = vec2 (0.15 + 0.70 * seed + sway, 1.0 - yy);
    }
    vec2 centre = vec2 ((c.x - 0.5) * aspect, c.y - 0.5);

    // Folded into segments: the plane's points at angles k s + s/2 +- a read the folded angle a.
    if (symmetry >= 1.5)
    {
        float s = 6.2831853 / symmetry;
        float a = atan (centre.y, centre.x);
        float k = float (copy / 2);
        float angle = k * s + s * 0.5 + ((copy % 2 == 0) ? a : -a);
        centre = length (centre) * vec2 (cos (angle), sin (angle));
    }

    float r = flux[2].x * (0.55 + 0.70 * fract (fi * 0.3710));
    vec3 colour = flux[5 + blob % 5].rgb;
    float maxAdd = flux[2].y * max (colour.r, max (colour.g, colour.b));
    float reach = maxAdd * 1024.0 > 1.0 ? sqrt (max (r * r, 1e-5)) * sqrt (log (maxAdd * 1024.0)) + 1.0 / targetSize.y : 0.0;

    vec2 corner = vec2 ((gl_VertexID == 1 || gl_VertexID == 3) ? 1.0 : -1.0, (gl_VertexID == 2 || gl_VertexID == 3) ? 1.0 : -1.0);
    vec2 p = centre + corner * reach;
    uv = vec2 (p.x / aspect + 0.5, p.y + 0.5);
    gl_Position = vec4 (uv * 2.0 - 1.0, 0.0, 1.0);
}
#endif
