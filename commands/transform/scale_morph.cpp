// Scale_Morph: its form panel, its remembered factors and the scaling.
#include "commands/transform/scale_morph.h"

#include "commands/transform/transform_panel.h"
#include "commands/transform/transform_texts.h"
#include "frame/allocator.h"
#include "frame/settings.h"

// Holds the single factor for the panel. The scaling itself reads RememberedAxisScale, so a change
// made here alone has no effect on the values.
double RememberedScale = 1.0;
double RememberedAxisScale[3] = {1.0, 1.0, 1.0};

namespace {

const TransformOps ScaleMorphOps = {ScaleMorphPanel, ScaleMorphApply};

// The panel's control list and data description, module-wide: the labels
// are written from the label set in force (see WriteLabels).
XPanelEntry ScaleControls[] = {
    {TRANSFORM_ID_APPLY_TO_ALL, "", XTYPE_BOOLEAN},
    {TRANSFORM_ID_MAP, "", XTYPE_POP_CHOICE},
    {SCALE_ID_PER_AXIS, "", XTYPE_BOOLEAN},
    {SCALE_ID_FACTOR, "", XTYPE_PERCENT},
    {SCALE_ID_AXIS_FACTORS, "", XTYPE_PERCENT3},
    {TRANSFORM_ID_PRESET, "", XTYPE_CHOICE},
    {TRANSFORM_ID_CENTRE, "", XTYPE_DISTANCE3},
    {TRANSFORM_ID_SHAPE, "", XTYPE_BOOLEAN},
    {TRANSFORM_ID_STATUS, "", XTYPE_BOOLEAN},
    {0, nullptr, nullptr},
};

// Same ids in the same order as ScaleControls; the toggles and choices travel as integers, the
// factors and the centre in their own types.
XPanelEntry ScaleData[] = {
    {TRANSFORM_ID_APPLY_TO_ALL, "", XTYPE_INTEGER},
    {TRANSFORM_ID_MAP, "", XTYPE_INTEGER},
    {SCALE_ID_PER_AXIS, "", XTYPE_INTEGER},
    {SCALE_ID_FACTOR, "", XTYPE_PERCENT},
    {SCALE_ID_AXIS_FACTORS, "", XTYPE_PERCENT3},
    {TRANSFORM_ID_PRESET, "", XTYPE_INTEGER},
    {TRANSFORM_ID_CENTRE, "", XTYPE_DISTANCE3},
    {TRANSFORM_ID_SHAPE, "", XTYPE_INTEGER},
    {TRANSFORM_ID_STATUS, "", XTYPE_INTEGER},
    {0, nullptr, nullptr},
};

// Entries follow the rows of ScaleControls. The null in fifth place falls on the per-axis factors,
// directly below the row with the scale text, and the last one on the status row.
const TextPair *const ScaleRowTexts[] = {
    &TextTransformApplyToAll, &TextTransformMorphMap, &TextTransformPerAxis,
    &TextTransformScale,      nullptr,                &TextTransformInputAssist,
    &TextTransformCentre,     &TextTransformScaleShape, nullptr,
};

int ScaleTextsUtf8 = 0;

void ScaleHints(HintWriter *writer, const TransformContext *context,
                const TransformPanelTexts *texts)
{
    HintHidden(writer, TRANSFORM_ID_STATUS);
    HintEnable(writer, TRANSFORM_ID_STATUS, texts->morphSelected, nullptr, TRANSFORM_ID_SHAPE);
    HintItems(writer, TRANSFORM_ID_MAP, context->mapNames);
    HintItems(writer, TRANSFORM_ID_PRESET, texts->presetItems);
    HintLabel(writer, 0, SCALE_MORPH_SERVER_NAME);
    HintDivider(writer, TRANSFORM_ID_MAP);
    HintDivider(writer, SCALE_ID_AXIS_FACTORS);
    HintDivider(writer, TRANSFORM_ID_CENTRE);
    HintEnable(writer, TRANSFORM_ID_APPLY_TO_ALL, nullptr, EnabledWhileOff, TRANSFORM_ID_MAP);
    // The per-axis toggle governs both factor rows in opposite senses: this line ties the single
    // factor to the toggle being off, the next ties the three factors to it being on.
    HintEnable(writer, SCALE_ID_PER_AXIS, nullptr, EnabledWhileOff, SCALE_ID_FACTOR);
    HintEnable(writer, SCALE_ID_PER_AXIS, nullptr, nullptr, SCALE_ID_AXIS_FACTORS);
    HintNotify(writer, OnCentrePresetChange);
}

void ScaleLoadOwn(XPanel *panel, uint32_t group)
{
    SetPanelInteger(panel, SCALE_ID_PER_AXIS, (group & TRANSFORM_GROUP_PER_AXIS) ? 1 : 0);
    SetPanelDoubles(panel, SCALE_ID_FACTOR, &RememberedScale);
    SetPanelDoubles(panel, SCALE_ID_AXIS_FACTORS, RememberedAxisScale);
}

void ScaleStoreOwn(XPanel *panel, TransformContext *context, uint32_t group, uint32_t g)
{
    (void)context;
    const int perAxis = PanelInteger(panel, SCALE_ID_PER_AXIS) != 0;
    // The axis bits belong to the rotation panel and are carried over from the old group, so that
    // accepting this panel does not change the axis remembered there.
    StoreTransformGroup((group & TRANSFORM_GROUP_AXIS) | g | (perAxis ? TRANSFORM_GROUP_PER_AXIS : 0u));
    PanelDoubles(panel, SCALE_ID_FACTOR, &RememberedScale, 1);
    // Either branch leaves all three axis factors set, which lets ScaleMorphApply work without
    // knowing the toggle.
    if (perAxis) {
        PanelDoubles(panel, SCALE_ID_AXIS_FACTORS, RememberedAxisScale, 3);
    } else {
        // A single factor of 2.0 becomes (2.0, 2.0, 2.0). This replaces earlier per-axis factors,
        // so the panel next shows these three.
        RememberedAxisScale[0] = RememberedScale;
        RememberedAxisScale[1] = RememberedScale;
        RememberedAxisScale[2] = RememberedScale;
    }
}

// The 9 is the number of rows in ScaleControls before its terminator, and of entries in
// ScaleRowTexts.
const TransformPanelSpec ScalePanelSpec = {
    ScaleControls, ScaleData, ScaleRowTexts, 9, 0, &ScaleTextsUtf8,
    ScaleHints,    ScaleLoadOwn, ScaleStoreOwn,
};

} // namespace

