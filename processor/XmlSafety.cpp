/*
 * Checks text against a narrow XML subset and hands it to JUCE's parser only when it passes. A
 * first pass validates the UTF-8 bytes, then one Scanner moves forward through the prolog, the
 * root start tag and the content. The skip helpers share that Scanner: each starts at the
 * construct it handles, leaves the position just after it on success, and may stop midway on
 * failure. Nothing rewinds, so a failed skip has to end the whole check. Nesting is tracked with a
 * counter instead of recursion, so deep input costs no stack here.
 */
#include "processor/XmlSafety.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
#include <vector>

namespace XmlSafety
{
namespace
{
    // Walks the UTF-8 bytes of a null-terminated text; nothing moves past the terminator.
    class Scanner
    {
    public:
        // Only borrows the bytes, so the string they come from must outlive the scanner.
        explicit Scanner (const char* t) noexcept : text (t) {}

        // Gives 0 at the end of the text, which matches no expected character; the loops rely on
        // this instead of a length check.
        char at() const noexcept { return text[pos]; }

        bool startsWith (const char* s) const noexcept
        {
            // A terminator in the text differs from the non-zero s[k], so the comparison stops
            // there and reads no further.
            for (size_t k = 0; s[k] != 0; ++k)
                if (text[pos + k] != s[k])
                    return false;

            return true;
        }

        bool startsWithIgnoringCase (const char* s) const noexcept
        {
            // Only the text is lowered, so s must be given in lower case. The cast matters because
            // std::tolower is undefined for negative char values.
            for (size_t k = 0; s[k] != 0; ++k)
                if (std::tolower ((unsigned char) text[pos + k]) != s[k])
                    return false;

            return true;
        }

        // Moves past the next occurrence of the terminator; false when there is none.
        bool skipPast (const char* terminator) noexcept
        {
            // When nothing is found the position stays where it was.
            if (const auto* found = std::strstr (text + pos, terminator))
            {
                pos = (size_t) (found - text) + std::strlen (terminator);
                return true;
            }

            return false;
        }

        void skipWhiteSpace() noexcept
        {
            // The range from tab to carriage return is 9 to 13, so vertical tab and form feed
            // count as white space too.
            while (at() == ' ' || (at() >= '\t' && at() <= '\r'))
                ++pos;
        }

        const char* text;
        // Other functions advance this directly, so they may step only over bytes they have
        // already compared with something other than the terminator.
        size_t pos = 0;
    };

    // Strict UTF-8: JUCE decodes malformed sequences into other characters, so such text would be
    // saved differently from how it was read.
    bool isValidUtf8 (const char* text) noexcept
    {
        const auto* p = reinterpret_cast<const unsigned char*> (text);

        while (*p != 0)
        {
            const auto lead = *p++;

            if (lead < 0x80)
                continue;

            int extra = 0;
            // These limits apply to the second byte only. Narrowing them shuts out overlong forms,
            // surrogates and values above U+10FFFF: E0 80 80 fails because 0x80 is below the 0xA0
            // required after E0.
            unsigned char low = 0x80, high = 0xBF;

            if (lead >= 0xC2 && lead <= 0xDF)      extra = 1;
            else if (lead == 0xE0)                 { extra = 2; low = 0xA0; }
            else if (lead == 0xED)                 { extra = 2; high = 0x9F; }
            else if (lead >= 0xE1 && lead <= 0xEF) extra = 2;
            else if (lead == 0xF0)                 { extra = 3; low = 0x90; }
            else if (lead >= 0xF1 && lead <= 0xF3) extra = 3;
            else if (lead == 0xF4)                 { extra = 3; high = 0x8F; }
            else                                   return false;

            // A sequence cut short by the end of the text fails here or in the loop below, as the
            // terminator 0 is under every lower limit.
            if (*p < low || *p > high)
                return false;

            ++p;

            for (int k = 1; k < extra; ++k, ++p)
                if (*p < 0x80 || *p > 0xBF)
                    return false;
        }

        return true;
    }

    bool isNameChar (char c) noexcept
    {
        // ASCII only, and a name may start with any of these, digits included. A name with
        // accented letters is therefore refused even though its UTF-8 is valid.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || c == '_' || c == ':' || c == '.' || c == '-';
    }

