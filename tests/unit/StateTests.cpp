/*
 * Checks that the processor's saved state survives a round trip and that damaged state is turned
 * away. The blobs come either from getStateInformation or are built by hand as a header, XML text
 * and a closing zero byte; setStateInformation then loads them, and the raw parameter values are
 * compared before and after. The last test goes further and compares rendered audio bit for bit,
 * since a state can hold the right numbers only if it also plays the same. Each test builds its
 * own Processor instances, so no state passes from one to another.
 */
#include "processor/Processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace
{
juce::MemoryBlock save (Processor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// The layout is a four-byte magic, a four-byte length, the UTF-8 text and one zero byte, with both
// integers little-endian. lengthAdjust changes only the declared length, never the bytes written:
// with a text of 100 bytes and an adjustment of -105 the header says -5 while all 100 bytes still
// follow.
juce::MemoryBlock blobFromText (const juce::String& xmlText, int lengthAdjust = 0)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) xmlText.getNumBytesAsUTF8() + lengthAdjust);
    out.write (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Gives the plain value, not the normalised one. The id must name an existing parameter, because
// the pointer is dereferenced unchecked.
float raw (Processor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

// setValueNotifyingHost expects 0 to 1, so the plain value is converted first. This helper does
// not itself touch parametersChanged, which the tests below clear and read on their own.
void setPlain (Processor& p, const char* id, float value)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

struct Values
{
    float decay, preDelay, mix, in, character, mod, on;
};

Values readAll (Processor& p)
{
    return { raw (p, "DECAY"), raw (p, "PREDELAYMS"), raw (p, "MIX"), raw (p, "IN"),
             raw (p, "CHARACTER"), raw (p, "USEMODULATION"), raw (p, "ON") };
}

// The comparison allows a few units in the last place, and a NaN on either side fails, as NaN
// equals nothing. EXPECT rather than ASSERT lets one run report all the fields that differ.
void expectValues (const Values& a, const Values& b)
{
    EXPECT_FLOAT_EQ (a.decay, b.decay);
    EXPECT_FLOAT_EQ (a.preDelay, b.preDelay);
    EXPECT_FLOAT_EQ (a.mix, b.mix);
    EXPECT_FLOAT_EQ (a.in, b.in);
    EXPECT_FLOAT_EQ (a.character, b.character);
    EXPECT_FLOAT_EQ (a.mod, b.mod);
    EXPECT_FLOAT_EQ (a.on, b.on);
}

TEST (StateBlob, FreshInstanceLayout)
{
    Processor processor;
    const auto blob = save (processor);
    const auto* bytes = static_cast<const unsigned char*> (blob.getData());

    // Must stop the test on failure, since the reads below reach into the header and the text
    // behind it.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // The 9 is 4 bytes of magic, 4 of length and 1 closing zero, so the declared length counts the
    // text alone.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    // The string is read up to the first zero byte, so the size check that follows also shows that
    // no zero sits inside the text.
    const juce::String text (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (bytes + 8)));
    EXPECT_EQ ((size_t) text.getNumBytesAsUTF8(), blob.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VelmarindORVAmo>"));
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_FALSE (text.containsChar ('\r'));
    EXPECT_FALSE (text.contains ("  "));

    const char* order[] = { "CHARACTER", "DECAY", "IN", "MIX", "ON", "PREDELAYMS", "USEMODULATION" };
    int position = 0;

    for (const auto* id : order)
    {
        // Each search starts at the previous match and must land beyond it, which proves the
        // order. A missing parameter gives -1 and fails too.
        const auto next = text.indexOf (position, juce::String ("<PARAM id=\"") + id + "\" value=\"");
        EXPECT_GT (next, position) << id;
        position = next;
    }

    // Starting one character past the last match skips that element itself, so any hit would be an
    // additional parameter.
    EXPECT_EQ (text.indexOf (position + 1, "<PARAM "), -1);
    EXPECT_TRUE (text.endsWith ("</VelmarindORVAmo>"));
}

TEST (StateBlob, RestoresEveryParameterAndRaisesTheFlag)
{
    Processor processor;
    setPlain (processor, "DECAY", 0.75f);
    setPlain (processor, "PREDELAYMS", 37.5f);
    setPlain (processor, "MIX", 42.0f);
    setPlain (processor, "IN", 1.0f);
    setPlain (processor, "CHARACTER", -3.5f);
    setPlain (processor, "USEMODULATION", 1.0f);
    setPlain (processor, "ON", 0.0f);
    // Read back instead of using the literals above, so rounding by a parameter's range on the way
    // in cannot count as a restore error.
    const auto saved = readAll (processor);
    const auto blob = save (processor);

    // Every parameter moves away from its saved value; otherwise one that the load skipped would
    // still compare equal.
    setPlain (processor, "DECAY", 0.1f);
    setPlain (processor, "PREDELAYMS", 200.0f);
    setPlain (processor, "MIX", 10.0f);
    setPlain (processor, "IN", 0.0f);
    setPlain (processor, "CHARACTER", 9.0f);
    setPlain (processor, "USEMODULATION", 0.0f);
    setPlain (processor, "ON", 1.0f);

    // Cleared right before the load, so that a raised flag afterwards comes from the load and not
    // from the changes above.
    processor.parametersChanged = false;
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    expectValues (readAll (processor), saved);
    EXPECT_TRUE (processor.parametersChanged.load());

    // A new instance shows that the blob alone is enough, without anything the first one still
    // remembers.
    Processor second;
    second.setStateInformation (blob.getData(), (int) blob.getSize());
    expectValues (readAll (second), saved);
}

TEST (StateBlob, MalformedBlobsChangeNothing)
{
    Processor source;
    const auto good = save (source);

    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

    const auto text = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VelmarindORVAmo><PARAM id=\"MIX\" value=\"5\"/></VelmarindORVAmo>");
    // These two keep valid XML with MIX at 5 behind a bad length, so a loader that ignored the
    // length would visibly move MIX from 33 to 5.
    const auto zeroLength = blobFromText (text, -(int) text.getNumBytesAsUTF8());
    const auto negativeLength = blobFromText (text, -(int) text.getNumBytesAsUTF8() - 5);
    const auto notXml = blobFromText ("this is not <xml");
    const auto emptyText = blobFromText ("");

    // The size is separate from the blob so that a good blob can be passed truncated: at 8 bytes
    // the header is complete but no text follows.
    struct Case { const char* name; juce::MemoryBlock blob; int size; };
    const Case cases[] = {
        { "8 bytes", good, 8 },
        { "0 bytes", good, 0 },
        { "wrong magic", wrongMagic, (int) wrongMagic.getSize() },
        { "length 0", zeroLength, (int) zeroLength.getSize() },
        { "negative length", negativeLength, (int) negativeLength.getSize() },
        { "not XML", notXml, (int) notXml.getSize() },
        { "empty text", emptyText, (int) emptyText.getSize() },
    };

    for (const auto& c : cases)
    {
        Processor processor;
        setPlain (processor, "MIX", 33.0f);
        const auto before = readAll (processor);
        // The tree is compared as well as the values, because a load could replace it while the
        // raw values stay the same.
        const auto treeBefore = processor.parameters.copyState();
        processor.parametersChanged = false;

        processor.setStateInformation (c.blob.getData(), c.size);

        expectValues (readAll (processor), before);
        EXPECT_FALSE (processor.parametersChanged.load()) << c.name;
        EXPECT_TRUE (processor.parameters.copyState().isEquivalentTo (treeBefore)) << c.name;
    }
}

TEST (StateBlob, MissingMixLoadsTheRestAndDefaultsMix)
{
    Processor processor;
    // Set to 20 first, so the 100 expected below can only be the default and not a value left over
    // from before the load.
    setPlain (processor, "MIX", 20.0f);
    const auto blob = blobFromText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VelmarindORVAmo>"
                                    "<PARAM id=\"DECAY\" value=\"0.5\"/><PARAM id=\"PREDELAYMS\" value=\"80.0\"/>"
                                    "</VelmarindORVAmo>");
    processor.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_FLOAT_EQ (raw (processor, "MIX"), 100.0f);
    EXPECT_FLOAT_EQ (raw (processor, "DECAY"), 0.5f);
    EXPECT_FLOAT_EQ (raw (processor, "PREDELAYMS"), 80.0f);
}

