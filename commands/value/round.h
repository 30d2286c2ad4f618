/* RozezEredaDaror: rounds the values of relative ('MORF') morph maps at the
 * selected points to a chosen decimal digit, on the chosen axes, in one map
 * or in every 'MORF' map of the mesh. */
#ifndef COMMANDS_VALUE_ROUND_H
#define COMMANDS_VALUE_ROUND_H

#include <math.h>
#include <stdint.h>

#include "platform/plugin.h"

#define ROUND_SERVER_NAME "RozezEredaDaror"

/* The run record shared with the panel step; alive for one run. */
typedef struct RoundJob {
    MeshEdit *edit;        /* the mesh edit of the run */
    PointId *points;       /* selected point identifiers */
    const char **mapNames; /* names of all 'MORF' maps, from ListMorphMaps */
    double scale;          /* 10 to the power digit */
    double unscale;        /* 0.1 to the power digit */
    int32_t digit;         /* digit index 0 to 8 chosen in the panel: keep that many decimals */
    int32_t mapIndex;      /* index in mapNames of the preselected, then the chosen, map */
    int32_t mapCount;      /* number of names in mapNames */
    int32_t allMaps;       /* 1 when "All Vmap" is on */
    int32_t pointCount;    /* number of selected points the edit reports */
} RoundJob;

/* Nine texts by digit index: the decimals 1 to 9 in groups of three with the
 * first digit rounded away in angle brackets ("123. 45<6>. 789" for 5). */
extern const char *const DigitLabels[9];

/* The command's activation: 0 when the run is over, 2 when a host service is
 * missing or the host refused the mesh edit or a value. `version` and
 * `serverData` are not read; `local` is the run's CommandContext. */
int RunRound(int version, GlobalLookupFunc global, void *local, void *serverData);

/* v rounded to the nearest integer, halves away from zero, exactly for every
 * double (a zero or a negative that rounds to zero keeps its sign). Not the C
 * library's round(): the Windows build's gives 1 for the double just below
 * 0.5. v - trunc(v) is exact, so the half is told exactly. */
inline double RoundHalfAwayFromZero(double v)
{
    double whole = trunc(v);
    if (fabs(v - whole) >= 0.5)
        whole += copysign(1.0, v);
    return whole;
}

/* One component by the rounding rule: zero of either sign stays as it is;
 * otherwise x is widened, multiplied by scale, rounded halves away from zero,
 * narrowed to float (which matters above 2^24), widened again, multiplied by
 * unscale (not divided by scale) and narrowed. Inline, so that the
 * benchmark's flat loop does the same work. */
inline float RoundComponent(float x, double scale, double unscale)
{
    if (x == 0.0f)
        return x; /* either sign keeps its bits */
    const float rounded = static_cast<float>(RoundHalfAwayFromZero(static_cast<double>(x) * scale));
    return static_cast<float>(static_cast<double>(rounded) * unscale);
}

/* The closing information box: the map count with "All Vmap", else the name
 * remembered from the panel (the map just edited), and the digit's label. */
void ReportRound(const MessageService *messages, const RoundJob *job);

/* The panel (round_panel.cpp): nonzero when the user accepted, after it set
 * digit, allMaps and mapIndex, stored SettingsWord bits 0-7 and
 * RememberedMapName, and destroyed the panel. 0 when the panel services are
 * missing, the panel or a control cannot be made, the user cancels, or the
 * chosen name cannot be remembered (then after the error "err"). The name
 * list stays with the caller. */
int ShowRoundPanel(GlobalLookupFunc global, const MessageService *messages, RoundJob *job);

#endif
