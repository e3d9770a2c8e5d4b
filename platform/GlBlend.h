#pragma once

namespace lumenoid
{
/** The blend states the GPU windows draw with. */
enum class GlBlendMode
{
    Opaque,        ///< blending off
    Additive,      ///< colour and alpha: ONE, ONE
    Alpha,         ///< colour: SRC_ALPHA, ONE_MINUS_SRC_ALPHA; alpha: ONE, ONE_MINUS_SRC_ALPHA
    Premultiplied, ///< colour and alpha: ONE, ONE_MINUS_SRC_ALPHA (overlay snapshots)
};

/** Sets the blend function and equation (ADD) for the mode. [frame thread, context current] */
void applyGlBlend (GlBlendMode mode);
} // namespace lumenoid