TEST (StateBlob, ForeignRootTagIsKeptByTheNextSave)
{
    Processor processor;
    const auto blob = blobFromText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <SomethingElse>"
                                    "<PARAM id=\"MIX\" value=\"25.0\"/><PARAM id=\"UNKNOWN\" value=\"3\"/>"
                                    "</SomethingElse>");
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (raw (processor, "MIX"), 25.0f);

    const auto again = save (processor);
    // Skips the 8 header bytes; the closing zero byte ends the string.
    const juce::String text (juce::CharPointer_UTF8 (static_cast<const char*> (again.getData()) + 8));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <SomethingElse>"));
    EXPECT_TRUE (text.contains ("<PARAM id=\"UNKNOWN\" value=\"3\"/>"));
}

TEST (StateBlob, LengthBeyondTheBytesIsCutToTheBytes)
{
    Processor processor;
    const auto blob = blobFromText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VelmarindORVAmo>"
                                    "<PARAM id=\"MIX\" value=\"61.0\"/></VelmarindORVAmo>",
                                    1000000);
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (raw (processor, "MIX"), 61.0f);
}

// Half a second of noise through a new instance, prepared and played from its first block.
juce::AudioBuffer<float> renderFresh (Processor& p)
{
    constexpr int block = 512;
    p.prepareToPlay (48000.0, block);
    // 48 blocks of 512 make 24576 samples, of which the first 8 blocks, 4096 samples, carry noise.
    // The zeros after them let the comparison cover the tail as well. The fixed seed gives every
    // call the same input.
    juce::AudioBuffer<float> x (2, 48 * block);
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < x.getNumSamples(); ++i)
            x.setSample (ch, i, i < 8 * block ? dist (rng) : 0.0f);

    juce::MidiBuffer midi;

    for (int start = 0; start < x.getNumSamples(); start += block)
    {
        // The view refers to x's own samples, so the processor's output replaces the input in
        // place.
        juce::AudioBuffer<float> view (x.getArrayOfWritePointers(), 2, start, block);
        p.processBlock (view, midi);
    }

    return x;
}

