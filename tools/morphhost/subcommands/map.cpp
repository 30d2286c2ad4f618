// `morphhost map add|rename|delete|copy|weight OBJECT ...` and the session
// step `map ...`: creating, renaming, deleting and copying the morph maps
// ('MORF' and 'SPOT') of an object and setting a glTF target's default
// weight, written as `run` writes its results (-q and --strict as run's).
#include "tools/morphhost/subcommands/map.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "host/lwo2/lwo2.h"
#include "platform/map_types.h"
#include "tools/morphhost/cli.h"
#include "tools/morphhost/engine.h"
#include "tools/morphhost/io/paths.h"
#include "tools/morphhost/io/plan.h"
#include "tools/morphhost/map_names.h"
#include "tools/morphhost/notes.h"
#include "tools/morphhost/subcommands/subcommands.h"
#include "tools/morphhost/text/text.h"

namespace morphhost {

namespace {

// The types a MAP word may resolve to in copy, rename and delete. The weight step passes its own
// shorter list, MORF alone.
const std::vector<uint32_t> kMorphTypes = {MAP_TYPE_MORF, MAP_TYPE_SPOT};

// One row of the verb table. `arguments` counts the words after the verb, so a correct step has
// arguments + 1 words; `usage` is quoted in the error for a wrong count.
struct MapVerb {
    const char *word;
    std::size_t arguments;
    const char *usage;
};

const MapVerb kMapVerbs[] = {
    {"add", 2, "map add TYPE NAME"},
    {"copy", 2, "map copy MAP NAME"},
    {"rename", 2, "map rename MAP NAME"},
    {"delete", 1, "map delete MAP"},
    {"weight", 2, "map weight MAP VALUE"},
};

// Returns a reference into kMapVerbs, which lives as long as the program. A step without words is
// reported as the empty word, so callers may read step[0] once this has returned.
const MapVerb &FindVerb(const std::vector<std::string> &step) {
    if (!step.empty())
        for (const MapVerb &verb : kMapVerbs)
            if (step[0] == verb.word) return verb;
    const std::string word = step.empty() ? std::string() : step[0];
    throw UsageError("map step " + Quoted(word) + " is not add, copy, rename, delete or weight" +
                     DidYouMean(word, {"add", "copy", "rename", "delete", "weight"}));
}

// The match is exact and case matters: "morf" is refused.
uint32_t MorphType(const std::string &word) {
    if (word == "MORF") return MAP_TYPE_MORF;
    if (word == "SPOT") return MAP_TYPE_SPOT;
    throw UsageError("map type " + Quoted(word) + " is not MORF (relative) or SPOT (absolute)");
}

// A default weight: a finite number, as glTF's weights are floats.
float WeightValue(const std::string &word) {
    const double value = ParseNumber(word, "weight");
    // The comparison is negated so that NaN, which compares false with everything, is refused
    // along with infinity and values such as 1e39, which a float can't hold. The cast below is
    // therefore always in range.
    if (!(std::fabs(value) <= double(std::numeric_limits<float>::max())))
        throw UsageError("weight " + Quoted(word) + " is beyond the range of a float");
    return float(value);
}

// Applied to names about to be given, not to those that look up an existing map, so a map read
// from a file under such a name can still be addressed.
void CheckNewName(const std::string &name) {
    if (name.empty()) throw UsageError("a map needs a name");
    if (name.find('\0') != std::string::npos) throw UsageError("map name " + Quoted(name) + " holds a NUL byte");
    // "MORF:x" would read as the map x of type MORF wherever a map is named.
    if (name.size() > 5 && name[4] == ':')
        throw UsageError("map name " + Quoted(name) + " has the form TYPE:NAME, which names the map " +
                         Quoted(name.substr(5)) + " of type " + EscapedLine(name.substr(0, 4)) +
                         "; choose a name without ':' after its fourth character");
}

// The new name is free among the maps of the type.
void CheckFree(const host::Object &object, uint32_t type, const std::string &name) {
    // The same name under the other type is no clash: a MORF and a SPOT map may share one.
    if (object.findMap(type, name))
        throw UsageError("the object has a " + host::FourCcText(type) + " map " + Quoted(name) + " already");
}

} // namespace

// Looks at the words alone, so a bad step can be refused before an object is loaded. Whether the
// named map exists and the new name is free is left to ApplyMapStep.
void CheckMapStep(const std::vector<std::string> &step) {
    const MapVerb &verb = FindVerb(step);
    // FindVerb has thrown for an empty step, so size() - 1 can't wrap around. "add MORF" has 2
    // words where 3 are needed and is reported as taking 2 words, not 1.
    if (step.size() != verb.arguments + 1)
        throw UsageError(std::string("'") + verb.usage + "' takes " + std::to_string(verb.arguments) +
                         (verb.arguments == 1 ? " word" : " words") + ", not " + std::to_string(step.size() - 1));
    const std::string verbWord = verb.word;
    // Called for its exception; the type itself is worked out again when the step is applied.
    if (verbWord == "add") MorphType(step[1]);
    // The `else` belongs to the weight test, so add, copy and rename have their last word checked
    // as a new name. A weight's last word is a number, and a delete's names a map that exists.
    if (verbWord == "weight") WeightValue(step[2]);
    else if (verbWord != "delete") CheckNewName(step.back());
}

// Checks the words again, since a caller need not have done so, then finds the map and tests the
// new name before it changes anything. That order is what leaves the object untouched when a step
// throws.
void ApplyMapStep(host::Object &object, const std::vector<std::string> &step, bool holdsWeights) {
    CheckMapStep(step);
    const std::string verb = step[0];
    if (verb == "weight") {
        if (!holdsWeights)
            throw UsageError("an LWO2 object holds no default weights; map weight is for glTF (.glb) objects");
        // Only MORF is offered to the lookup, so a SPOT map can't be given a weight.
        host::VertexMap &map = object.maps[ResolveMapName(object, step[1], "map", {MAP_TYPE_MORF})];
        map.weight = WeightValue(step[2]);
        return;
    }
    if (verb == "add") {
        const uint32_t type = MorphType(step[1]);
        CheckFree(object, type, step[2]);
        // Marked changed: chunks of an earlier map of that name (renamed or
        // deleted in this run) are not taken for its values.
        object.addMap(type, step[2], MORPH_DIMENSION).changed = true;
        return;
    }
    const std::size_t index = ResolveMapName(object, step[1], "map", kMorphTypes);
    if (verb == "delete") {
        // Erasing shifts the maps behind it down by one, so indexes into object.maps held from
        // before are stale.
        object.maps.erase(object.maps.begin() + std::ptrdiff_t(index));
        return;
    }
    // The map's own type decides where the name must be free. Renaming a map to the name it
    // already has is refused too, because the search finds the map itself.
    CheckFree(object, object.maps[index].type, step[2]);
    if (verb == "rename") {
        object.maps[index].name = step[2];
        object.maps[index].changed = true;
        return;
    }
    // A full copy is made and edited apart from the vector, and appended when complete. A
    // reference to the source would dangle if push_back moved the elements.
    host::VertexMap copy = object.maps[index];
    copy.name = step[2];
    copy.changed = true;
    // Must come before readAs is cleared. Copying A to B records A's readAs as B's copiedFrom;
    // copying B on to C keeps that value, because B's own readAs is empty by then. A chain of
    // copies thus still points to the map that was read.
    if (copy.copiedFrom.empty()) copy.copiedFrom = copy.readAs;
    copy.readAs.clear(); // a copy is a new map
    object.maps.push_back(std::move(copy));
}

// A quote opens a quoted word only at the word's start: ab"c d" gives the two words ab"c and d".
// For the step rename "Wave A" B the result is rename, Wave A and B. A pair of quotes with nothing
// between them gives an empty word, which the later checks can then refuse.
std::vector<std::string> SplitStepWords(const std::string &text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t') {
            ++i;
            continue;
        }
        std::string word;
        if (text[i] == '"') {
            // A quoted word: \" and \\ stand for themselves.
            ++i;
            bool closed = false;
            while (i < text.size()) {
                const char c = text[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // Only a quote or a second backslash is taken as escaped. Before another character
                // the backslash is kept, so "a\b" yields a\b.
                if (c == '\\' && i < text.size() && (text[i] == '"' || text[i] == '\\')) word += text[i++];
                else word += c;
            }
            if (!closed) throw UsageError("a quoted name is not closed: " + Quoted(text));
        } else {
            while (i < text.size() && text[i] != ' ' && text[i] != '\t') word += text[i++];
        }
        words.push_back(word);
    }
    return words;
}

