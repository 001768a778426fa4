// Demo-card actions of the main dialog.
// Until the demo-card editor lands these actions do nothing, and the button update keeps
// their buttons disabled. This file goes when they are built.
#include "mainwindow/zelmcontrol.h"

void CZelMControl::slAddDemo() {}
void CZelMControl::slEditDemo() {}
void CZelMControl::slDeleteDemo() {}
void CZelMControl::slDeleteDemoDevice() {}
void CZelMControl::slDeleteDemoCards() {}
