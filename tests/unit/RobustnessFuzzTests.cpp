/*
 * Feeds damaged and hostile text to the processor's saved state and settings file, and checks that
 * refused input leaves things as they were. State tests wrap text with blob and pass it to
 * loadAndCheck, which compares snapshots from before and after a refused load and then checks the
 * parameter ranges. Random input comes from one Fuzzer per test, whose draws depend on the draws
 * before them. Settings tests write to the location the processor reads and compare flags in
 * memory, so their fixture clears the folder before and after each test.
 */
#include "RobustnessSupport.h"
#include "processor/GlobalSettings.h"
#include "processor/XmlSafety.h"

#include <array>
#include <climits>
#include <optional>
#include <string>

using namespace RobustnessSupport;

// Hostile input: state blobs and settings files that no well-behaved host or user produces.
// The fuzz loops run a short fixed-seed pass in CI; ORVAMO_FUZZ_ITERATIONS and ORVAMO_FUZZ_SEED
// run them longer or with another seed by hand.
namespace
{
constexpr juce::uint32 blobMagic = 0x21324356;

// Builds a header, the text and a closing zero byte: "abc" gets a length field of 4, which counts
// the zero, and 12 bytes in all. A given lengthField replaces that value, so the header can claim
// more or less than follows. The text goes in as raw bytes, so zeros and malformed UTF-8 survive.
juce::MemoryBlock blob (const std::string& text, std::optional<juce::int32> lengthField = {})
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) blobMagic);
    out.writeInt (lengthField.value_or ((juce::int32) text.size() + 1));
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// The bytes as C escapes, shortened, for failure messages.
std::string printable (const void* data, size_t size)
{
    std::string out;
    const auto* bytes = static_cast<const unsigned char*> (data);

    for (size_t i = 0; i < juce::jmin (size, (size_t) 4000); ++i)
    {
        // The backslash is escaped too, so a printed \x0a can only stand for byte 10 and not for
        // four characters of the input.
        if (bytes[i] >= 32 && bytes[i] < 127 && bytes[i] != '\\')
            out += (char) bytes[i];
        else
            out += juce::String::formatted ("\\x%02x", bytes[i]).toStdString();
    }

    return out;
}

// Holds the state in two forms, the bytes a host would save and the live parameter values. A
// refused load has to leave both alone.
struct Snapshot
{
    juce::MemoryBlock saved;
    std::array<float, 7> raw {};
};

Snapshot snapshot (Processor& p)
{
    Snapshot s;
    p.getStateInformation (s.saved);

    for (int i = 0; i < 7; ++i)
        s.raw[(size_t) i] = p.parameters.getRawParameterValue (p.paramIDs[i])->load();

    return s;
}

bool sameState (const Snapshot& a, const Snapshot& b)
{
    return a.saved == b.saved && a.raw == b.raw;
}

// Every parameter holds a finite value inside its range.
void expectParametersInRange (Processor& p, const std::string& context)
{
    for (const auto& id : p.paramIDs)
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p.parameters.getParameter (id));
        ASSERT_NE (param, nullptr);
        const auto value = p.parameters.getRawParameterValue (id)->load();
        const auto& range = param->getNormalisableRange();
        EXPECT_TRUE (std::isfinite (value)) << id << " after " << context;
        EXPECT_GE (value, range.start) << id << " after " << context;
        EXPECT_LE (value, range.end) << id << " after " << context;
    }
}

// Loads the blob; returns whether it was accepted (the flag is the only sign) and checks that a
// refused blob changed nothing.
bool loadAndCheck (Processor& p, const void* data, int size, const std::string& context)
{
    // The order matters: the snapshot is taken before the load, and the flag is cleared before it,
    // because a flag left set by an earlier accepted blob would make a refused one look accepted.
    const auto before = snapshot (p);
    p.parametersChanged = false;
    p.setStateInformation (data, size);
    const bool accepted = p.parametersChanged.load();
    const auto what = context + "\n" + printable (data, (size_t) juce::jmax (0, size));

    if (! accepted)
    {
        EXPECT_TRUE (sameState (before, snapshot (p))) << "a refused blob changed the state: " << what;
    }

    expectParametersInRange (p, what);
    return accepted;
}

