/*
 * Reads and writes the integer value of pop-up controls, and numbers a run of rows consecutively
 * from the value one of them holds.
 */
#include "commands/diff/popup_rows.h"

int GetPopupValue(PanelControl *popup)
{
    PanelValue value;
    value.type = VALUE_INTEGER;
    value.v.integer = 0;
    popup->get(popup, CONTROL_VALUE, &value);
    return value.v.integer;
}

void SetPopupValue(PanelControl *popup, int value)
{
    PanelValue record;
    record.type = VALUE_INTEGER;
    record.v.integer = value;
    popup->set(popup, CONTROL_VALUE, &record);
}

void ResetPopupHandler(PanelControl *button, void *popup)
{
    (void)button;
    if (popup)
        SetPopupValue(static_cast<PanelControl *>(popup), 0);
}

void FillPopupSequence(PanelControl *const *popups, int startRow, int rowCount, int listSize)
{
    if (startRow < 0 || startRow >= rowCount)
        return;
    // A start row still at 0 counts as 1, so filling an unset column numbers it from 1.
    int next = GetPopupValue(popups[startRow]);
    if (next == 0)
        next = 1;
    for (int row = startRow; row < rowCount; ++row) {
        // With listSize 5 and a start value of 4, four rows get 4, 5, 0, 0.
        SetPopupValue(popups[row], next <= listSize ? next : 0);
        ++next;
    }
}
