// Installs the dialogs of the operations layer that the application core
// opens (start, connect and login, main operations).
#pragma once

void InstallOperationDialogs();
