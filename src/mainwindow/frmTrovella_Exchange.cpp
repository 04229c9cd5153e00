#include "frmTrovella.h"

void frmTrovella::ExportCodeItems() {}
void frmTrovella::ImportCodeItems() {}