// The words are checked first, then the output is planned, and only then is the object read. A
// UsageError from the first two stages goes to the caller; one from reading, editing or writing is
// caught here and becomes EXIT_UNUSABLE.
int EditMaps(const MapOptions &options) {
    CheckMapStep(options.step);
    // Borrows the planning of `run` by posing as a run with one input, which is why outputs[0] is
    // the only entry used.
    RunOptions outputs;
    outputs.inputs = {options.input};
    outputs.output = options.output;
    outputs.outputDir = options.outputDir;
    if (!outputs.output.empty() && !outputs.outputDir.empty())
        throw UsageError("-o and --output-dir exclude each other");
    Plan plan = PlanOutputs(outputs);
    // Refers into `plan`, which has to stay alive until the messages at the end.
    const std::optional<OutputTarget> &output = plan.outputs[0];
    try {
        ObjectHandle loaded = LoadObject(options.input);
        ApplyMapStep(ObjectOf(*loaded), options.step, GltfOf(*loaded) != nullptr);
        // Without an output the step has still been applied in memory, so its errors are reported
        // even though nothing is saved.
        if (output) {
            // --strict: a warning about the object as read, or one its writer
            // gave (printed above, even with -q), fails it.
            if (options.strict && !FirstFileWarning(*loaded).empty()) {
                Note("--strict: the object was read with a warning; " + Quoted(output->name) + " was not written");
                return EXIT_MESSAGE;
            }
            // Comes after the strict check, so an object refused for a read warning leaves no new
            // folder behind.
            if (plan.makeFolder) MakeFolder(options.outputDir);
            if (!SaveObject(*loaded, *output, options.strict).empty()) {
                Note("--strict: the object's writer warned about it; " + Quoted(output->name) + " was not written");
                return EXIT_MESSAGE;
            }
        }
    } catch (const UsageError &error) {
        NoteError("", error);
        // Bytes sent to standard output can't be taken back, so there the message depends on
        // whether some had already gone out.
        if (output)
            Note(output->kind != TargetKind::StandardOutput ? Quoted(output->name) + " was not written"
                 : StandardOutputBytes() == 0            ? std::string("nothing was written to standard output")
                                                         : "what was written to standard output is incomplete");
        return EXIT_UNUSABLE;
    }
    if (!output) Note("no output named (-o FILE or --output-dir DIR): nothing was written");
    return EXIT_CLEAN;
}

} // namespace morphhost
