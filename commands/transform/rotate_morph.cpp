// Ruzera_Vazar: its form panel, its remembered angle and the rotation.
#include "commands/transform/rotate_morph.h"

#include "commands/transform/matrix3.h"
#include "commands/transform/transform_panel.h"
#include "commands/transform/transform_texts.h"

// Kept in degrees at module level, so it outlives a run: RotateLoadOwn shows it, RotateStoreOwn
// overwrites it from the panel, and RotateMorphApply reads it.
double RememberedAngle = 0.0;

namespace {

const TransformOps RotateMorphOps = {RotateMorphPanel, RotateMorphApply};

// pi and the degrees of a half turn, as the angle's conversion uses them.
const double Pi = 3.141592653589793;
const double HalfTurnDegrees = 180.0;

// The panel's control list and data description, module-wide: the labels
// are written from the label set in force (see WriteLabels).
XPanelEntry RotateControls[] = {
    {TRANSFORM_ID_APPLY_TO_ALL, "", XTYPE_BOOLEAN},
    {TRANSFORM_ID_MAP, "", XTYPE_POP_CHOICE},
    {ROTATE_ID_ANGLE, "", XTYPE_FLOAT},
    {ROTATE_ID_AXIS, "", XTYPE_CHOICE},
    {TRANSFORM_ID_PRESET, "", XTYPE_CHOICE},
    {TRANSFORM_ID_CENTRE, "", XTYPE_DISTANCE3},
    {TRANSFORM_ID_SHAPE, "", XTYPE_BOOLEAN},
    {TRANSFORM_ID_STATUS, "", XTYPE_BOOLEAN},
    {0, nullptr, nullptr},
};

// Same ids in the same order as RotateControls. The booleans and choices travel as integers, while
// the angle and the centre keep their own types.
XPanelEntry RotateData[] = {
    {TRANSFORM_ID_APPLY_TO_ALL, "", XTYPE_INTEGER},
    {TRANSFORM_ID_MAP, "", XTYPE_INTEGER},
    {ROTATE_ID_ANGLE, "", XTYPE_FLOAT},
    {ROTATE_ID_AXIS, "", XTYPE_INTEGER},
    {TRANSFORM_ID_PRESET, "", XTYPE_INTEGER},
    {TRANSFORM_ID_CENTRE, "", XTYPE_DISTANCE3},
    {TRANSFORM_ID_SHAPE, "", XTYPE_INTEGER},
    {TRANSFORM_ID_STATUS, "", XTYPE_INTEGER},
    {0, nullptr, nullptr},
};

// One entry per row of RotateControls, in the same order, so a row added there needs an entry
// here. The closing null stands at the status row, which has no text.
const TextPair *const RotateRowTexts[] = {
    &TextTransformApplyToAll,  &TextTransformMorphMap, &TextTransformAngle,
    &TextTransformRotationAxis, &TextTransformInputAssist, &TextTransformCentre,
    &TextTransformRotateShape, nullptr,
};

int RotateTextsUtf8 = 0;

void RotateHints(HintWriter *writer, const TransformContext *context,
                 const TransformPanelTexts *texts)
{
    HintHidden(writer, TRANSFORM_ID_STATUS);
    HintEnable(writer, TRANSFORM_ID_STATUS, texts->morphSelected, nullptr, TRANSFORM_ID_SHAPE);
    HintItems(writer, TRANSFORM_ID_MAP, context->mapNames);
    HintItems(writer, ROTATE_ID_AXIS, texts->axisItems);
    HintItems(writer, TRANSFORM_ID_PRESET, texts->presetItems);
    HintLabel(writer, 0, ROTATE_MORPH_SERVER_NAME);
    HintDivider(writer, TRANSFORM_ID_MAP);
    HintDivider(writer, ROTATE_ID_AXIS);
    HintDivider(writer, TRANSFORM_ID_CENTRE);
    // The choice of a single map has no meaning while every listed map is transformed, so its row
    // depends on the apply-to-all toggle.
    HintEnable(writer, TRANSFORM_ID_APPLY_TO_ALL, nullptr, EnabledWhileOff, TRANSFORM_ID_MAP);
    HintNotify(writer, OnCentrePresetChange);
}

void RotateLoadOwn(XPanel *panel, uint32_t group)
{
    // The axis index sits in the group from the bit of value 4 upwards, so dividing the masked
    // bits by 4 undoes the multiplication in RotateStoreOwn: axis 2 is stored as 8 and comes back
    // as 2.
    SetPanelInteger(panel, ROTATE_ID_AXIS, static_cast<int32_t>((group & TRANSFORM_GROUP_AXIS) / 4));
    SetPanelDoubles(panel, ROTATE_ID_ANGLE, &RememberedAngle);
}

void RotateStoreOwn(XPanel *panel, TransformContext *context, uint32_t group, uint32_t g)
{
    // The context gets the index as the panel gave it; only the copy kept in the group is masked.
    context->axis = PanelInteger(panel, ROTATE_ID_AXIS);
    // The axis has two bits of the group; an index beyond them (which the
    // choice does not offer) must not reach the bits of the map kind and
    // the base shape.
    const uint32_t axisBits = (static_cast<uint32_t>(context->axis) * 4u) & TRANSFORM_GROUP_AXIS;
    // The per-axis bit belongs to the scaling panel. It is carried over from the old group because
    // the whole group is written at once, and leaving it out would reset that panel's toggle.
    StoreTransformGroup((group & TRANSFORM_GROUP_PER_AXIS) | g | axisBits);
    PanelDoubles(panel, ROTATE_ID_ANGLE, &RememberedAngle, 1);
}

// The 8 is the number of rows in RotateControls before its terminator, and of entries in
// RotateRowTexts.
const TransformPanelSpec RotatePanelSpec = {
    RotateControls, RotateData, RotateRowTexts, 8, 1, &RotateTextsUtf8,
    RotateHints,    RotateLoadOwn, RotateStoreOwn,
};

} // namespace

