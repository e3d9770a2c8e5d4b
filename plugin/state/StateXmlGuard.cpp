#include "plugin/state/StateXmlGuard.h"

#include "layers/common/logic/Utf8Check.h"

#include <cstring>
#include <initializer_list>

namespace lumenoid
{
namespace
{
/** A cursor over the text that reads a NUL at and after the end, as JUCE's string does. */
class Cursor
{
public:
    Cursor (const char* t, std::size_t n) noexcept : text (t), size (n)
    {
        // The parser sees the text only up to its first NUL.
        if (const void* nul = std::memchr (text, 0, size))
            size = (std::size_t) (static_cast<const char*> (nul) - text);
    }

    char peek (std::size_t ahead = 0) const noexcept { return pos + ahead < size ? text[pos + ahead] : 0; }
    bool atEnd() const noexcept { return pos >= size; }
    void advance (std::size_t n = 1) noexcept { pos += n; }

    bool startsWith (const char* literal) const noexcept
    {
        const auto n = std::strlen (literal);
        return pos + n <= size && std::memcmp (text + pos, literal, n) == 0;
    }

    /** Moves past the next occurrence of the literal; false (and at the end) when there is none. */
    bool skipPast (const char* literal) noexcept
    {
        while (! atEnd())
        {
            if (startsWith (literal))
            {
                advance (std::strlen (literal));
                return true;
            }
            advance();
        }
        return false;
    }

    void skipWhitespace() noexcept
    {
        while (isWhitespace (peek()))
            advance();
    }

    static bool isWhitespace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    // The parser's identifier characters, restricted to ASCII (it accepts no other in practice).
    static bool isIdentifierChar (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || c == '_' || c == '-' || c == ':' || c == '.';
    }

    void skipIdentifier() noexcept
    {
        while (isIdentifierChar (peek()))
            advance();
    }

private:
    const char* text;
    std::size_t size;
    std::size_t pos = 0;
};

bool isDecimalDigit (char c) noexcept { return c >= '0' && c <= '9'; }
bool isHexDigit (char c) noexcept { return isDecimalDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

/** Consumes one character reference starting at '&'. Only forms that the parser consumes up to
    and including their ';' are accepted: its recovery from other forms can swallow the next
    character, a quote or a '<' included, and so read the text differently from this scan. */
bool skipEntity (Cursor& c) noexcept
{
    c.advance(); // '&'
    for (const char* named : { "amp;", "quot;", "apos;", "lt;", "gt;" })
    {
        if (c.startsWith (named))
        {
            c.advance (std::strlen (named));
            return true;
        }
    }
    if (c.peek() != '#')
        return false;
    c.advance();

    const bool hex = c.peek() == 'x' || c.peek() == 'X';
    if (hex)
        c.advance();

    constexpr int kMaxDigits = 8;
    int digits = 0;
    while (hex ? isHexDigit (c.peek()) : isDecimalDigit (c.peek()))
    {
        if (++digits > kMaxDigits)
            return false;
        c.advance();
    }
    if (digits == 0 || c.peek() != ';')
        return false;
    c.advance();
    return true;
}

/** Consumes a quoted attribute value, the cursor on its opening quote. */
bool skipQuoted (Cursor& c) noexcept
{
    const char quote = c.peek();
    c.advance();
    for (;;)
    {
        const char ch = c.peek();
        if (ch == 0)
            return false;
        if (ch == quote)
        {
            c.advance();
            return true;
        }
        if (ch == '&')
        {
            if (! skipEntity (c))
                return false;
            continue;
        }
        c.advance();
    }
}

enum class TagEnd
{
    SelfClosed,
    Open,
    Refused
};

/** Consumes "<name attr='v' ...>" or ".../>", the cursor on the '<'. */
TagEnd skipStartTag (Cursor& c) noexcept
{
    c.advance(); // '<'
    if (! Cursor::isIdentifierChar (c.peek()))
        return TagEnd::Refused;
    c.skipIdentifier();

    for (;;)
    {
        c.skipWhitespace();
        const char ch = c.peek();
        if (ch == '/' && c.peek (1) == '>')
        {
            c.advance (2);
            return TagEnd::SelfClosed;
        }
        if (ch == '>')
        {
            c.advance();
            return TagEnd::Open;
        }
        if (! Cursor::isIdentifierChar (ch))
            return TagEnd::Refused;

        c.skipIdentifier();
        c.skipWhitespace();
        if (c.peek() != '=')
            return TagEnd::Refused;
        c.advance();
        c.skipWhitespace();
        if (c.peek() != '"' && c.peek() != '\'')
            return TagEnd::Refused;
        if (! skipQuoted (c))
            return TagEnd::Refused;
    }
}
} // namespace

int StateXmlGuard::measureDepth (const char* text, std::size_t numBytes) noexcept
{
    if (text == nullptr)
        return -1;
    Cursor c (text, numBytes);

    // Prologue: white space and processing instructions (the XML declaration) only.
    for (;;)
    {
        c.skipWhitespace();
        if (! c.startsWith ("<?"))
            break;
        if (! c.skipPast ("?>"))
            return -1;
    }
    if (c.peek() != '<')
        return -1;

    int depth = 0;
    int deepest = 0;
    for (;;)
    {
        const char ch = c.peek();
        if (ch == 0)
            return -1; // the first element never closed: the parser fails too

        if (ch == '&')
        {
            if (! skipEntity (c))
                return -1;
            continue;
        }
        if (ch != '<')
        {
            c.advance();
            continue;
        }

        if (c.peek (1) == '/')
        {
            // The parser ends the element at the first '>' whatever the name says.
            if (depth == 0 || ! c.skipPast (">"))
                return -1;
            if (--depth == 0)
                return deepest;
            continue;
        }

        const auto end = skipStartTag (c);
        if (end == TagEnd::Refused)
            return -1;
        if (depth + 1 > deepest)
            deepest = depth + 1;
        if (deepest > kMaxDepth)
            return deepest;
        if (end == TagEnd::SelfClosed)
        {
            if (depth == 0)
                return deepest;
            continue;
        }
        ++depth;
    }
}

bool StateXmlGuard::isWellFormedUtf8 (const char* text, std::size_t numBytes) noexcept
{
    return lumenoid::isWellFormedUtf8 (text, numBytes);
}

bool StateXmlGuard::isSafeToParse (const char* text, std::size_t numBytes) noexcept
{
    if (! isWellFormedUtf8 (text, numBytes))
        return false;
    const int depth = measureDepth (text, numBytes);
    return depth >= 1 && depth <= kMaxDepth;
}
} // namespace lumenoid