bool loadAndCheck (Processor& p, const juce::MemoryBlock& b, const std::string& context)
{
    return loadAndCheck (p, b.getData(), (int) b.getSize(), context);
}

// The guard on the text exactly as a blob carries it (juce::String's std::string constructor would
// repair malformed UTF-8 first).
bool safeToParse (const std::string& text)
{
    return XmlSafety::isSafeToParse (juce::String::fromUTF8 (text.data(), (int) text.size()));
}

std::string repeat (const std::string& s, int n)
{
    std::string out;
    out.reserve (s.size() * (size_t) n);

    for (int i = 0; i < n; ++i)
        out += s;

    return out;
}

// The declaration does not count towards the depth: a depth of 2 gives two opening strings
// followed by two closing ones, and 0 leaves the declaration alone.
std::string nested (int depth, const std::string& open = "<a>", const std::string& close = "</a>")
{
    return "<?xml version=\"1.0\"?>" + repeat (open, depth) + repeat (close, depth);
}

// The draws come from one generator, so a seed stands for the whole sequence of inputs. A draw
// added, removed or reordered changes the inputs that follow it, and a seed noted from an earlier
// failure may then no longer reproduce it. Another standard library may also give other values for
// the same seed, since the distributions are not specified exactly.
class Fuzzer
{
public:
    explicit Fuzzer (unsigned seed) : rng (seed) {}

    int uniform (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); }
    // uniform includes both ends, so chance (80) is true for 0 to 79 out of 0 to 99; chance (0)
    // never holds and chance (100) always does.
    bool chance (int percent) { return uniform (0, 99) < percent; }

    std::string bytes (int n)
    {
        std::string s ((size_t) n, '\0');

        for (auto& c : s)
            c = (char) uniform (0, 255);

        return s;
    }

    std::string numberText()
    {
        // Texts on which number readers can disagree: 1e39 fits a double but overflows a float,
        // 1e-45 lands on the smallest float above zero, and others break off halfway, such as 1e,
        // or hold no digits.
        static const std::array<const char*, 18> special { "nan", "NaN", "-nan", "inf", "-inf", "1e39", "-1e39",
                                                           "1e-45", "", "abc", "0x1F", "  7", "3.5e2", "-0",
                                                           "99999999999999999999999", "1.", ".5", "1e" };

        if (chance (40))
            return special[(size_t) uniform (0, (int) special.size() - 1)];

        return std::to_string (std::uniform_real_distribution<double> (-300.0, 300.0) (rng));
    }

    std::string name()
    {
        static const std::array<const char*, 6> names { "PARAM", "VelmarindORVAmo", "a", "x:y", "_z.1", "PARAMS" };

        if (chance (80))
            return names[(size_t) uniform (0, (int) names.size() - 1)];

        std::string s;

        for (int i = uniform (1, 12); i > 0; --i)
            s += (char) ('a' + uniform (0, 25));

        return s;
    }

    std::string attributeValue()
    {
        // Draws 3 and 4 both fall to the default, so a plain name comes up twice in five. The raw
        // bytes of case 2 may hold the closing quote or half a UTF-8 character, which ends or
        // spoils the attribute.
        switch (uniform (0, 4))
        {
            case 0:  return numberText();
            case 1:  return "&amp;&lt;&gt;&quot;&apos;&#65;&#x263A;";
            case 2:  return bytes (uniform (0, 8));
            default: return name();
        }
    }

    // A well-formed document in the shape of a state tree, with hostile values and extras.
    std::string document (const juce::StringArray& ids)
    {
        std::string s = chance (80) ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?> " : "";
        // In three of ten documents the opening tag takes a drawn name while the closing tag stays
        // fixed, so the two need not match.
        s += chance (70) ? "<VelmarindORVAmo>" : "<" + name() + ">";

        for (int i = uniform (0, 12); i > 0; --i)
            s += element (ids, 0);

        return s + "</VelmarindORVAmo>";
    }

    // Byte-level damage: flips, inserts, deletions, duplications, truncation, markup characters.
    void mutate (std::string& s)
    {
        static const std::string markup = "<>/&;\"'=![]?-#x0 \n";

        for (int k = uniform (1, 6); k > 0; --k)
        {
            // Length and position are worked out anew for each edit, because the one before may
            // have changed the length. On an empty string the position is 0, the three edits that
            // need a character do nothing, and an insert can fill it again.
            const auto n = (int) s.size();
            const auto at = n > 0 ? uniform (0, n - 1) : 0;

            switch (uniform (0, 5))
            {
                // Flips a single bit, which can turn one markup character into another: '<' is
                // 0x3c, and with bit 1 flipped it becomes 0x3e, '>'.
                case 0: if (n > 0) s[(size_t) at] = (char) (s[(size_t) at] ^ (1 << uniform (0, 7))); break;
                case 1: s.insert ((size_t) at, 1, (char) uniform (0, 255)); break;
                case 2: if (n > 0) s.erase ((size_t) at, (size_t) uniform (1, juce::jmax (1, n - at))); break;
                case 3: if (n > 0) s.insert ((size_t) at, s.substr ((size_t) at, (size_t) uniform (1, 64))); break;
                case 4: s.resize ((size_t) at); break;
                default: s.insert ((size_t) at, 1, markup[(size_t) uniform (0, (int) markup.size() - 1)]); break;
            }
        }
    }

    std::mt19937 rng;

