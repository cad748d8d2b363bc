// A preset save that the disk cuts short keeps the preset that was there. The failure comes from a
// file size limit, which binds every user, root included, so the check runs in CI as anywhere.

#include "engine/presets/PresetBox.h"
#include "engine/processor/GuipluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace
{
// Lowers this process's file size limit for its lifetime. Writes past the limit then fail (EFBIG)
// or come up short, as on a full disk; the signal such a write would raise is ignored meanwhile.
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t bytes)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        getrlimit (RLIMIT_FSIZE, &previous);
        rlimit lowered = previous;
        lowered.rlim_cur = bytes;
        applied = setrlimit (RLIMIT_FSIZE, &lowered) == 0;
    }

    ~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    bool isApplied() const noexcept { return applied; }

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
    bool applied = false;
};

juce::File presetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Brightvale/Presets/QUILLON");
}

juce::String selectedName (GuipluginAudioProcessor& processor)
{
    return processor.getValueTreeState()->state.getProperty ("Current_Selected_Preset").toString();
}
} // namespace

TEST (PresetSaveFailureTest, WriteTheDiskCutsShortKeepsThePresetThatWasThere)
{
    struct Case
    {
        const char* what;
        rlim_t roomBytes;
    };
    const Case cases[] = { { "no room at all: the write fails", 0 }, { "room for part of the preset: a short write", 100 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GuipluginAudioProcessor processor;
        const auto preset = presetFolder().getChildFile ("Keep.rcp");
        ASSERT_TRUE (preset.replaceWithText ("precious"));

        juce::MemoryBlock whole;
        processor.getStateInformation (whole);
        ASSERT_GT (whole.getSize(), static_cast<size_t> (c.roomBytes)) << "the preset must not fit";

        {
            FileSizeLimit limit (c.roomBytes);
            ASSERT_TRUE (limit.isApplied());
            processor.getPresetManager()->savePreset (preset);
        }

        EXPECT_EQ (preset.loadFileAsString(), "precious");
        EXPECT_EQ (selectedName (processor), "Default");
        EXPECT_EQ (presetFolder().findChildFiles (juce::File::findFiles, false, "*.tmp").size(), 0)
            << "no temporary file is left behind";

        // Without the limit the same save goes through: the limit was what failed it.
        processor.getPresetManager()->savePreset (preset);
        EXPECT_NE (preset.loadFileAsString(), "precious");
        EXPECT_EQ (selectedName (processor), "Keep");
        preset.deleteFile();
    }
}
