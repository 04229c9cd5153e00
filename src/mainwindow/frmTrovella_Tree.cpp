#include "frmTrovella.h"

void frmTrovella::FillTree() {}
void frmTrovella::ClearTree() {}
void frmTrovella::BoldTreeNode(QTreeWidgetItem*) {}
void frmTrovella::ShowCodeItem(const QString&) {}
void frmTrovella::UpdateItemButtons() {}
void frmTrovella::tvCodeItems_NodeClick(QTreeWidgetItem*) {}
void frmTrovella::tvCodeItems_Expand(QTreeWidgetItem*) {}
void frmTrovella::tvCodeItems_Collapse(QTreeWidgetItem*) {}
void frmTrovella::tvCodeItems_KeyUp(int, int) {}
void frmTrovella::AddCode() {}
void frmTrovella::DeleteCodeItem() {}
void frmTrovella::DeleteChildItems(QTreeWidgetItem*) {}
void frmTrovella::mnuRename_Click() {}
void frmTrovella::tvCodeItems_AfterLabelEdit(bool&, const QString&) {}
void frmTrovella::mnuEdit_Click() {}
