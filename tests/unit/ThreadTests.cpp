#include "RobustnessSupport.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace RobustnessSupport;

// The thread model: the audio thread processes while other threads automate parameters and save
// and load state, instances come and go on other threads, and the message thread runs the
// parameter tree's flush timer. Built with -DORVAMO_TSAN=ON (scripts/run-sanitizer-tests.sh) the
// thread sanitizer checks that no data race happens here; in the normal build it checks that the
// audio stays finite and that the state is whole afterwards.
namespace
{
juce::MemoryBlock stateWith (float decay, float mix)
{
    Processor p;
    setPlain (p, "DECAY", decay);
    setPlain (p, "MIX", mix);
    juce::MemoryBlock b;
    p.getStateInformation (b);
    return b;
}

TEST (ThreadModel, AutomationAndStateCallsWhileTheAudioThreadRuns)
{
    Processor p;
    p.prepareToPlay (48000.0, 256);

    const auto stateA = stateWith (0.2f, 40.0f);
    const auto stateB = stateWith (0.7f, 80.0f);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, automations { 0 }, loads { 0 }, instances { 0 };
    std::atomic<bool> nonFinite { false };

    std::thread audio ([&]
    {
        auto input = noiseBursts (2, 256 * 64, 61);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;

        for (int k = 0; ! stop.load(); ++k)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, input, ch, (k % 64) * 256, 256);

            p.processBlock (buffer, midi);

            if (firstNonFinite (buffer) >= 0)
                nonFinite = true;

            ++blocks;
        }
    });

    // Host automation comes on a thread of its own.
    std::thread automation ([&]
    {
        std::mt19937 rng (62);

        while (! stop.load())
        {
            auto* param = p.parameters.getParameter (p.paramIDs[(int) (rng() % 6)]);
            param->setValueNotifyingHost ((float) (rng() % 1000) / 1000.0f);
            ++automations;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    // The host saves and loads state on yet another thread.
    std::thread state ([&]
    {
        for (int k = 0; ! stop.load(); ++k)
        {
            juce::MemoryBlock saved;
            p.getStateInformation (saved);
            const auto& next = k % 3 == 0 ? saved : (k % 3 == 1 ? stateA : stateB);
            p.setStateInformation (next.getData(), (int) next.getSize());
            ++loads;
        }
    });

    // Other instances are built and destroyed elsewhere; they share the global settings.
    std::thread others ([&]
    {
        while (! stop.load() && instances.load() < 20)
        {
            Processor other;
            other.loadGlobalSettings();
            ++instances;
        }
    });

    // This thread is the message thread: its dispatch loop runs the flush timer, and it polls the
    // shared settings like an open editor.
    auto* messageManager = juce::MessageManager::getInstance();
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;

    while ((blocks.load() < 400 || automations.load() < 400 || loads.load() < 200 || instances.load() < 20)
           && juce::Time::getMillisecondCounter() < deadline)
    {
        messageManager->runDispatchLoopUntil (20);
        (void) p.globalSettings->showEditValues.load();
    }

    stop = true;

    for (auto* t : { &audio, &automation, &state, &others })
        t->join();

    EXPECT_FALSE (nonFinite.load());
    EXPECT_GE (blocks.load(), 400);
    EXPECT_GE (automations.load(), 400);
    EXPECT_GE (loads.load(), 200);
    EXPECT_EQ (instances.load(), 20);

    // The tree survived whole: a final load is read back exactly and mapped at the next block.
    p.setStateInformation (stateB.getData(), (int) stateB.getSize());
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    EXPECT_EQ (p.parameters.state.getNumChildren(), 7);
    EXPECT_NEAR (p.parameters.getRawParameterValue ("DECAY")->load(), 0.7f, 1e-6f);
    EXPECT_NEAR (p.parameters.getRawParameterValue ("MIX")->load(), 80.0f, 1e-4f);

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_FALSE (p.parametersChanged.load());
    EXPECT_NEAR (p.engine->parameters.mix, 0.8f, 1e-6f);
}
} // namespace
