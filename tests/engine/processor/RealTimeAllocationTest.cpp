// Counts every heap allocation made on a thread while it is marked as the audio thread. The
// global allocation functions of the test binary are replaced here: operator new and delete in all
// their forms, and the C allocator that the framework's buffers use directly.

#include "tests/engine/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <thread>

#include "tests/ReplacedAllocator.h"

namespace
{
thread_local bool countingOnThisThread = false;
std::atomic<long> allocationsCounted { 0 };

void noteAllocation() noexcept
{
    if (countingOnThisThread)
        allocationsCounted.fetch_add (1, std::memory_order_relaxed);
}

void* allocateOrThrow (size_t size)
{
    noteAllocation();
    if (void* memory = __libc_malloc (size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (size_t size, std::align_val_t alignment)
{
    noteAllocation();
    if (void* memory = __libc_memalign (static_cast<size_t> (alignment), size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

// Marks the current thread as the audio thread for its lifetime and counts what it allocates.
class AudioThreadScope
{
public:
    AudioThreadScope() noexcept
    {
        allocationsCounted.store (0);
        countingOnThisThread = true;
    }
    ~AudioThreadScope() { countingOnThisThread = false; }

    long allocations() const noexcept { return allocationsCounted.load(); }
};
} // namespace

void noteReplacedAllocation() noexcept { noteAllocation(); }
void noteReplacedFree (void*) noexcept {}

void* operator new (size_t size) { return allocateOrThrow (size); }
void* operator new[] (size_t size) { return allocateOrThrow (size); }
void* operator new (size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
void* operator new[] (size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}
void operator delete (void* memory) noexcept { __libc_free (memory); }
void operator delete[] (void* memory) noexcept { __libc_free (memory); }
void operator delete (void* memory, size_t) noexcept { __libc_free (memory); }
void operator delete[] (void* memory, size_t) noexcept { __libc_free (memory); }
void operator delete (void* memory, std::align_val_t) noexcept { __libc_free (memory); }
void operator delete[] (void* memory, std::align_val_t) noexcept { __libc_free (memory); }
void operator delete (void* memory, size_t, std::align_val_t) noexcept { __libc_free (memory); }
void operator delete[] (void* memory, size_t, std::align_val_t) noexcept { __libc_free (memory); }

using namespace ProcessorTestSupport;

TEST (RealTimeAllocationTest, CounterSeesAllocationsOnTheMarkedThreadOnly)
{
    {
        AudioThreadScope audioThread;
        auto viaNew = std::make_unique<int> (1);
        juce::HeapBlock<float> viaMalloc (64);
        juce::AudioBuffer<float> owningBuffer (2, 64);
        EXPECT_GE (audioThread.allocations(), 3);
    }

    std::atomic<bool> go { false };
    std::thread elsewhere ([&go]
                           {
                               while (! go.load())
                                   std::this_thread::yield();
                               auto notCounted = std::make_unique<int> (2);
                           });
    AudioThreadScope audioThread;
    go.store (true);
    elsewhere.join();
    EXPECT_EQ (audioThread.allocations(), 0);
}

TEST (RealTimeAllocationTest, ProcessBlockAllocatesNothingOncePrepared)
{
    struct Case
    {
        double sampleRate;
        int channels;
        int blockSize;
        bool owningBuffer; // as the LV2 wrapper hands it; the others refer to the host's memory
    };
    const Case cases[] = { { 44100.0, 2, 512, false }, { 48000.0, 1, 256, false }, { 96000.0, 2, 128, false },
                           { 96000.0, 2, 128, true } };

    // Parameter moves made between blocks, as a host's automation would: model switches (each with
    // its warm-up, swap and high-pass redesigns), Ultra on and off, bypass, drive, trims, order,
    // equaliser glides, width, mix and make-up.
    const std::pair<const char*, float> moves[] = {
        { "ATKButton", 0.0f },     { "driveTypeKnob", 4.0f }, { "ultraButton", 1.0f }, { "TYPEButton", 1.0f },
        { "driveKnob", 0.9f },     { "intrimKnob", -7.0f },   { "powerButton", 0.0f }, { "powerButton", 1.0f },
        { "DriveButton", 0.0f },   { "PREPOSTButton", 0.0f }, { "DriveButton", 1.0f }, { "ultraButton", 0.0f },
        { "outtrimKnob", 4.5f },   { "driveTypeKnob", 0.0f }, { "ATKButton", 1.0f },   { "LMQKnob", 0.3f },
        { "LFKnob", 9.0f },        { "HMFreqKnob", 6.0f },    { "expLKnob", 0.1f },    { "drymixKnob", 20.0f },
        { "outPKnob", 1.7f },      { "AGButton", 0.0f },      { "hpKnob", 90.0f },     { "PREPOSTButton", 1.0f },
    };
    LstmModel fixtureModel;
    ASSERT_TRUE (fixtureModel.loadFromJson (fixtureText ("lstm_model_input1.json")));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, " << c.channels << " channels, blocks of " << c.blockSize
                                         << (c.owningBuffer ? ", a buffer that owns its memory" : ""));
        auto processor = makeProcessor();
        if (c.channels == 1)
        {
            const auto mono = juce::AudioChannelSet::mono();
            ASSERT_TRUE (processor->setBusesLayout ({ { mono }, { mono } }));
        }
        // Real weights in every shipped slot, so each switch warms up and runs a working network.
        for (int slot = 0; slot < 60; ++slot)
        {
            processor->getLeftModel (slot) = fixtureModel;
            processor->getRightModel (slot) = fixtureModel;
        }
        // Every stage of the chain on: filters, width and a partly dry mix.
        for (const auto* id : { "LPHPButton", "EXPButton" })
            setParameter (*processor, id, 1.0f);
        setParameter (*processor, "drymixKnob", 60.0f);
        prepare (*processor, c.sampleRate, c.blockSize);

        auto signal = sine (c.channels, c.blockSize, 0.5f, 440.0f, c.sampleRate);
        std::vector<float*> pointers;
        for (auto& channel : signal)
            pointers.push_back (channel.data());

        juce::AudioBuffer<float> owned (c.channels, c.blockSize);
        const LstmModel* firstActive = processor->getActiveLeftModel();
        long allocations = 0;
        constexpr int numBlocks = 480;
        for (int block = 0; block < numBlocks; ++block)
        {
            if (block % 20 == 10)
            {
                const auto& [id, value] = moves[(block / 20) % std::size (moves)];
                setParameter (*processor, id, value);
            }

            // Some blocks are shorter than the prepared size, as hosts may deliver.
            const int numSamples = block % 7 == 3 ? c.blockSize / 2 + 1 : c.blockSize;
            owned.setSize (c.channels, numSamples, false, false, true);
            for (int channel = 0; channel < c.channels; ++channel)
                owned.copyFrom (channel, 0, pointers[static_cast<size_t> (channel)], numSamples);

            AudioThreadScope audioThread;
            juce::AudioBuffer<float> hostBuffer (pointers.data(), c.channels, numSamples);
            juce::MidiBuffer midi;
            processor->processBlock (c.owningBuffer ? owned : hostBuffer, midi);
            allocations += audioThread.allocations();
        }

        EXPECT_EQ (allocations, 0);
        // The moves did switch pairs: the last selection (attack on, drive type 0, ratio on) is active.
        const int lastSlot = *GuipluginAudioProcessor::modelIndexFor (false, 0.0f, true, true, c.sampleRate > 48000.0 ? 96000.0 : c.sampleRate);
        EXPECT_NE (processor->getActiveLeftModel(), firstActive);
        EXPECT_EQ (processor->getActiveLeftModel(), &processor->getLeftModel (lastSlot));
    }
}
