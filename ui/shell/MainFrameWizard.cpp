// The main window's part of the start wizard: step 8 of the start runs it over the settings.
#include "MainFrame.h"
#include "StartWizardDlg.h"

bool CMainFrame::RunStartWizard() { return ::RunStartWizard(this); }
