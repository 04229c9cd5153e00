#include "frmTrovella.h"

void frmTrovella::ShowSettings() {}
void frmTrovella::mnuAbout_Click() {}
