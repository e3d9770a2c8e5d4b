#version 150 core
// The Cube viewport's fragments, premultiplied (blended ONE, ONE_MINUS_SRC_ALPHA); the define
// that selects the program:
//   CUBE_SOLID: the colour as is (fills).
//   CUBE_SHAPE: the colour times the coverage of a shape of half-width (or radius) w at offset
//     (u, v) from its centre line (or centre): antialiased bands and discs.
//   CUBE_BACKGROUND: the radial gradient. Uniforms: vec2 bgCentre, float bgRadius, vec4 bgInner,
//     vec4 bgOuter (premultiplied).
//   CUBE_LABEL: the label atlas at (u, v) times the colour. Uniforms: sampler2D labels (unit 0).
// Bound by layers/cube/view/CubeGlRenderer.cpp.
#ifdef CUBE_SHAPE
flat in vec4 vColour;
noperspective in vec2 vCoord;
flat in float vWidth;
#else
noperspective in vec4 vColour;
noperspective in vec3 vCoord;
#endif
noperspective in vec2 vPos;
out vec4 fragColour;

#ifdef CUBE_SOLID
void main()
{
    fragColour = vColour;
}
#endif

#ifdef CUBE_SHAPE
void main()
{
    float d = length (vCoord);
    float coverage = clamp ((vWidth - d) / max (fwidth (d), 1.0e-4) + 0.5, 0.0, 1.0);
    fragColour = vColour * coverage;
}
#endif

#ifdef CUBE_BACKGROUND
uniform vec2 bgCentre;
uniform float bgRadius;
uniform vec4 bgInner;
uniform vec4 bgOuter;

void main()
{
    float t = clamp (length (vPos - bgCentre) / max (bgRadius, 1.0e-3), 0.0, 1.0);
    fragColour = mix (bgInner, bgOuter, t);
}
#endif

#ifdef CUBE_LABEL
uniform sampler2D labels; // linear filtering, clamped to the edges

void main()
{
    fragColour = texture (labels, vCoord.xy) * vColour;
}
#endif
