#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// JUCE's XML reader recurses once per nesting level and expands entities declared in a document
// type declaration without any limit, so a hostile state blob or settings file could exhaust the
// stack of the thread that loads it; a hex reference cut short at the end makes it read past the text. The plug-in's own documents are two levels deep, never declare
// a document type and use only the predefined and numeric character references, so text that
// leaves that well-formed subset, or nests deeper than a generous bound, is refused before parsing.
namespace XmlSafety
{
inline constexpr int maximumNesting = 256;

// True when the text is valid UTF-8 holding one well-formed element (after an optional prolog of
// white space, comments and processing instructions) nesting at most maximumNesting levels, with
// quoted attribute values, each attribute named once per element, no document type declaration
// and no entity but the five predefined ones and numeric character references. Whatever follows
// the element is not looked at, as JUCE ignores it. JUCE itself also reads text outside this
// subset (stray quotes, entities cut short, malformed UTF-8), but not always safely or faithfully.
// One pass over the text; allocates only a list of one element's attribute names.
bool isSafeToParse (const juce::String& text);

// The document element of the text, or nothing when it is not safe to parse or does not parse;
// allocates the element tree.
std::unique_ptr<juce::XmlElement> parse (const juce::String& text);
}
