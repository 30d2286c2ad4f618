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
// add TYPE NAME, copy MAP NAME, rename MAP NAME, delete MAP, weight MAP
// VALUE. Throws UsageError.
void CheckMapStep(const std::vector<std::string> &step);
// Applies the step to the object; throws UsageError (the object unchanged)
// for a map that is not there, a name that is taken, or a weight for an
// object whose file holds none (`holdsWeights` false: LWO2).
void ApplyMapStep(host::Object &object, const std::vector<std::string> &step, bool holdsWeights);

// The words of a step as a script writes them: blanks between words, a word
// in double quotes may hold blanks (\" and \\ inside stand for " and \).
std::vector<std::string> SplitStepWords(const std::string &text);

} // namespace morphhost
