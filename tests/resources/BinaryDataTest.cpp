/*
 * Checks the generated resource table against the files on disk. Each embedded entry's name must
 * follow the naming rule, resolve back to its original filename, and hold exactly that file's
 * bytes followed by a zero. Unknown names must give null with size zero, and the models folder may
 * hold only JSON files that fit the compressor pattern. The helpers rebuild each expected name and
 * hash locally and find the source file in the models or images folder, so every check compares
 * the table with an independent derivation.
 */
#include "BinaryData.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <set>

namespace
{
// The rule the resource table names its entries by: blanks and dots become "_", other characters
// outside [A-Za-z0-9_] are dropped, and a leading digit gets a "_" in front.
std::string resourceNameFor (const std::string& fileName)
{
    std::string name;
    for (char c : fileName)
    {
        if (c == ' ' || c == '.')
            name += '_';
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
            name += c;
    }
    // The digit check runs after filtering, so "2TRK_96.wav" first becomes "2TRK_96_wav" and then
    // "_2TRK_96_wav". An empty result stays empty.
    if (! name.empty() && name[0] >= '0' && name[0] <= '9')
        name = "_" + name;
    return name;
}

// Multiplies by 31 and adds each character sign-extended through signed char, wrapping modulo
// 2^32. For "ab" that gives 31*97+98 = 3105.
uint32_t nameHash (const char* name)
{
    uint32_t hash = 0;
    for (; *name != 0; ++name)
        hash = 31 * hash + static_cast<uint32_t> (static_cast<int32_t> (static_cast<signed char> (*name)));
    return hash;
}

// Looks in models first, then images. When neither holds the name it returns a default-constructed
// File, so the existsAsFile assertion in the caller fails for it.
juce::File resourceFile (const juce::String& fileName)
{
    const juce::File root (QUILLON_RESOURCES_DIR);
    for (const auto* folder : { "models", "images" })
        if (const auto file = root.getChildFile (folder).getChildFile (fileName); file.existsAsFile())
            return file;
    return {};
}
} // namespace

TEST (BinaryDataTest, NamingRuleExamples)
{
    EXPECT_EQ (resourceNameFor ("LPHP_Knob.png"), "LPHP_Knob_png");
    EXPECT_EQ (resourceNameFor ("F_R1_C_44.json"), "F_R1_C_44_json");
    EXPECT_EQ (resourceNameFor ("2TRK_96.wav"), "_2TRK_96_wav");
    EXPECT_EQ (resourceNameFor ("my knob (v2).png"), "my_knob_v2_png");
}

TEST (BinaryDataTest, EveryEmbeddedFileIsFoundByItsNameWithItsBytesAndATrailingZero)
{
    // Without this, an empty table would pass the loop below vacuously.
    ASSERT_GT (BinaryData::namedResourceListSize, 0);
    std::set<uint32_t> hashes;

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const auto* name = BinaryData::namedResourceList[i];
        const auto* fileName = BinaryData::originalFilenames[i];
        SCOPED_TRACE (fileName);

        EXPECT_EQ (resourceNameFor (fileName), name);
        // insert reports false for a hash already seen, so any two names that collide under
        // nameHash fail here.
        EXPECT_TRUE (hashes.insert (nameHash (name)).second) << "two names share a hash";
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (name), fileName);

        // Starts at -1, so a lookup that leaves size untouched cannot match a real file length.
        int size = -1;
        const auto* data = BinaryData::getNamedResource (name, size);
        ASSERT_NE (data, nullptr);

        const auto onDisk = resourceFile (fileName);
        ASSERT_TRUE (onDisk.existsAsFile());
        juce::MemoryBlock expected;
        ASSERT_TRUE (onDisk.loadFileAsData (expected));
        ASSERT_EQ (static_cast<size_t> (size), expected.getSize());
        EXPECT_EQ (std::memcmp (data, expected.getData(), expected.getSize()), 0);
        // Reads one byte past the reported size, which the table must supply as a zero.
        EXPECT_EQ (data[size], 0) << "text resources are readable as zero-terminated strings";
    }
}

TEST (BinaryDataTest, UnknownNamesGiveNullAndZero)
{
    // Lookalikes: an empty name, a raw filename in place of a resource name, and an out-of-range
    // recovery number. size starts at 123, so the call must actively reset it to zero.
    for (const char* name : { "", "knob.png", "F_R1_C_44.json", "no_such_resource_png", "S_R9_C_44_json" })
    {
        SCOPED_TRACE (name);
        int size = 123;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
        EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (name), nullptr);
    }

    int size = 123;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (BinaryDataTest, ModelFilesFollowTheirNamingPattern)
{
    // Only the 60 compressor models belong among the embedded model files.
    std::set<std::string> allowed;
    // 2 attacks × 5 recoveries × 2 modes × 3 families gives 60 names such as "S_R3_L_96.json". The
    // loop below only rejects files outside this set; it does not require all 60 to exist.
    for (const char* attack : { "F", "S" })
        for (int recovery = 1; recovery <= 5; ++recovery)
            for (const char* mode : { "C", "L" })
                for (const char* family : { "44", "48", "96" })
                    allowed.insert (std::string (attack) + "_R" + std::to_string (recovery) + "_" + mode + "_" + family + ".json");

    const juce::File modelFolder (juce::String (QUILLON_RESOURCES_DIR) + "/models");
    for (const auto& entry : juce::RangedDirectoryIterator (modelFolder, false, "*.json", juce::File::findFiles))
    {
        const auto fileName = entry.getFile().getFileName().toStdString();
        EXPECT_EQ (allowed.count (fileName), 1u) << fileName;
    }
}
