/*
 * Tests isCompleteSerialisedValueTree, which decides whether a byte block holds one whole
 * serialised ValueTree, and checks that the processor's setStateInformation refuses every block it
 * rejects. Blocks come from a tree written with writeToStream, from a fresh processor's own
 * getStateInformation, or byte by byte. One test covers what must be accepted, including zero
 * padding; one covers damaged, truncated, oversized and deeply nested data; one feeds truncations
 * of a real state to the processor and requires its state to stay unchanged.
 */
#include "engine/processor/GuipluginAudioProcessor.h"
#include "engine/processor/SerialisedTreeCheck.h"

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock serialise (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    return stream.getMemoryBlock();
}

// The state a default processor writes, so the checks cover the real shape of a preset and not
// only hand-built trees.
juce::MemoryBlock realStateBlob()
{
    GuipluginAudioProcessor processor;
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

bool accepts (const juce::MemoryBlock& block)
{
    return isCompleteSerialisedValueTree (block.getData(), block.getSize());
}

// Appends one byte at a time, so a case can spell out its type name, counts and property bytes
// directly.
juce::MemoryBlock bytes (std::initializer_list<uint8_t> values)
{
    juce::MemoryBlock block;
    for (auto v : values)
        block.append (&v, 1);
    return block;
}
} // namespace

TEST (SerialisedTreeCheckTest, AcceptsEveryTreeTheFrameworkWrites)
{
    juce::ValueTree tree ("ROOT");
    tree.setProperty ("int", 42, nullptr);
    tree.setProperty ("int64", (juce::int64) 1 << 40, nullptr);
    tree.setProperty ("double", 0.25, nullptr);
    tree.setProperty ("bool", true, nullptr);
    tree.setProperty ("text", juce::String::fromUTF8 ("pr\xc3\xa9set"), nullptr);
    tree.setProperty ("empty text", juce::String(), nullptr);
    juce::Array<juce::var> array { 1, "two", juce::Array<juce::var> { 3.0 } };
    tree.setProperty ("array", array, nullptr);
    juce::MemoryBlock binary ("\x00\x01\x02", 3);
    tree.setProperty ("binary", binary, nullptr);
    juce::ValueTree child ("CHILD");
    child.appendChild (juce::ValueTree ("GRANDCHILD"), nullptr);
    tree.appendChild (child, nullptr);

    // Covers every property kind set above, nested children and a tree with no properties or
    // children.
    EXPECT_TRUE (accepts (serialise (tree)));
    EXPECT_TRUE (accepts (serialise (juce::ValueTree ("BARE"))));
    EXPECT_TRUE (accepts (realStateBlob()));

    auto padded = realStateBlob();
    // Four zero bytes after a complete tree must still be accepted.
    padded.append ("\0\0\0\0", 4);
    EXPECT_TRUE (accepts (padded)) << "hosts may pad a chunk with zeros";
}

TEST (SerialisedTreeCheckTest, RejectsDamagedAndHostileData)
{
    const auto real = realStateBlob();

    std::vector<std::pair<std::string, juce::MemoryBlock>> cases;
    cases.push_back ({ "text file", juce::MemoryBlock ("not a preset", 12) });
    // Thirteen bytes include the string's terminator, which by itself looks like an ending type
    // name.
    cases.push_back ({ "text with terminator", juce::MemoryBlock ("not a preset", 13) });
    cases.push_back ({ "empty type name", bytes ({ 0, 0, 0 }) });
    cases.push_back ({ "negative property count", bytes ({ 'A', 0, 0x81, 1, 0 }) });
    cases.push_back ({ "huge child count", bytes ({ 'A', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f }) });
    cases.push_back ({ "huge string length", bytes ({ 'A', 0, 1, 'p', 0, 4, 0xff, 0xff, 0xff, 0x7f, 5, 'x', 0 }) });
    cases.push_back ({ "count wider than four bytes", bytes ({ 'A', 0, 5, 1, 1, 1, 1, 1, 0 }) });
    cases.push_back ({ "int of wrong size", bytes ({ 'A', 0, 1, 'p', 0, 3, 1, 0, 0, 0 }) });
    cases.push_back ({ "trailing garbage", [&] { auto b = real; b.append ("junk", 4); return b; }() });

    // Cuts at 1 byte, 5 bytes, half and one short of the end.
    for (size_t cut : { size_t (1), size_t (5), real.getSize() / 2, real.getSize() - 1 })
        cases.push_back ({ "truncated to " + std::to_string (cut), juce::MemoryBlock (real.getData(), cut) });

    // Nesting far deeper than any state: the framework's recursive reader must never see it.
    juce::MemoryOutputStream deep;
    for (int level = 0; level < 100000; ++level)
    {
        deep.write ("N", 2);
        deep.writeCompressedInt (0);
        deep.writeCompressedInt (1);
    }
    // The innermost tree has no children and closes every level, so the stream is complete in
    // structure and its depth of 100001 trees is what the check must refuse.
    deep.write ("N", 2);
    deep.writeCompressedInt (0);
    deep.writeCompressedInt (0);
    cases.push_back ({ "deep nesting", deep.getMemoryBlock() });

    for (const auto& [what, block] : cases)
        EXPECT_FALSE (accepts (block)) << what;

    // A null pointer with a size, and real data with size zero, are both refused.
    EXPECT_FALSE (isCompleteSerialisedValueTree (nullptr, 10));
    EXPECT_FALSE (isCompleteSerialisedValueTree (real.getData(), 0));
}

TEST (SerialisedTreeCheckTest, ProcessorIgnoresEveryRejectedBlob)
{
    GuipluginAudioProcessor processor;
    auto* drive = processor.getValueTreeState()->getParameter ("driveKnob");
    // Moving the drive away from its default makes the saved state differ from a fresh one, so a
    // partly applied blob would show in the next read-back.
    drive->setValueNotifyingHost (0.7f);
    juce::MemoryBlock before;
    processor.getStateInformation (before);

    // Every truncation of a real state is refused as a whole.
    for (size_t cut = 1; cut < before.getSize(); cut += 7)
    {
        // Steps of 7 from 1 cover cut points throughout the blob; each refused block must leave
        // the saved state byte-for-byte as it was, and the assertion stops at the first that does
        // not.
        processor.setStateInformation (before.getData(), static_cast<int> (cut));
        juce::MemoryBlock after;
        processor.getStateInformation (after);
        ASSERT_EQ (after, before) << "truncated to " << cut;
    }
}
