/*
 * Popup values here are 0 for an empty row and 1 to listSize for a map.
 */
#include "frame/popup_rows.h"

#include "frame/panel_controls.h"

void ResetPopupHandler(PanelControl *button, void *popup)
{
    (void)button;
    if (popup)
        SetControlValue(static_cast<PanelControl *>(popup), 0);
}

void FillPopupSequence(PanelControl *const *popups, int startRow, int rowCount, int listSize)
{
    if (startRow < 0 || startRow >= rowCount)
        return;
    int next = GetControlValue(popups[startRow]);
    if (next == 0)
        next = 1;
    for (int row = startRow; row < rowCount; ++row) {
        // With listSize 5 and a start row at 4, the rows become 4, 5, 0, 0.
        SetControlValue(popups[row], next <= listSize ? next : 0);
        ++next;
    }
}
