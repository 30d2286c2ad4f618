// Panel scripts with control names: "set base on; set src1 \"Tall\"" becomes
// the host's "set #7 1; set #33 \"Tall\"" for the command's name table.
#pragma once

#include <string>
#include <vector>

#include "host/panels/toolkit.h"
#include "tools/morphhost/names/names.h"

namespace morphhost {

// Parses a panel script, replacing each named target by its control and each
// value word by its number; `table` may be null (no names). `switchValue` is
// the value of the table's switch as the panel opens: names with two
// controls take the second while the switch, as the script's own actions
// change it, is not 0. The actions keep their texts as written, for messages.
// Throws UsageError "panel script: ..." naming the action at fault, with the
// nearest name for an unknown one.
// Whether a value is written only with the characters of numbers and
// vectors ("-1", "1,2,1", "0.5, 1, 2").
bool LooksNumeric(const std::string &value);
// Whether a control takes the text of an item (popups and choices).
bool TakesItems(const ControlName &control);
// Whether a control is a button: clicked, with no value.
bool IsButton(const ControlName &control);

std::vector<host::PanelAction> ParseNamedScript(const std::string &script, const CommandNames *table,
                                                int switchValue);

} // namespace morphhost
