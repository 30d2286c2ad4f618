// SetAbsMorphVal shows no panel: its table only describes the command.
#include "tools/morphhost/names/names.h"

namespace morphhost {

extern const CommandNames kSetAbsMorphValNames = {
    "SetAbsMorphVal",
    "Sets the selected points' values in the current absolute (SPOT) morph to their base positions. "
    "It needs a current absolute morph (--current-morph).",
    {},
    "",
    0,
    {},
    {"morphhost run SetAbsMorphVal in.lwo --current-morph Tall --select 0-99 -o out.lwo",
     "morphhost run SetAbsMorphVal in.lwo --current-morph Tall --select map:Tall -o - > out.lwo"},
};

} // namespace morphhost