private:
    std::string element (const juce::StringArray& ids, int depth)
    {
        const auto tag = chance (80) ? std::string ("PARAM") : name();
        std::string s = "<" + tag;

        if (chance (90))
            s += " id=\"" + (chance (85) ? ids[uniform (0, ids.size() - 1)].toStdString() : name()) + "\"";

        if (chance (90))
            s += " value=\"" + numberText() + "\"";

        if (chance (20))
            s += " " + name() + "='" + attributeValue() + "'";

        // Ends the recursion: document starts at depth 0, so no element goes deeper than depth 3,
        // four levels below the root. Before that, three in ten stay open and take up to three
        // pieces of content.
        if (depth >= 3 || chance (70))
            return s + "/>";

        s += ">";

        for (int i = uniform (0, 3); i > 0; --i)
        {
            switch (uniform (0, 3))
            {
                case 0:  s += "text &amp; more"; break;
                case 1:  s += "<!-- a comment -->"; break;
                case 2:  s += "<![CDATA[<not><an><element>]]>"; break;
                default: s += element (ids, depth + 1); break;
            }
        }

        return s + "</" + tag + ">";
    }
};

// Gives the processor a random state, so that "unchanged" means something.
void randomiseParameters (Processor& p, Fuzzer& f)
{
    for (const auto& id : p.paramIDs)
        p.parameters.getParameter (id)->setValueNotifyingHost ((float) f.uniform (0, 1000) / 1000.0f);
}

bool processesFinite (Processor& p, unsigned seed)
{
    auto block = noiseBursts (2, 64, seed, 0.5f, 64, 0);
    juce::MidiBuffer midi;
    p.processBlock (block, midi);
    return firstNonFinite (block) < 0;
}

