#pragma once

#include <cstddef>

// Whether the bytes hold exactly one value tree in the framework's binary format (as written by
// juce::ValueTree::writeToStream), and nothing but that tree and optional zero padding.
//
// The framework's reader trusts its input: text or truncated data come back as a "valid" tree of
// some odd type, corrupt counts trip its debug assertions, and a huge child count makes it reserve
// gigabytes. Host projects and preset files can be damaged, so state is checked with this first.
bool isCompleteSerialisedValueTree (const void* data, size_t numBytes) noexcept;
