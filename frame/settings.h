/* Remembered settings and the host build number. The remembered values are
 * module-wide data with their initial values: a fresh load starts from them. */
#ifndef FRAME_SETTINGS_H
#define FRAME_SETTINGS_H

#include <stdint.h>

#include "platform/plugin.h"

#define SETTINGS_WORD_INITIAL 0x00024F57u

/* Bit fields of the settings word, by owner. */
#define SETTINGS_ROUND_MASK     0x000000FFu /* RozezEredaDaror, bits 0-7 */
#define SETTINGS_AXIS_MASK      0x0001FF00u /* MorphModAnyAxis, bits 8-16 */
#define SETTINGS_APPLY_MASK     0x00020000u /* Apply_Morphs, bit 17 */
#define SETTINGS_DIFF_MASK      0x000C0000u /* Dedud_Aviv, bits 18-19 */
#define SETTINGS_TRANSFORM_MASK 0x03F00000u /* Scale_Morph and Ruzera_Vazar, bits 20-25 */

extern uint32_t SettingsWord;

/* word = (word AND NOT mask) OR (field << shift), the field limited to the mask. */
void StoreSettingsField(uint32_t mask, int shift, uint32_t field);
/* The field under mask, shifted down. */
uint32_t ReadSettingsField(uint32_t mask, int shift);

/* The morph map chosen last in a map list, the module's own copy, or null. */
extern char *RememberedMapName;
/* Replaces it with a copy of name (null clears it); the old copy is released.
 * Returns 0, or 1 when memory fails (the old name then stays). */
int SetRememberedMapName(const char *name);

/* Build thresholds; all comparisons are unsigned. */
#define BUILD_FAST_SCANS_ABOVE 997u  /* above: fast scans and point-position queries */
#define BUILD_UNDO_ABOVE       1447u /* above: undo groups, map selection for writing */
#define BUILD_UTF8_ABOVE       1539u /* above: UTF-8 texts; at or below: Shift-JIS */

/* The host build number: bits 4-15 of the "Product Info" word. */
uint32_t HostBuildNumber(GlobalLookupFunc global);

/* Replaces a remembered entry (a kept copy of a map name, or null) with a kept
 * copy of name; null empties it, the same name again keeps the copy. Returns
 * 0, or 1 when the copy failed: the entry is then left empty, since it no
 * longer holds the user's choice. */
int StoreRememberedName(char **entry, const char *name);

#endif