int ActivateScaleMorph(int version, GlobalLookupFunc global, void *local, void *serverData)
{
    (void)version;
    (void)serverData;
    return RunMorphTransform(global, static_cast<const CommandContext *>(local), &ScaleMorphOps);
}

int ScaleMorphPanel(GlobalLookupFunc global, TransformContext *context)
{
    return ShowTransformPanel(global, context, &ScalePanelSpec);
}

// Computes the scaled base positions of all points into a buffer, moves the points from it if
// asked, then rewrites the map values. The view and the buffer are both held until the end, so a
// new early return must release whichever it already has.
int ScaleMorphApply(const CommandContext *commandContext, TransformContext *context)
{
    (void)commandContext;
    MeshView *view = context->sceneObjects->meshView(0, 0);
    if (!view)
        return TRANSFORM_NO_MESH_VIEW;
    const MapRanges ranges = SelectMapRanges(context);
    const int count = context->pointCount;
    // Three doubles per point. The cast comes first so that the product is formed in size_t and
    // not in int.
    double *scaled = static_cast<double *>(ModuleAlloc(static_cast<size_t>(count) * 3 * sizeof(double)));
    if (!scaled) {
        // The view is already held here, unlike at the return above, and must be given back. No
        // value has been changed yet.
        ReleaseMeshView(view);
        return TRANSFORM_OUT_OF_MEMORY;
    }

    // Local copies, which the lambdas below capture by value; the factors and the centre therefore
    // stay fixed for the whole run.
    const double sx = RememberedAxisScale[0], sy = RememberedAxisScale[1], sz = RememberedAxisScale[2];
    const double cx = RememberedCentre[0], cy = RememberedCentre[1], cz = RememberedCentre[2];
    MeshEdit *edit = context->edit;
    const TransformAccess access = TransformAccessOf(context, view);
    const PointId *const points = context->points;

    // e(i) = b * s - c * s per axis, from the base as the view shows it when
    // a morph was current (its values would move the edit's positions), else
    // from the edit.
    for (int i = 0; i < count; ++i) {
        double b[3];
        // Both branches fill b with doubles; the view delivers floats, which are widened.
        if (context->currentMorph) {
            float base[3];
            view->basePosition(view, points[i], base);
            b[0] = base[0];
            b[1] = base[1];
            b[2] = base[2];
        } else {
            TransformEditPosition(context, points[i], b);
        }
        double *e = scaled + 3 * i;
        // Equals (b - c) * s, the scaled distance from the centre, with the centre not yet added
        // back. For b = 3, c = 1 and s = 2 it is 6 - 2 = 4.
        e[0] = b[0] * sx - cx * sx;
        e[1] = b[1] * sy - cy * sy;
        e[2] = b[2] * sz - cz * sz;
    }

    // A second loop, so every position has been read before the first point moves.
    if (context->transformShape) {
        for (int i = 0; i < count; ++i) {
            const double *e = scaled + 3 * i;
            // Adding the centre back completes the example: 4 + 1 = 5, twice as far from 1 as 3
            // was.
            const double moved[3] = {e[0] + cx, e[1] + cy, e[2] + cz};
            edit->movePoint(edit->state, points[i], moved);
        }
    }

    TransformMapValues(
            context, &access, ranges,
            [=](const float *v, double *out) {
                // Relative values are offsets from the base, so the centre plays no part: an
                // offset of 0.5 with factor 2 becomes 1.0, and a zero offset stays zero.
                out[0] = v[0] * sx;
                out[1] = v[1] * sy;
                out[2] = v[2] * sz;
            },
            [=](const float *v, double *out) {
                // Absolute values are positions and follow the base points' formula: 3 about
                // centre 1 with factor 2 gives 6 - 2 + 1 = 5. The centre itself stays in place.
                out[0] = static_cast<double>(v[0]) * sx - cx * sx + cx;
                out[1] = static_cast<double>(v[1]) * sy - cy * sy + cy;
                out[2] = static_cast<double>(v[2]) * sz - cz * sz + cz;
            });

    // The map values are read through the view, so it is released only after TransformMapValues
    // has returned.
    ReleaseMeshView(view);
    ModuleFree(scaled);
    return TRANSFORM_DONE;
}
