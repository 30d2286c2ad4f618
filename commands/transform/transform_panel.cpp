// The common part of the transform panels: the form panel's steps around
// each command's own lists and values, the common controls, the centre
// presets' change notification and the remembered map and centre.
#include "commands/transform/transform_panel.h"

#include <string.h>

#include "commands/transform/transform_texts.h"
#include "frame/settings.h"

const XPanelServices *CurrentXPanel = nullptr;

const int32_t EnabledWhileOff[2] = {1, 0};

// ---- hint lists

static void HintWord(HintWriter *writer, XPanelHint word)
{
    if (writer->count < writer->room)
        writer->words[writer->count] = word;
    ++writer->count;
}

static XPanelHint PointerWord(const void *pointer)
{
    return reinterpret_cast<XPanelHint>(pointer);
}

void HintLabel(HintWriter *writer, uint32_t id, const char *text)
{
    HintWord(writer, XHINT_LABEL);
    HintWord(writer, id);
    HintWord(writer, PointerWord(text));
    HintWord(writer, 0);
}

void HintItems(HintWriter *writer, uint32_t id, const char *const *items)
{
    HintWord(writer, XHINT_ITEMS);
    HintWord(writer, id);
    HintWord(writer, PointerWord(items));
    HintWord(writer, 0);
}

void HintHidden(HintWriter *writer, uint32_t id)
{
    HintWord(writer, XHINT_HIDDEN);
    HintWord(writer, id);
}

void HintDivider(HintWriter *writer, uint32_t id)
{
    HintWord(writer, XHINT_DIVIDER);
    HintWord(writer, id);
    HintWord(writer, 0);
}

void HintEnable(HintWriter *writer, uint32_t controller, const char *message,
                const int32_t *valueMap, uint32_t dependent)
{
    HintWord(writer, XHINT_ENABLE);
    HintWord(writer, controller);
    HintWord(writer, PointerWord(message));
    HintWord(writer, 0);
    HintWord(writer, PointerWord(valueMap));
    HintWord(writer, dependent);
    HintWord(writer, 0);
}

void HintNotify(HintWriter *writer, XPanelNotifyFunc notify)
{
    HintWord(writer, XHINT_NOTIFY);
    HintWord(writer, reinterpret_cast<XPanelHint>(notify));
}

void HintEnd(HintWriter *writer)
{
    // A list that did not fit is not given half: it ends at its first word.
    if (writer->count >= writer->room)
        writer->count = 0;
    writer->words[writer->count++] = 0;
}

// ---- values

int32_t PanelInteger(XPanel *panel, uint32_t id)
{
    const void *value = CurrentXPanel->getValue(panel, id);
    int32_t integer = 0;
    if (value)
        memcpy(&integer, value, sizeof integer);
    return integer;
}

void PanelDoubles(XPanel *panel, uint32_t id, double *values, int count)
{
    const void *value = CurrentXPanel->getValue(panel, id);
    for (int k = 0; k < count; ++k)
        values[k] = 0.0;
    if (value)
        memcpy(values, value, static_cast<size_t>(count) * sizeof(double));
}

void SetPanelInteger(XPanel *panel, uint32_t id, int32_t value)
{
    CurrentXPanel->setValue(panel, id, &value);
}

void SetPanelDoubles(XPanel *panel, uint32_t id, const double *values)
{
    CurrentXPanel->setValue(panel, id, values);
}

void StoreTransformGroup(uint32_t group)
{
    StoreSettingsField(SETTINGS_TRANSFORM_MASK, TRANSFORM_GROUP_SHIFT, group);
}

// ---- the common steps

void RestoreMapSelection(TransformContext *context)
{
    context->selectedMap = 0;
    if (!RememberedMapName)
        return;
    const uint32_t group = ReadSettingsField(SETTINGS_TRANSFORM_MASK, TRANSFORM_GROUP_SHIFT);
    const int morf = (group & TRANSFORM_GROUP_MAP_IS_MORF) != 0;
    const int first = morf ? 0 : context->relativeCount;
    const int end = morf ? context->relativeCount : context->mapCount;
    for (int i = first; i < end; ++i) {
        if (strcmp(context->mapNames[i], RememberedMapName) == 0) {
            context->selectedMap = i;
            return;
        }
    }
}

void LoadCommonPanelValues(XPanel *panel, uint32_t group, int mapIndex, int noCurrentMorph)
{
    SetPanelInteger(panel, TRANSFORM_ID_APPLY_TO_ALL, (group & TRANSFORM_GROUP_APPLY_TO_ALL) ? 1 : 0);
    SetPanelInteger(panel, TRANSFORM_ID_MAP, mapIndex);
    SetPanelInteger(panel, TRANSFORM_ID_PRESET, static_cast<int32_t>(CentrePreset::Previous));
    // With a current morph map the base shape may not move: the option starts
    // off and the rule on the status control keeps it so.
    SetPanelInteger(panel, TRANSFORM_ID_SHAPE,
                    noCurrentMorph == 1 && (group & TRANSFORM_GROUP_SHAPE) ? 1 : 0);
    SetPanelInteger(panel, TRANSFORM_ID_STATUS, noCurrentMorph);
    SetPanelDoubles(panel, TRANSFORM_ID_CENTRE, RememberedCentre);
}