TEST (RobustnessState, FuzzedBlobsNeverCrashAndRefusedOnesChangeNothing)
{
    const auto iterations = iterationsFromEnvironment ("ORVAMO_FUZZ_ITERATIONS", 3000);
    const auto seed = seedFromEnvironment (20240611);
    Fuzzer f (seed);
    Processor p;
    p.prepareToPlay (48000.0, 64);
    int accepted = 0;

    for (int it = 0; it < iterations; ++it)
    {
        const auto context = "iteration " + std::to_string (it) + " of seed " + std::to_string (seed);
        juce::MemoryBlock lastLoaded;

        switch (it % 5)
        {
            case 0: // bytes without any structure
            {
                const auto b = f.bytes (f.uniform (0, f.chance (80) ? 64 : 4000));
                lastLoaded.append (b.data(), b.size());
                break;
            }
            case 1: // our header with a hostile length field over random bytes
            {
                static const std::array<juce::int32, 7> lengths { 0, -1, INT_MIN, INT_MAX, 1, 9, 1 << 30 };
                const auto text = f.bytes (f.uniform (0, 200));
                // The text has at most 200 bytes, so lengths such as INT_MAX or 1000 claim more
                // than the blob holds, and a negative one turns huge if it is read as unsigned.
                const auto length = f.chance (50) ? lengths[(size_t) f.uniform (0, 6)] : f.uniform (-1000, 1000);
                lastLoaded = blob (text, length);
                break;
            }
            case 2: // our own saved blob, damaged (header included)
            {
                // The new values go in before loadAndCheck takes its snapshot, so a refused blob
                // is compared with this state and not with the one from the last round.
                randomiseParameters (p, f);
                juce::MemoryBlock saved;
                p.getStateInformation (saved);
                std::string bytes (static_cast<const char*> (saved.getData()), saved.getSize());
                f.mutate (bytes);
                lastLoaded.append (bytes.data(), bytes.size());
                break;
            }
            default: // well-formed documents with hostile values, sometimes damaged
            {
                auto text = f.document (p.paramIDs);

                if (it % 5 == 4)
                    f.mutate (text);

                lastLoaded = blob (text);
                break;
            }
        }

        const bool wasAccepted = loadAndCheck (p, lastLoaded, context);

        if (wasAccepted)
        {
            ++accepted;

            // Whatever was accepted saves and loads back to the same parameter values.
            const auto first = snapshot (p);
            const auto what = context + "\n" + printable (lastLoaded.getData(), lastLoaded.getSize()) + "\nsaved as\n"
                              + printable (first.saved.getData(), first.saved.getSize());
            // Loads the processor's own save back into the same processor, which must accept it
            // whatever odd content it was made from. The next line compares the raw values only,
            // not the saved bytes.
            ASSERT_TRUE (loadAndCheck (p, first.saved, what));
            EXPECT_EQ (first.raw, snapshot (p).raw) << what;
        }

        // 16 and 5 share no factor, so the audio check meets each kind of input in turn: rounds 0,
        // 16, 32, 48 and 64 have the remainders 0, 1, 2, 3 and 4.
        if (it % 16 == 0)
        {
            EXPECT_TRUE (processesFinite (p, (unsigned) it)) << context;
        }
    }

    // The generators reach both outcomes.
    EXPECT_GT (accepted, iterations / 10);
    // With 3000 rounds, 301 to 2699 of them must be accepted. If nearly all blobs were refused,
    // the save and reload above would hardly be tested; if nearly all were accepted, the
    // comparison of snapshots would not be. A run of very few rounds can miss the bounds by
    // chance.
    EXPECT_LT (accepted, iterations - iterations / 10);
}

