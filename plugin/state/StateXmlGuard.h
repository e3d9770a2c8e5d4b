#pragma once

#include <cstddef>

namespace lumenoid
{
/** Checks a saved-state text before it reaches JUCE's XML parser.

    JUCE 7's parser recurses once per nesting level (and once more per expanded document-type
    entity, which can refer to itself), so a hostile text of a few kilobytes overflows the host's
    stack long before the size limit. This scan follows the parser's own token boundaries over a
    plain subset of XML (an optional declaration, elements with quoted attributes, text with the
    five named and numeric character references) and measures the element nesting depth of the
    first element. Within that subset the parser makes exactly the same nesting decisions, so the
    depth measured here is the depth the parser would reach; anything outside the subset
    (document types, comments, CDATA, processing instructions after the start, unknown entities,
    unquoted or stray characters inside tags) is refused, since the state never contains it.

    The text must also be well-formed UTF-8: JUCE's parser steps over multi-byte characters by
    their lead byte alone in places, so a lead byte without its continuation bytes can carry it
    past the end of the text.

    Pure logic: no JUCE, no allocation, any thread. Runs in time linear in the text. */
class StateXmlGuard
{
public:
    /** Deepest nesting the saved state may have: the root and its children need 2. */
    static constexpr int kMaxDepth = 8;

    /** The element nesting depth of the first element in the UTF-8 text (the root alone is 1),
        reading up to the first NUL byte or numBytes, whichever comes first. Returns -1 when the
        text leaves the subset described above or ends before the first element closes; stops
        counting (and returns a value above kMaxDepth) once the depth exceeds kMaxDepth. */
    static int measureDepth (const char* text, std::size_t numBytes) noexcept;

    /** True when the bytes up to the first NUL (or numBytes) are well-formed UTF-8
        (lumenoid::isWellFormedUtf8, layers/common/logic/Utf8Check.h). */
    static bool isWellFormedUtf8 (const char* text, std::size_t numBytes) noexcept;

    /** True when the text is well-formed UTF-8 and measureDepth gives 1..kMaxDepth, i.e. the
        text may be handed to the parser. */
    static bool isSafeToParse (const char* text, std::size_t numBytes) noexcept;
};
} // namespace lumenoid
