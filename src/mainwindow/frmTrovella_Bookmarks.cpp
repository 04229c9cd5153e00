#include "frmTrovella.h"

void frmTrovella::AddBookMark() {}
void frmTrovella::ctlBookMarkList_ViewBookMark(CCodeItemPtr) {}
void frmTrovella::ctlBookMarkList_BookMarkRemoved(const QString&) {}
