#include "frmTrovella.h"

void frmTrovella::SetupSysTrayIcon() {}
void frmTrovella::RemoveSysTrayIcon() {}
