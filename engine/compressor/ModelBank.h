#pragma once

#include "engine/lstm/LstmModel.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>

// One bank of compressor models, one slot per shipped model and a reserve of empty slots. The
// processor keeps two identical banks so that each channel has its own recurrent state.
namespace ModelBankLayout
{
// Slots from kShippedModels on hold empty models that no parameter setting selects; the reserve is
// kept on purpose.
constexpr int kSlots = 100;
constexpr int kShippedModels = 60;

// Slot = family offset + attack offset + ratio offset + drive type.
constexpr int kSlotsPerFamily = 20;
constexpr int kFastAttackOffset = 10;
constexpr int kLimitOffset = 5;
constexpr int kDriveTypes = 5;

// The embedded model's name for a shipped slot, e.g. "S_R3_C_44" for slot 2.
juce::String modelNameForSlot (int slot);
} // namespace ModelBankLayout

using ModelBank = std::array<LstmModel, ModelBankLayout::kSlots>;

// The embedded model files, each parsed once per process while any processor holds it: instances
// share the immutable weights, and each bank's copy keeps its own recurrent state.
class EmbeddedModelStore
{
public:
    // The model of a shipped slot, or nullptr when its file is not embedded. Parses the file when
    // no one holds that model at the moment. Locks, and may allocate and parse: never call it from
    // the audio thread. A malformed file throws the JSON reader's exception.
    static std::shared_ptr<const LstmModel> modelForSlot (int slot);

    // Every shipped slot's model (nullptr where its file is not embedded). The files no one holds
    // are parsed on several threads at once; the first malformed one's exception is rethrown
    // after all have finished. The same rules as for modelForSlot apply.
    static std::array<std::shared_ptr<const LstmModel>, ModelBankLayout::kShippedModels> allModels();
};
