// The table of hints after the module's message boxes, and their lookup.
#include "tools/morphhost/names/hints.h"

#include "platform/map_types.h"

namespace morphhost {

namespace {

// These three texts go into the noHint field. HintFor never reads that field, so changing the
// wording here does not change what a run prints.
const char kMemory[] = "the module ran out of memory or a host call failed: nothing the user can give changes it";
const char kHostView[] = "the host gave no mesh view: a host fault (see --report), not something to give";
const char kReport[] = "an information box that reports what the command did";

} // namespace

// The table is built on the first call and lives until the program ends, so HintFor can hold a
// pointer to an entry while it walks the list.
const std::vector<MessageHint> &MessageHints() {
    static const std::vector<MessageHint> hints = {
        {"warning", "need sel AbsMorph", "SetAbsMorphVal",
         "give --current-morph with an absolute (SPOT) map, e.g. --current-morph {SPOT}", "", ""},
        {"warning", "not select Morph map", "Apply_Morphs",
         "choose a map in a slot of the mode's column, e.g. --slot1 {MORF} (or --mode absolute --slot1 {SPOT})",
         "", ""},
        {"warning", "Mismatch Src & Dest selection number", "",
         "give one destination fewer than sources: with --src1 and --src2 (or --base on and --src1) give --dst1; "
         "rows count up to the first empty one",
         "", ""},
        {"warning", "Not selected Axis", "",
         "turn at least one axis on: --x on, --y on or --z on", "", ""},
        {"warning", "Not found VMap", "RozezEredaDaror",
         "the foreground layers hold no relative (MORF) map: pick the layers with --layers N, or make one with "
         "another command", "", ""},
        {"warning", "Not found VMap", "MorphModAnyAxis",
         "the foreground layers hold no relative (MORF) map: pick the layers with --layers N", "", ""},
        {"warning", "Not found VMap", "Dedud_Aviv",
         "the object needs a relative (MORF) map to write into: pick the layers with --layers N", "", ""},
        {"warning", "Not found VMap", "Dedud_Aviv2",
         "the object needs a relative (MORF) map to write into: pick the layers with --layers N", "", ""},
        {"warning", "Not found VMap", "",
         "the object holds no morph (MORF or SPOT) map: pick the layers with --layers N, or another object",
         "", ""},
        {"error", "Found irregular VMap", "",
         "a chosen map is not in the object as listed: choose the maps again (morphhost info OBJECT lists them)",
         "", ""},
        {"error", "Irregular Object", "", "", kHostView, ""},
        {"error", "err", "", "", kMemory, ""},
        {"info", "MORPH [*", "RozezEredaDaror", "", kReport, "commands/value/round_driver.cpp"},
    };
    return hints;
}

namespace {

// The kind must be equal, and so must the text unless the entry ends in '*'. "MORPH [*" compares
// the 7 characters before the star, so "MORPH [12" matches, while a shorter text such as "MORPH"
// does not.
bool Matches(const MessageHint &entry, const std::string &kind, const std::string &text) {
    if (kind != entry.kind) return false;
    const std::string pattern = entry.text;
    if (!pattern.empty() && pattern.back() == '*') return text.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    return text == pattern;
}

// Gives a name that can be pasted into a command line: Wave stays as it is, Big Smile becomes 'Big
// Smile'. An empty name is quoted too, as it would otherwise vanish from the line. A null object,
// or one without a map of the type, gives the placeholder NAME.
std::string FirstMap(const host::Object *object, uint32_t type) {
    if (object)
        for (const host::VertexMap &map : object->maps) {
            if (map.type != type) continue;
            // A name a shell would split or expand is shown in single quotes.
            const bool plain = !map.name.empty() &&
                               map.name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                          "0123456789_.,:+-") == std::string::npos;
            return plain ? map.name : "'" + map.name + "'";
        }
    return "NAME";
}

// The search goes on behind the inserted text, so a map name that itself contains the placeholder
// cannot make the loop run forever. `from` must not be empty.
void ReplaceAll(std::string &text, const std::string &from, const std::string &to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

std::string HintFor(const std::string &command, const std::string &kind, const std::string &text,
                    const host::Object *object) {
    const MessageHint *found = nullptr;
    for (const MessageHint &entry : MessageHints()) {
        if (!Matches(entry, kind, text)) continue;
        // An entry for this very command ends the search, even when a general one was found before
        // it. "Not found VMap" from Dedud_Aviv thus gets the advice about a map to write into, not
        // the general one.
        if (command == entry.command) {
            found = &entry;
            break;
        }
        // Only the first general entry is kept, and the walk goes on because a command's own entry
        // may still follow.
        if (!*entry.command && !found) found = &entry;
    }
    // An unknown message and an entry that only carries a noHint reason both end here without a
    // hint.
    if (!found || !*found->hint) return "";
    std::string hint = found->hint;
    // With a first SPOT map Tall, "--current-morph {SPOT}" becomes "--current-morph Tall".
    ReplaceAll(hint, "{SPOT}", FirstMap(object, MAP_TYPE_SPOT));
    ReplaceAll(hint, "{MORF}", FirstMap(object, MAP_TYPE_MORF));
    return hint;
}

} // namespace morphhost