TEST (RobustnessState, DeepNestingIsRefusedAtAnyDepthBeyondTheBound)
{
    Processor p;
    setPlain (p, "DECAY", 0.8f);

    struct Case
    {
        const char* what;
        std::string text;
    };

    // Several entries would fool a simpler count of levels: a '>' or '/>' inside quotes must not
    // end a tag, and a closing tag inside a comment must not take a level off.
    const Case refused[] {
        { "one level beyond the bound", nested (XmlSafety::maximumNesting + 1) },
        { "100000 levels", nested (100000) },
        { "a million levels", nested (1000000) },
        { "levels with attributes holding '>' and '/>'", nested (100000, "<a b='/>' c=\">\">") },
        { "levels between comments", nested (100000, "<a><!-- </a> -->", "</a>") },
        { "levels never closed", "<?xml version=\"1.0\"?>" + repeat ("<a>", 100000) },
        { "levels inside an unknown entity", "<r>&" + repeat ("<a>", 100000) + ";</r>" },
        { "levels behind unquoted attributes", repeat ("<a x=5>", 100000) },
    };

    for (const auto& c : refused)
    {
        EXPECT_FALSE (safeToParse (c.text)) << c.what;
        EXPECT_FALSE (loadAndCheck (p, blob (c.text), c.what)) << c.what;
        EXPECT_NEAR (p.parameters.getRawParameterValue ("DECAY")->load(), 0.8f, 1e-6f) << c.what;
    }

    // Up to the bound, and markup quoted as text, load as before.
    const auto atBound = "<?xml version=\"1.0\"?><VelmarindORVAmo><PARAM id=\"DECAY\" value=\"0.25\"/>"
                         + repeat ("<a>", XmlSafety::maximumNesting - 1) + repeat ("</a>", XmlSafety::maximumNesting - 1)
                         + "</VelmarindORVAmo>";
    // The root element is the first level, so maximumNesting - 1 elements inside it reach the
    // bound exactly. The PARAM closes itself and adds nothing to the depth of the elements after
    // it.
    EXPECT_TRUE (loadAndCheck (p, blob (atBound), "at the bound"));
    EXPECT_NEAR (p.parameters.getRawParameterValue ("DECAY")->load(), 0.25f, 1e-6f);

    const auto quoted = "<VelmarindORVAmo><PARAM id=\"DECAY\" value=\"0.5\"/><![CDATA[" + repeat ("<a>", 100000)
                        + "]]></VelmarindORVAmo>";
    EXPECT_TRUE (loadAndCheck (p, blob (quoted), "markup in a CDATA section"));
    EXPECT_NEAR (p.parameters.getRawParameterValue ("DECAY")->load(), 0.5f, 1e-6f);
}

// A host may load state on a thread with a small stack (512 KiB is the default for a secondary
// thread on macOS); the deepest accepted document fits one, even in a sanitizer build.
TEST (RobustnessState, DeepestAcceptedDocumentLoadsOnASmallStack)
{
    Processor p;
    const auto atBound = "<VelmarindORVAmo><PARAM id=\"MIX\" value=\"42\"/>"
                         + repeat ("<a b=\"1\">", XmlSafety::maximumNesting - 1)
                         + repeat ("</a>", XmlSafety::maximumNesting - 1) + "</VelmarindORVAmo>";
    const auto b = blob (atBound);

    // Saves and loads again on the thread, so that writing the deep tree uses the small stack as
    // well as reading it. It keeps references to the processor and the blob, which therefore have
    // to outlive the run.
    struct Loader : juce::Thread
    {
        Loader (Processor& proc, const juce::MemoryBlock& data) : juce::Thread ("state loader", 512 * 1024), p (proc), blob (data) {}
        void run() override
        {
            p.setStateInformation (blob.getData(), (int) blob.getSize());
            juce::MemoryBlock saved;
            p.getStateInformation (saved);
            p.setStateInformation (saved.getData(), (int) saved.getSize());
        }
        Processor& p;
        const juce::MemoryBlock& blob;
    } loader (p, b);

    ASSERT_TRUE (loader.startThread());
    // Waits up to 20 seconds. The value below is read only once the thread has ended, so the two
    // threads do not use the processor at the same time.
    ASSERT_TRUE (loader.waitForThreadToExit (20000));
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("MIX")->load(), 42.0f);
}

TEST (RobustnessState, DocumentTypeDeclarationsAreRefused)
{
    Processor p;
    setPlain (p, "MIX", 30.0f);

    // In the second entry, a stands for 10 characters, b for 8 * 10 = 80 and c for 8 * 80 = 640.
    // Each further level would multiply the text by eight again while the document grows by one
    // short declaration.
    const std::string refused[] {
        // An entity that expands into itself recursed until the stack ran out.
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"&xa;\">]><r v=\"&a;\">&a;</r>",
        // Entities that expand exponentially.
        "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]><VelmarindORVAmo><PARAM id=\"MIX\" value=\"&c;\"/></VelmarindORVAmo>",
        // An entity that names a file to read.
        "<!DOCTYPE r SYSTEM \"/dev/zero\"><VelmarindORVAmo><PARAM id=\"MIX\" value=\"&z;\"/></VelmarindORVAmo>",
    };

    for (const auto& text : refused)
    {
        EXPECT_FALSE (loadAndCheck (p, blob (text), text)) << text;
        EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("MIX")->load(), 30.0f) << text;
    }
}

