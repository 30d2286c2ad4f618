// The registry of the panel name tables.
//
// To give a new command's panel names: write names/COMMAND.cpp defining
//     const CommandNames kCommandNames = {"Command", "what it does", {controls...}, ...};
// inside namespace morphhost (see names/dedud_aviv.cpp), and add one line
//     X(kCommandNames)
// to MORPHHOST_NAME_TABLES below, in the order of the module's server table.
// The test in tests/morphhost/names_test.cpp then checks the table against
// the panel the module builds (each control's index, kind and x) and that
// every control a user can act on has a name.
#include "tools/morphhost/names/names.h"

#define MORPHHOST_NAME_TABLES(X) \
    X(kApplyMorphsNames)         \
    X(kDedudAvivNames)           \
    X(kDedudAviv2Names)          \
    X(kScaleMorphNames)          \
    X(kRuzeraVazarNames)         \
    X(kSetAbsMorphValNames)      \
    X(kRozezEredaDarorNames)     \
    X(kMorphModAnyAxisNames)

namespace morphhost {

#define MORPHHOST_DECLARE_TABLE(table) extern const CommandNames table;
MORPHHOST_NAME_TABLES(MORPHHOST_DECLARE_TABLE)

const std::vector<const CommandNames *> &NameTables() {
#define MORPHHOST_TABLE_ENTRY(table) &table,
    static const std::vector<const CommandNames *> tables = {MORPHHOST_NAME_TABLES(MORPHHOST_TABLE_ENTRY)};
    return tables;
}

const CommandNames *NamesOf(const std::string &command) {
    for (const CommandNames *table : NameTables())
        if (command == table->command) return table;
    return nullptr;
}

const ControlName *FindControlName(const CommandNames &table, const std::string &name) {
    for (const ControlName &control : table.controls)
        if (name == control.name) return &control;
    return nullptr;
}

} // namespace morphhost
