#version 150 core
// The Flux engine's fragment programs, one per define:
//   FLUX_FADE:        field A warped (zoomed and rotated about the drifting centre) and eased
//                     toward the background; blending off.
//   FLUX_RIBBON_MESH: the waveform history, every row per pixel, oldest first; added to field B.
//   FLUX_RIBBON_BANDS: the same, one history row per instance inside its band (the fast pass).
//   FLUX_INJECT:      nine soft palette blobs, folded into kaleidoscope segments; added.
//   FLUX_INJECT_QUADS: the same sum, drawn only inside the blobs' squares (the fast pass).
//   FLUX_COMPOSITE:   field B scaled to the target with the newest waveform line screen-blended
//                     over it; blending off.
//   FLUX_BLIT and FLUX_FRONT_BAND: the same in two steps (the fast pass): field B scaled to the
//                     target, then the newest line in its band, blended ONE, ONE_MINUS_SRC_COLOR
//                     (a screen blend: 1 - (1 - dst) (1 - src) = dst (1 - src) + src).
// Uniforms: vec4 flux[10] (FluxUniforms: bg, warp, inj, misc, ribbon, pal[5]);
//           FLUX_FADE: sampler2D field (unit 0); the ribbon programs: sampler2D history (unit 0);
//           FLUX_COMPOSITE: sampler2D field (unit 0), sampler2D history (unit 1);
//           FLUX_BLIT: sampler2D field (unit 0); FLUX_FRONT_BAND: sampler2D history (unit 0);
//           FLUX_RIBBON_BANDS, FLUX_FRONT_BAND and FLUX_INJECT_QUADS: vec2 targetSize.
// Bound by layers/gate/view/FluxGlEngine.cpp.
uniform vec4 flux[10];
in vec2 uv;
out vec4 fragColour;

#define BG flux[0]
#define WARP flux[1]
#define INJ flux[2]
#define MISC flux[3]
#define RIBBON flux[4]
#define TIME flux[3].x

vec3 fluxPalSample (float t)
{
    float tt = fract (t) * 5.0;
    int i = int (floor (tt));
    float f = fract (tt);
    return mix (flux[5 + i % 5].rgb, flux[5 + (i + 1) % 5].rgb, f);
}

#if defined (FLUX_RIBBON_MESH) || defined (FLUX_RIBBON_BANDS) || defined (FLUX_COMPOSITE) || defined (FLUX_FRONT_BAND)
uniform sampler2D history;

// The colour of history row `age` at uv, already weighted by the line (its .a is the weight).
vec4 fluxRibbonLine (vec2 p, float age, float nLines)
{
    float amp = 0.22 * pow (0.975, age);
    float rise = 0.0055 * age;
    float inset = 0.0025 * age;
    float row = (age + 0.5) / nLines;
    float x = (p.x - inset) / max (1.0 - 2.0 * inset, 1e-4);
    float wv = texture (history, vec2 (clamp (x, 0.0, 1.0), row)).r;
    float lineY = 0.5 - wv * amp + rise;
    float dy = p.y - lineY;
    float hw = mix (0.0035, 0.000875, age / max (nLines - 1.0, 1.0));
    float weight = exp (-dy * dy / max (hw * hw, 1e-8));
    float fade = exp (-age / 9.0);
    vec3 colour = fluxPalSample (p.x * 0.85 + age * 0.035 + TIME * 0.015);
    float luma = dot (colour, vec3 (0.299, 0.587, 0.114));
    colour = mix (vec3 (luma), colour, mix (0.40, 1.0, exp (-age / 12.0)));
    return vec4 (colour * fade * weight, weight);
}

// One row's share of the ribbon-mesh sum.
vec3 fluxRibbonRow (vec2 p, float age, float nLines)
{
    vec4 line = fluxRibbonLine (p, age, nLines);
    float glow = age < 1.5 ? line.a * 0.12 : 0.0;
    return (line.rgb * 0.10 + fluxPalSample (p.x + age * 0.02) * glow) * RIBBON.y;
}
#endif

//==============================================================================
#ifdef FLUX_FADE
uniform sampler2D field;

void main()
{
    float aspect = INJ.w;
    vec2 centre = WARP.zw;
    vec2 p = (uv - centre) * vec2 (aspect, 1.0);
    float a = WARP.y;
    p = vec2 (p.x * cos (a) - p.y * sin (a), p.x * sin (a) + p.y * cos (a));
    p *= WARP.x;
    p = p / vec2 (aspect, 1.0) + centre;
    vec3 c = texture (field, p).rgb;
    fragColour = vec4 (mix (c, BG.rgb, BG.a), 1.0);
}
#endif

