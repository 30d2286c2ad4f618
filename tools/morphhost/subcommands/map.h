// Map steps shared by `morphhost map` and session scripts: their words
// ("add MORF Left", "rename Wave Ripple"), checked and applied to an object.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/object.h"

namespace morphhost {

// Checks a step's words as far as they can be checked without an object:
// add TYPE NAME, copy MAP NAME, rename MAP NAME, delete MAP. Throws UsageError.
void CheckMapStep(const std::vector<std::string> &step);
// Applies the step to the object; throws UsageError (the object unchanged)
// for a map that is not there or a name that is taken.
void ApplyMapStep(host::Object &object, const std::vector<std::string> &step);
// A glTF file keeps no empty morph target: throws UsageError naming the
// first map that `map add` made (`added`: their names, 'MORF' or 'SPOT')
// and that still holds no value, when `object` is written as glTF.
void CheckAddedMapsKept(const host::Object &object, const std::vector<std::pair<uint32_t, std::string>> &added);

// The words of a step as a script writes them: blanks between words, a word
// in double quotes may hold blanks (\" and \\ inside stand for " and \).
std::vector<std::string> SplitStepWords(const std::string &text);

} // namespace morphhost
