#include "frmTrovella.h"

void frmTrovella::tbTools_ButtonClick(QAction*) {}
void frmTrovella::ArrangeControls(int) {}
void frmTrovella::Form_Resize() {}
void frmTrovella::ShowBookmarkList(bool) {}
void frmTrovella::EnableUI(bool) {}
void frmTrovella::SetFlatStyles() {}
void frmTrovella::ShowProgressBar(bool) {}
void frmTrovella::ctlCodeItemDetails_ViewChanged(int) {}
void frmTrovella::ctlCodeItemDetails_RequestFileName(int, QString*, const QString&) {}
