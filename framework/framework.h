// The window layer in one include: windows, dialogs, controls, data exchange,
// message boxes, the profile and the file choosers.
#pragma once
#include "controls.h"
#include "dialog.h"
#include "filechooser.h"
#include "fwtypes.h"
#include "msgbox.h"
#include "profile.h"
#include "wnd.h"
