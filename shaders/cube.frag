#version 150 core
// The Cube viewport's fragments, premultiplied (blended ONE, ONE_MINUS_SRC_ALPHA). Modes:
// 0 solid, 1 the background's radial gradient, 2 the label atlas, 3 an antialiased band of
// half-width w at signed distance u across it, 4 an antialiased disc of radius w at offset (u, v).
// Uniforms: sampler2D labels (unit 0); vec2 bgCentre, float bgRadius, vec4 bgInner, vec4 bgOuter
// (premultiplied).
// Bound by layers/cube/view/CubeGlRenderer.cpp.
uniform sampler2D labels;
uniform vec2 bgCentre;
uniform float bgRadius;
uniform vec4 bgInner;
uniform vec4 bgOuter;
in vec4 vColour;
in vec3 vCoord;
in vec2 vPos;
flat in int vMode;
out vec4 fragColour;

void main()
{
    if (vMode == 1)
    {
        float t = clamp (length (vPos - bgCentre) / max (bgRadius, 1.0e-3), 0.0, 1.0);
        fragColour = mix (bgInner, bgOuter, t);
    }
    else if (vMode == 2)
    {
        fragColour = texture (labels, vCoord.xy) * vColour;
    }
    else if (vMode == 3)
    {
        float d = abs (vCoord.x);
        float coverage = clamp ((vCoord.z - d) / max (fwidth (vCoord.x), 1.0e-4) + 0.5, 0.0, 1.0);
        fragColour = vColour * coverage;
    }
    else if (vMode == 4)
    {
        float d = length (vCoord.xy);
        float coverage = clamp ((vCoord.z - d) / max (fwidth (d), 1.0e-4) + 0.5, 0.0, 1.0);
        fragColour = vColour * coverage;
    }
    else
    {
        fragColour = vColour;
    }
}
