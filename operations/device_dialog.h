// The base of the device dialogs that hand their answer callback to
// requests: closing one waits until the current connection has run every
// queued request, so no request outlives the buffers the dialog gave it.
#pragma once
#include "device_request.h"
#include "dialog_base.h"

class CDeviceDialog : public Lib_Aux::C_DLG {
 public:
  using C_DLG::C_DLG;
  void OnDestroy() override {
    C_DLG::OnDestroy();
    Lib_Ops::WaitForCurrentConnection();
  }
};