int StoreCommonPanelValues(XPanel *panel, TransformContext *context)
{
    context->applyToAll = PanelInteger(panel, TRANSFORM_ID_APPLY_TO_ALL) != 0;
    context->transformShape = PanelInteger(panel, TRANSFORM_ID_SHAPE) != 0;
    int selected = PanelInteger(panel, TRANSFORM_ID_MAP);
    // Only a listed map can be transformed; a value the pop-up cannot hold
    // stands for its first entry.
    if (selected < 0 || selected >= context->mapCount)
        selected = 0;
    context->selectedMap = selected;
    if (SetRememberedMapName(context->mapNames[selected]) != 0)
        return -1;
    PanelDoubles(panel, TRANSFORM_ID_CENTRE, RememberedCentre, 3);
    uint32_t g = context->applyToAll ? TRANSFORM_GROUP_APPLY_TO_ALL : 0u;
    if (context->mapTypes[selected] == MAP_TYPE_MORF)
        g |= TRANSFORM_GROUP_MAP_IS_MORF;
    if (context->transformShape)
        g |= TRANSFORM_GROUP_SHAPE;
    return static_cast<int>(g);
}

void OnCentrePresetChange(XPanel *panel, uint32_t controlId, uint32_t valueId, int event)
{
    (void)controlId;
    if (event != XEVENT_VALUE_CHANGED || valueId != TRANSFORM_ID_PRESET || !CurrentXPanel)
        return;
    const TransformContext *context =
        static_cast<const TransformContext *>(CurrentXPanel->getUserData(panel, 0));
    if (!context)
        return;
    const int32_t preset = PanelInteger(panel, TRANSFORM_ID_PRESET);
    if (preset < 0 || preset >= CENTRE_PRESET_COUNT)
        return;
    SetPanelDoubles(panel, TRANSFORM_ID_CENTRE, context->centrePresets[preset]);
}

// ---- the panel's steps

namespace {

// Every operation the panel calls; a record lacking one cannot show the panel.
bool OffersFormPanels(const XPanelServices *xpanels)
{
    return xpanels && xpanels->create && xpanels->destroy && xpanels->describe && xpanels->hint &&
           xpanels->setUserData && xpanels->getUserData && xpanels->setValue &&
           xpanels->getValue && xpanels->post;
}

const char *InForce(const TextPair *pair, int utf8)
{
    return utf8 ? pair->utf8 : pair->shiftJis;
}

// Writes the labels of the command's module-wide lists from the set in
// force. Before the switch the control labels are the Shift-JIS texts and
// the data names those too or empty; the switch writes the UTF-8 texts, and
// since the switch lasts, so do they.
void WriteLabels(const TransformPanelSpec *spec)
{
    const int utf8 = *spec->utf8;
    for (int r = 0; r < spec->rows; ++r) {
        const TextPair *pair = spec->rowTexts[r];
        spec->controls[r].label = pair ? InForce(pair, utf8) : "";
        spec->data[r].label = pair && (utf8 || spec->dataNamedInShiftJis) ? InForce(pair, utf8) : "";
    }
}

void FillRunTexts(TransformPanelTexts *texts, int utf8)
{
    texts->presetItems[0] = InForce(&TextTransformPresetPrevious, utf8);
    texts->presetItems[1] = "Pivot";
    texts->presetItems[2] = InForce(&TextTransformPresetStart, utf8);
    texts->presetItems[3] = InForce(&TextTransformPresetZero, utf8);
    texts->presetItems[4] = nullptr;
    texts->axisItems[0] = InForce(&TextTransformAxisX, utf8);
    texts->axisItems[1] = InForce(&TextTransformAxisY, utf8);
    texts->axisItems[2] = InForce(&TextTransformAxisZ, utf8);
    texts->axisItems[3] = nullptr;
    texts->morphSelected = InForce(&TextTransformMorphSelected, utf8);
}

const int HintRoom = 96; // words; the longer list, Scale_Morph's, takes 52

} // namespace

int ShowTransformPanel(GlobalLookupFunc global, TransformContext *context,
                       const TransformPanelSpec *spec)
{
    const XPanelServices *xpanels =
        static_cast<const XPanelServices *>(global(SERVICE_XPANELS, GLOBAL_USE_TRANSIENT));
    if (!OffersFormPanels(xpanels))
        return 0;
    if (context->hostBuild > BUILD_UTF8_ABOVE)
        *spec->utf8 = 1;
    WriteLabels(spec);

    XPanel *panel = xpanels->create(XPANEL_FORM, spec->controls);
    if (!panel)
        return 0;
    CurrentXPanel = xpanels;
    RestoreMapSelection(context);
    xpanels->describe(panel, spec->data, nullptr, nullptr);

    // The item lists, the message and the hint list live until the panel is
    // destroyed below: the toolkit may read them as long as the panel exists.
    TransformPanelTexts texts;
    FillRunTexts(&texts, *spec->utf8);
    XPanelHint words[HintRoom];
    HintWriter hints = {words, 0, HintRoom};
    spec->hints(&hints, context, &texts);
    HintEnd(&hints);
    xpanels->hint(panel, 0, words);
    xpanels->setUserData(panel, 0, context);

    const uint32_t group = ReadSettingsField(SETTINGS_TRANSFORM_MASK, TRANSFORM_GROUP_SHIFT);
    LoadCommonPanelValues(panel, group, context->selectedMap, context->currentMorph ? 0 : 1);
    spec->loadOwn(panel, group);

    int accepted = xpanels->post(panel);
    if (accepted) {
        const int g = StoreCommonPanelValues(panel, context);
        if (g < 0) {
            context->messages->error("err", nullptr);
            accepted = 0;
        } else {
            spec->storeOwn(panel, context, group, static_cast<uint32_t>(g));
        }
    }
    xpanels->destroy(panel);
    CurrentXPanel = nullptr;
    return accepted ? 1 : 0;
}