//==============================================================================
#ifdef FLUX_RIBBON_MESH
void main()
{
    int nLines = int (RIBBON.x + 0.5);
    vec3 sum = vec3 (0.0);
    for (int age = nLines - 1; age >= 0; --age)
        sum += fluxRibbonRow (uv, float (age), float (nLines));
    fragColour = vec4 (sum, 1.0);
}
#endif

//==============================================================================
#if defined (FLUX_RIBBON_BANDS) && ! defined (FLUX_FRONT_BAND)
uniform vec2 targetSize;
flat in int age;

void main()
{
    int nLines = int (RIBBON.x + 0.5);
    fragColour = vec4 (fluxRibbonRow (gl_FragCoord.xy / targetSize, float (age), float (nLines)), 1.0);
}
#endif

//==============================================================================
#if defined (FLUX_INJECT) || defined (FLUX_INJECT_QUADS)
#ifdef FLUX_INJECT_QUADS
uniform vec2 targetSize;
#endif

void main()
{
#ifdef FLUX_INJECT_QUADS
    vec2 uv = gl_FragCoord.xy / targetSize;
#endif
    float aspect = INJ.w;
    float symmetry = MISC.w;
    vec2 p = uv - 0.5;
    p.x *= aspect;
    if (symmetry >= 1.5)
    {
        float a0 = atan (p.y, p.x);
        float rho = length (p);
        float s = 6.2831853 / symmetry;
        float a = a0 - s * floor (a0 / s);
        a = abs (a - s * 0.5);
        p = rho * vec2 (cos (a), sin (a));
    }
    float t = TIME, speed = INJ.z, flow = MISC.y;
    vec3 sum = vec3 (0.0);
    for (int i = 0; i < 9; ++i)
    {
        float fi = float (i);
        float seed = fract (fi * 0.6180339);
        vec2 c;
        if (flow < 0.5)
        {
            float ang = t * speed * (0.45 + 0.10 * fi) + fi * 2.39996;
            c = vec2 (0.5) + (0.10 + 0.20 * seed) * vec2 (cos (ang), sin (ang));
        }
        else
        {
            float spd = speed * (flow > 1.5 ? 0.25 + 0.9 * MISC.z : 0.30);
            float yy = fract (seed * 1.61803 - t * spd * 0.05);
            float sway = 0.10 * sin (t * (0.4 + 0.15 * fi) + fi * 1.7);
            c = vec2 (0.15 + 0.70 * seed + sway, 1.0 - yy);
        }
        float r = INJ.x * (0.55 + 0.70 * fract (fi * 0.3710));
        vec2 d = p - vec2 ((c.x - 0.5) * aspect, c.y - 0.5);
        sum += flux[5 + i % 5].rgb * exp (-dot (d, d) / max (r * r, 1e-5));
    }
    fragColour = vec4 (sum * INJ.y, 1.0);
}
#endif

//==============================================================================
#ifdef FLUX_COMPOSITE
uniform sampler2D field;

void main()
{
    vec3 col = texture (field, uv).rgb;
    float nLines = max (float (int (RIBBON.x + 0.5)), 1.0);
    vec4 line = fluxRibbonLine (uv, 0.0, nLines);
    float life = RIBBON.y;
    vec3 front = line.rgb * 0.9 * life + fluxPalSample (uv.x + TIME * 0.01) * line.a * 0.18 * life;
    fragColour = vec4 (1.0 - (1.0 - col) * (1.0 - front), 1.0);
}
#endif

//==============================================================================
#ifdef FLUX_BLIT
uniform sampler2D field;

void main()
{
    fragColour = vec4 (texture (field, uv).rgb, 1.0);
}
#endif

//==============================================================================
#ifdef FLUX_FRONT_BAND
uniform vec2 targetSize;
flat in int age;

void main()
{
    vec2 p = gl_FragCoord.xy / targetSize;
    float nLines = max (float (int (RIBBON.x + 0.5)), 1.0);
    vec4 line = fluxRibbonLine (p, 0.0, nLines);
    float life = RIBBON.y;
    vec3 front = line.rgb * 0.9 * life + fluxPalSample (p.x + TIME * 0.01) * line.a * 0.18 * life;
    fragColour = vec4 (min (front, vec3 (1.0)), 0.0);
}
#endif