int ActivateRotateMorph(int version, GlobalLookupFunc global, void *local, void *serverData)
{
    (void)version;
    (void)serverData;
    return RunMorphTransform(global, static_cast<const CommandContext *>(local), &RotateMorphOps);
}

int RotateMorphPanel(GlobalLookupFunc global, TransformContext *context)
{
    return ShowTransformPanel(global, context, &RotatePanelSpec);
}

// Builds one matrix for the whole run, moves the base points if asked, then rewrites the map
// values. Relative values are offsets and turn without the centre; absolute values are positions
// and turn about it.
int RotateMorphApply(const CommandContext *commandContext, TransformContext *context)
{
    (void)commandContext;
    MeshView *view = context->sceneObjects->meshView(0, 0);
    // Fetched before anything is changed, so this early return leaves the edit untouched and has
    // nothing to release.
    if (!view)
        return TRANSFORM_NO_MESH_VIEW;
    const MapRanges ranges = SelectMapRanges(context);

    // Degrees to radians: 90 gives Pi * 90 / 180, about 1.5708.
    const double theta = (Pi * RememberedAngle) / HalfTurnDegrees;
    Matrix3 r;
    // Each rotation writes four elements only; the 1 on the turning axis and the zeros beside it
    // come from here. Without it they would be uninitialised.
    Matrix3Identity(&r);
    if (context->axis == 0)
        Matrix3RotateX(&r, theta);
    else if (context->axis == 1)
        Matrix3RotateY(&r, theta);
    else
        Matrix3RotateZ(&r, theta);

    const double c[3] = {RememberedCentre[0], RememberedCentre[1], RememberedCentre[2]};
    MeshEdit *edit = context->edit;
    const TransformAccess access = TransformAccessOf(context, view);
    const PointId *const points = context->points;
    const int count = context->pointCount;

    if (context->transformShape) {
        for (int i = 0; i < count; ++i) {
            double b[3];
            TransformEditPosition(context, points[i], b);
            // Shifted so that the centre is the origin, turned, and shifted back. With centre (1,
            // 0, 0) and 90 degrees about Z, the point (2, 0, 0) becomes d = (1, 0, 0), q = (0, 1,
            // 0) and ends at about (1, 1, 0).
            const double d[3] = {b[0] - c[0], b[1] - c[1], b[2] - c[2]};
            double q[3];
            Matrix3Apply(q, d, &r);
            const double moved[3] = {q[0] + c[0], q[1] + c[1], q[2] + c[2]};
            edit->movePoint(edit->state, points[i], moved);
        }
    }

    TransformMapValues(
            context, &access, ranges,
            [r](const float *v, double *out) {
                // Widened because Matrix3Apply takes doubles; the result is narrowed to floats
                // only when it is written.
                const double value[3] = {v[0], v[1], v[2]};
                Matrix3Apply(out, value, &r);
            },
            [r, c](const float *v, double *out) {
                // The same steps as for the base points, so absolute positions and a rotated base
                // shape stay in register.
                const double d[3] = {v[0] - c[0], v[1] - c[1], v[2] - c[2]};
                Matrix3Apply(out, d, &r);
                out[0] += c[0];
                out[1] += c[1];
                out[2] += c[2];
            });

    // Released only after the last map value is read, since access reads through this view.
    ReleaseMeshView(view);
    return TRANSFORM_DONE;
}
