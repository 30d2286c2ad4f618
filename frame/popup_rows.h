/* Handlers for columns of popup rows, shared by the panels that offer an
 * ordered column of map popups with an "I" (empty the row) and an "N" (fill
 * this row and the rows below with consecutive maps) button per row. */
#ifndef FRAME_POPUP_ROWS_H
#define FRAME_POPUP_ROWS_H

#include "platform/panels.h"

/* [panel handler] Event handler of an "I" button; its user data is the popup of
 * the button's row, which is set to 0 ("-- None --"). */
void ResetPopupHandler(PanelControl *button, void *popup);

/* Fills rows startRow to rowCount - 1 of a column of popups: the start row
 * keeps its map (or takes map 1 when empty), each row below takes the next
 * one, and rows past the end of the list (listSize maps) take 0. */
void FillPopupSequence(PanelControl *const *popups, int startRow, int rowCount, int listSize);

#endif