    int hexValue (char c) noexcept
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // At an ampersand: accepts &amp; &lt; &gt; &quot; &apos; in any case, as JUCE reads them, and
    // &#N; / &#xH; from 1 to 0x1FFFFF (JUCE writes up to that for text that was not valid UTF-8).
    bool skipReference (Scanner& s) noexcept
    {
        ++s.pos;

        for (const auto* name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
        {
            if (s.startsWithIgnoringCase (name))
            {
                s.pos += std::strlen (name);
                return true;
            }
        }

        if (s.at() != '#')
            return false;

        ++s.pos;
        const bool hex = s.at() == 'x' || s.at() == 'X';
        const int base = hex ? 16 : 10;

        if (hex)
            ++s.pos;

        long long code = 0;
        int digits = 0;

        for (;; ++s.pos, ++digits)
        {
            // The semicolon is tested before the digit, so the loop has just two ways out: a
            // complete reference, or a character that is no digit of the base, the terminator
            // included.
            const auto c = s.at();

            if (c == ';')
                break;

            const auto v = hex ? hexValue (c) : (c >= '0' && c <= '9' ? c - '0' : -1);

            // Eight digits at most, leading zeros included, keep the value within 32 bits, so code
            // cannot overflow. For &#x41; it goes 4, then 4 * 16 + 1 = 65.
            if (v < 0 || digits >= 8)
                return false;

            code = code * base + v;
        }

        ++s.pos;
        // Refuses &#; for having no digits and &#0; for naming the null character.
        return digits > 0 && code >= 1 && code <= 0x1FFFFF;
    }

    bool skipName (Scanner& s) noexcept
    {
        const auto start = s.pos;

        while (isNameChar (s.at()))
            ++s.pos;

        return s.pos > start;
    }

    enum class TagEnd { open, selfClosed, bad };

    // An attribute name may appear once per element: JUCE would keep both, read the first and save
    // the last, so such an element would not survive a save and load unchanged.
    bool hasDuplicates (std::vector<std::string_view>& names)
    {
        // Sorting brings equal names together, so b, a, b becomes a, b, b and the neighbour test
        // finds the pair. The order in the document is lost, which nobody needs afterwards.
        std::sort (names.begin(), names.end());
        return std::adjacent_find (names.begin(), names.end()) != names.end();
    }

    // At the '<' of a start tag: the name, quoted attributes, then '>' or "/>".
    TagEnd skipStartTag (Scanner& s, std::vector<std::string_view>& names)
    {
        ++s.pos;
        // The caller passes the same list for every tag, so its storage is reused; names of the
        // previous element must not count against this one.
        names.clear();

        if (! skipName (s))
            return TagEnd::bad;

        for (;;)
        {
            s.skipWhiteSpace();

            if (s.startsWith ("/>"))
            {
                s.pos += 2;
                return hasDuplicates (names) ? TagEnd::bad : TagEnd::selfClosed;
            }

            if (s.at() == '>')
            {
                ++s.pos;
                return hasDuplicates (names) ? TagEnd::bad : TagEnd::open;
            }

            const auto nameStart = s.pos;

            if (! skipName (s))
                return TagEnd::bad;

            // Stores a view into the scanned text instead of a copy, so it is valid only while
            // that text is.
            names.emplace_back (s.text + nameStart, s.pos - nameStart);

            s.skipWhiteSpace();

            if (s.at() != '=')
                return TagEnd::bad;

            ++s.pos;
            s.skipWhiteSpace();
            const auto quote = s.at();

            if (quote != '"' && quote != '\'')
                return TagEnd::bad;

            ++s.pos;

            for (;;)
            {
                const auto c = s.at();

                if (c == quote)
                {
                    ++s.pos;
                    break;
                }

                // The terminator is caught here, so an unclosed quote cannot carry the scan past
                // the end. The other kind of quote is ordinary content.
                if (c == 0 || c == '<')
                    return TagEnd::bad;

                if (c == '&')
                {
                    if (! skipReference (s))
                        return TagEnd::bad;
                }
                else
                {
                    ++s.pos;
                }
            }
        }
    }
} // namespace

bool isSafeToParse (const juce::String& text)
{
    // The scanner and the names point into the string's own storage, which the caller's reference
    // keeps alive during the call.
    Scanner s (text.toRawUTF8());
    std::vector<std::string_view> names;

    if (! isValidUtf8 (s.text))
        return false;

    // Prolog: white space, comments and processing instructions (the XML declaration among them).
    for (;;)
    {
        s.skipWhiteSpace();

        if (s.startsWith ("<!--"))
        {
            // Steps over the opener first, so that its own dashes cannot serve as part of the
            // closing mark, as they would in <!-->.
            s.pos += 4;

            if (! s.skipPast ("-->"))
                return false;
        }
        else if (s.startsWith ("<?"))
        {
            s.pos += 2;

            if (! s.skipPast ("?>"))
                return false;
        }
        else
        {
            break;
        }
    }

    // Empty text and text with anything else before the root element end here. A document type
    // declaration gets past this test, but skipStartTag then refuses it because '!' cannot begin a
    // name.
    if (s.at() != '<')
        return false;

    switch (skipStartTag (s, names))
    {
        case TagEnd::selfClosed: return true;
        case TagEnd::bad:        return false;
        case TagEnd::open:       break;
    }

    // The root element is already open and counts as level one; the loop ends when its end tag
    // brings this back to zero.
    int depth = 1;

    while (depth > 0)
    {
        const auto c = s.at();

        // The text ran out while elements were still open.
        if (c == 0)
            return false;

        if (c == '&')
        {
            if (! skipReference (s))
                return false;
        }
        else if (c != '<')
        {
            ++s.pos;
        }
        else if (s.startsWith ("</"))
        {
            s.pos += 2;

            if (! skipName (s))
                return false;

            s.skipWhiteSpace();

            if (s.at() != '>')
                return false;

            ++s.pos;
            --depth;
        }
        else if (s.startsWith ("<!--"))
        {
            s.pos += 4;

            if (! s.skipPast ("-->"))
                return false;
        }
        else if (s.startsWith ("<![CDATA["))
        {
            // Jumps over the section unseen, since '&' and '<' are plain characters inside it and
            // must not reach the checks above.
            s.pos += 9;

            if (! s.skipPast ("]]>"))
                return false;
        }
        else if (s.startsWith ("<?"))
        {
            s.pos += 2;

            if (! s.skipPast ("?>"))
                return false;
        }
        else
        {
            switch (skipStartTag (s, names))
            {
                case TagEnd::selfClosed: break;
                case TagEnd::bad:        return false;
                case TagEnd::open:
                    // With the limit at 256, the 256th open element is accepted and the 257th
                    // refused. A self-closed one leaves the depth as it is.
                    if (++depth > maximumNesting)
                        return false;
                    break;
            }
        }
    }

    return true;
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    // The caller gets the same null pointer for refused text as for text JUCE fails to parse, so
    // it has one case to handle.
    if (! isSafeToParse (text))
        return {};

    return juce::XmlDocument::parse (text);
}
} // namespace XmlSafety