TEST (RobustnessState, TextOutsideWellFormedXmlIsRefused)
{
    Processor p;
    setPlain (p, "MIX", 30.0f);

    struct Case
    {
        std::string text;
        const char* why;
    };

    // Where an entry sets MIX, the value is not 30, so a document applied in part before it was
    // refused would show in the check below.
    const Case refused[] {
        // JUCE's reader skips the end of the text after a hex reference cut short, reading past it.
        { "<r v=\"&#x", "hex reference at the end of the text" },
        { "<r>&#x", "hex reference at the end of the content" },
        { "<r v=\"&#x\"/>", "hex reference without digits" },
        { "<r>&#12", "decimal reference at the end of the text" },
        { "<r>&#;</r>", "reference without digits" },
        { "<r>&#0;</r>", "reference to character 0" },
        { "<r>&#x200000;</r>", "reference beyond anything JUCE writes" },
        { "<r>&foo;</r>", "undeclared entity" },
        { "<r v=\"&amp\"/>", "reference without its semicolon" },
        // JUCE keeps both attributes, reads the first and saves the last.
        { "<VelmarindORVAmo><PARAM id=\"MIX\" value=\"10\" value=\"90\"/></VelmarindORVAmo>", "attribute given twice" },
        { "<VelmarindORVAmo><PARAM id=\"MIX\" value=10/></VelmarindORVAmo>", "unquoted attribute value" },
        { "<VelmarindORVAmo><PARAM id=\"MIX\" value=\"10\"/>", "element never closed" },
        { "<VelmarindORVAmo><PARAM id=\"MIX\" value=\"1<0\"/></VelmarindORVAmo>", "'<' in an attribute value" },
        { "< VelmarindORVAmo/>", "white space before the tag name" },
        // JUCE reads a stray continuation byte as an ASCII character: "\xb1" is saved as "1".
        { "<VelmarindORVAmo><PARAM id=\"MIX\" value=\"55.\xb1\"/></VelmarindORVAmo>", "malformed UTF-8" },
        { "<VelmarindORVAmo a=\"\xc0\x80\"/>", "overlong UTF-8" },
        { "<VelmarindORVAmo a=\"\xed\xa0\x80\"/>", "UTF-8 surrogate" },
    };

    for (const auto& c : refused)
    {
        EXPECT_FALSE (safeToParse (c.text)) << c.why;
        EXPECT_FALSE (loadAndCheck (p, blob (c.text), c.why)) << c.why;
        EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("MIX")->load(), 30.0f) << c.why;
    }

    // References JUCE writes or reads are fine, in any case; so are comments, CDATA and instructions.
    EXPECT_TRUE (loadAndCheck (p, blob ("<?xml version=\"1.0\"?><!-- saved --><VelmarindORVAmo a=\"&#x41;&#65;&AMP;&apos;\">"
                                        "&lt;&#x263a;\xe2\x98\xba<?pi x?><![CDATA[<&>]]><PARAM id=\"MIX\" value=\"55\"/></VelmarindORVAmo>"),
                              "references"));
    // The MIX element stands after the comment, the instruction and the CDATA section, so reading
    // 55 shows that the reader got past them all.
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("MIX")->load(), 55.0f);
}

