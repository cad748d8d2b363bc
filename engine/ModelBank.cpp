#include "ModelBank.h"

juce::String ModelBankLayout::modelNameForSlot (int slot)
{
    jassert (slot >= 0 && slot < kShippedModels);

    static constexpr const char* familySuffixes[] = { "44", "48", "96" };
    const int family = slot / kSlotsPerFamily;
    const int withinFamily = slot % kSlotsPerFamily;
    const bool fastAttack = withinFamily >= kFastAttackOffset;
    const bool limit = (withinFamily % kFastAttackOffset) >= kLimitOffset;
    const int driveType = withinFamily % kLimitOffset;

    return juce::String (fastAttack ? "F" : "S") + "_R" + juce::String (driveType + 1) + "_"
           + (limit ? "L" : "C") + "_" + familySuffixes[family];
}
