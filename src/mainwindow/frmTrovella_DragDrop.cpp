#include "frmTrovella.h"

void frmTrovella::tvCodeItems_MouseDown(int, int, int, int) {}
void frmTrovella::tvCodeItems_MouseMove(int, int, int, int) {}
void frmTrovella::tvCodeItems_MouseUp(int, int, int, int) {}
bool frmTrovella::tvCodeItems_OLEDragOver(const QMimeData*, int, int)
{
    return false;
}
bool frmTrovella::tvCodeItems_OLEDragDrop(const QMimeData*, int, int)
{
    return false;
}
void frmTrovella::tvCodeItems_OLECompleteDrag() {}
void frmTrovella::tmrDragTimer_Timer() {}
void frmTrovella::startTreeDrag() {}