// Expects two channels and equal lengths in both buffers. Comparing bytes is stricter than
// comparing floats: 0 and -0 count as different.
bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < 2; ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

// A host's NaN stays in the parameter while the engine plays on with the last finite value (or the
// default, when no block came before it). A state saved then must bring back what played: loaded
// into a new instance, the same raw value and the same render as an instance that never got the NaN.
TEST (StateBlob, SavedAfterANaNKeepsWhatPlayed)
{
    struct Case { const char* id; float value; };
    // IN is left out because its choice range turns a NaN into the first choice, so the parameter
    // would not keep the NaN that this test expects to find.
    const Case cases[] { { "DECAY", 1.0f }, { "PREDELAYMS", 120.0f }, { "MIX", 30.0f },
                         { "CHARACTER", -6.0f }, { "USEMODULATION", 1.0f }, { "ON", 0.0f } };
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();

    for (const auto& c : cases)
        for (const bool playedFirst : { true, false })
        {
            const auto what = std::string (c.id) + (playedFirst ? ", NaN after a block" : ", NaN before any block");

            Processor session;
            session.prepareToPlay (48000.0, 512);
            juce::AudioBuffer<float> silence (2, 512);
            juce::MidiBuffer midi;

            if (playedFirst)
            {
                setPlain (session, c.id, c.value);
                silence.clear();
                session.processBlock (silence, midi);
            }

            // Sent directly as the normalised value, without the conversion in setPlain.
            session.parameters.getParameter (c.id)->setValueNotifyingHost (nan);
            // The buffer is processed in place and starts out uninitialised, so it needs clearing
            // before each block.
            silence.clear();
            session.processBlock (silence, midi);
            const auto blob = save (session);
            EXPECT_TRUE (std::isnan (raw (session, c.id))) << what << ": the parameter keeps what the host sent";

            Processor loaded, reference;
            loaded.setStateInformation (blob.getData(), (int) blob.getSize());

            // Without a block before the NaN, the reference stays at its defaults, which is then
            // what the session must have saved.
            if (playedFirst)
                setPlain (reference, c.id, c.value);

            const auto expected = raw (reference, c.id);
            // Exact equality also rules out a NaN in the loaded instance. It is checked before
            // rendering, so it reflects the load alone.
            EXPECT_EQ (raw (loaded, c.id), expected) << what;
            EXPECT_TRUE (sameBits (renderFresh (loaded), renderFresh (reference))) << what;
        }
}
} // namespace