TEST (RobustnessState, ValuesThatAreNotNumbersLoadTheDefaults)
{
    Processor p;

    for (const auto* nan : { "nan", "NaN", "-nan" })
    {
        // Starts from the top of each range, so a load that left the values alone can be told from
        // one that set the defaults, wherever the default is not the top itself.
        for (const auto& id : p.paramIDs)
            setPlain (p, id, p.parameters.getParameter (id)->getNormalisableRange().end);

        std::string text = "<VelmarindORVAmo>";

        for (const auto& id : p.paramIDs)
            text += "<PARAM id=\"" + id.toStdString() + "\" value=\"" + nan + "\"/>";

        text += "</VelmarindORVAmo>";
        ASSERT_TRUE (loadAndCheck (p, blob (text), nan));

        for (const auto& id : p.paramIDs)
        {
            auto* param = p.parameters.getParameter (id);
            EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue (id)->load(),
                             param->convertFrom0to1 (param->getDefaultValue()))
                << id << " = " << nan;
        }
    }

    // Children of no parameter are kept as they came and saved again, whatever their values.
    ASSERT_TRUE (loadAndCheck (p, blob ("<VelmarindORVAmo><PARAM id=\"EXTRA\" value=\"nan\"/>"
                                        "<PARAM id=\"MIX\" value=\"nan\"/><NOTE value=\"NaN\"/></VelmarindORVAmo>"), "unknown"));
    const auto kept = p.parameters.copyState();
    EXPECT_EQ (kept.getChildWithProperty ("id", "EXTRA").getProperty ("value").toString(), "nan");
    EXPECT_EQ (kept.getChildWithName ("NOTE").getProperty ("value").toString(), "NaN");
    // EXTRA is no parameter, so its text stays as it was; MIX is one, so the NaN must not remain
    // in the tree, from which the state is saved.
    EXPECT_FALSE (std::isnan ((double) kept.getChildWithProperty ("id", "MIX").getProperty ("value")));
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("MIX")->load(), 100.0f);

    // Infinities are clamped to the range like any other out-of-range number.
    ASSERT_TRUE (loadAndCheck (p, blob ("<VelmarindORVAmo><PARAM id=\"DECAY\" value=\"inf\"/>"
                                        "<PARAM id=\"CHARACTER\" value=\"-inf\"/></VelmarindORVAmo>"), "inf"));
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("DECAY")->load(), 1.0f);
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("CHARACTER")->load(), -10.0f);
}

TEST (RobustnessState, HugeDocumentLoadsAndSavesWhole)
{
    Processor p;
    const std::string longValue (1 << 20, 'v');
    std::string text = "<VelmarindORVAmo big=\"" + longValue + "\">";

    for (int i = 0; i < 50000; ++i)
        text += "<PARAM id=\"EXTRA" + std::to_string (i) + "\" value=\"" + std::to_string (i) + "\"/>";

    text += "<PARAM id=\"PREDELAYMS\" value=\"123.4\"/></VelmarindORVAmo>";

    ASSERT_TRUE (loadAndCheck (p, blob (text), "huge document"));
    EXPECT_NEAR (p.parameters.getRawParameterValue ("PREDELAYMS")->load(), 123.4f, 1e-3f);

    // The unknown children stay in the tree and are saved again; so is the long attribute.
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    // The document holds a single known parameter, yet the tree is expected to have a child for
    // each of the seven besides the 50000 unknown ones.
    EXPECT_EQ (p.parameters.state.getNumChildren(), 50000 + 7);
    // The bound is 1048576 + 50000 * 20 = 2048576 bytes. It is a low one, since an unknown child
    // as written above takes at least 30.
    EXPECT_GT (saved.getSize(), longValue.size() + 50000u * 20u);
    Processor q;
    ASSERT_TRUE (loadAndCheck (q, saved, "huge document saved again"));
    EXPECT_EQ (q.parameters.state.getNumChildren(), 50000 + 7);
    EXPECT_NEAR (q.parameters.getRawParameterValue ("PREDELAYMS")->load(), 123.4f, 1e-3f);
}

class RobustnessSettings : public ::testing::Test
{
protected:
    // A failed path check in SetUp is a fatal failure, after which GoogleTest skips the test body,
    // so no test goes on to write into a folder that did not pass.
    void SetUp() override { removeMakerFolder(); }
    void TearDown() override { removeMakerFolder(); }

    static void removeMakerFolder()
    {
        const auto makerFolder = getGlobalSettingsFile().getParentDirectory().getParentDirectory();

        // Never touch a real user's settings: the test main points HOME at a temporary folder.
        ASSERT_TRUE (makerFolder.getFullPathName().startsWith ("/tmp/orvamo-tests-"));
        // Deletes the folder two levels up from the settings file, with everything in it. A failed
        // ASSERT returns from this function, so a path outside the temporary folder does not get
        // here.
        makerFolder.deleteRecursively();
    }

