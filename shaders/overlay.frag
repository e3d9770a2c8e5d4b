#version 150 core
// Overlay snapshot, premultiplied ARGB from JUCE; blended with ONE, ONE_MINUS_SRC_ALPHA.
// With OVERLAY_DARKEN: black at alpha `amount`, blended with SRC_ALPHA, ONE_MINUS_SRC_ALPHA, the
// frame's last step for a window fading in or out.
// A picture the size of the drawable is read texel for texel (`exact` 1), so that what JUCE
// painted reaches the screen unchanged whatever the rasteriser's filtering precision; a stretched
// one is filtered.
// Uniforms: sampler2D overlay (unit 0), int exact; OVERLAY_DARKEN: float amount.
// Bound by platform/linux/GlOverlayCompositor.cpp.
in vec2 uv;
out vec4 fragColour;

#ifdef OVERLAY_DARKEN
uniform float amount;

void main()
{
    fragColour = vec4 (0.0, 0.0, 0.0, amount);
}
#else
uniform sampler2D overlay;
uniform int exact;

void main()
{
    if (exact != 0)
    {
        ivec2 size = textureSize (overlay, 0);
        fragColour = texelFetch (overlay, ivec2 (int (gl_FragCoord.x), size.y - 1 - int (gl_FragCoord.y)), 0);
    }
    else
        fragColour = texture (overlay, uv);
}
#endif
