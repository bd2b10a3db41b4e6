// Installs the dialogs of the operations layer that the application core
// opens (start, connect and login, main operations, and the connection and
// device dialogs).
#pragma once

void InstallOperationDialogs();