    static void write (const std::string& bytes)
    {
        const auto file = getGlobalSettingsFile();
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    }

    static void setFlags (Processor& p, bool show, bool snap)
    {
        p.globalSettings->showEditValues = show;
        p.globalSettings->faderSnapsToMousePosition = snap;
    }
};

TEST_F (RobustnessSettings, FuzzedFilesNeverCrashAndUnreadableOnesKeepTheFlags)
{
    // The default gives 3000 / 6 = 500 rounds, half with random bytes and half with the valid file
    // damaged.
    const auto iterations = iterationsFromEnvironment ("ORVAMO_FUZZ_ITERATIONS", 3000) / 6;
    Fuzzer f (seedFromEnvironment (20240611) + 1);
    Processor p;
    const std::string valid = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n"
                              "<VelmarindORVAmoSettings showEditValues=\"1\" faderSnapsToMousePosition=\"0\"/>\n";
    int read = 0;

    for (int it = 0; it < iterations; ++it)
    {
        auto bytes = it % 2 == 0 ? f.bytes (f.uniform (0, 300)) : valid;

        if (it % 2 == 1)
            f.mutate (bytes);

        write (bytes);
        // The flags vary because, with both fixed at false, a refused file could not be told from
        // a readable one without the attributes.
        const bool show = f.chance (50), snap = f.chance (50);
        setFlags (p, show, snap);
        p.loadGlobalSettings();

        // The reading rule, applied to what the guarded reader parses.
        const auto text = getGlobalSettingsFile().loadFileAsString();

        if (const auto element = XmlSafety::parse (text))
        {
            ++read;
            // A parsed file without the attribute sets the flag to false, even if it was true
            // before. The tag name plays no part, so a file in which the damage hit only the name
            // still counts as read.
            EXPECT_EQ (p.globalSettings->showEditValues.load(), element->getBoolAttribute ("showEditValues", false)) << bytes;
            EXPECT_EQ (p.globalSettings->faderSnapsToMousePosition.load(),
                       element->getBoolAttribute ("faderSnapsToMousePosition", false)) << bytes;
        }
        else
        {
            EXPECT_EQ (p.globalSettings->showEditValues.load(), show) << bytes;
            EXPECT_EQ (p.globalSettings->faderSnapsToMousePosition.load(), snap) << bytes;
        }
    }

    EXPECT_GT (read, 0);
}

TEST_F (RobustnessSettings, HostileFilesKeepTheFlags)
{
    Processor p;
    const std::string hostile[] {
        nested (1000000, "<VelmarindORVAmoSettings showEditValues=\"0\">", "</VelmarindORVAmoSettings>"),
        "<!DOCTYPE s [<!ENTITY a \"&xa;\">]><VelmarindORVAmoSettings showEditValues=\"&a;\"/>",
        // Would make JUCE's file-based reader read the named file to its end, which never comes.
        "<!DOCTYPE s SYSTEM \"/dev/zero\"><VelmarindORVAmoSettings showEditValues=\"&z;\"/>",
    };

    for (const auto& text : hostile)
    {
        write (text);
        // Both flags start as true because a file read by mistake would turn at least the second
        // one to false: none of these files names it.
        setFlags (p, true, true);
        p.loadGlobalSettings();
        EXPECT_TRUE (p.globalSettings->showEditValues.load()) << text.substr (0, 80);
        EXPECT_TRUE (p.globalSettings->faderSnapsToMousePosition.load()) << text.substr (0, 80);
    }

    // The file the plug-in itself writes is still read.
    write ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<VelmarindORVAmoSettings showEditValues=\"0\" "
           "faderSnapsToMousePosition=\"1\"/>\n");
    // The loop leaves both flags true, so it is showEditValues turning false that proves this file
    // was read; the second flag is true in the file as well.
    p.loadGlobalSettings();
    EXPECT_FALSE (p.globalSettings->showEditValues.load());
    EXPECT_TRUE (p.globalSettings->faderSnapsToMousePosition.load());
}
} // namespace
