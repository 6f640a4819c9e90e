#pragma once

#include "platform/automation/ComServer.h"

// The exit question as a task-modal message box: warning icon, Yes and No, No the default.
class TMessageBoxExitQuestion : public IServerExitQuestion {
public:
    bool AskYesNo(const QString& Caption, const QString& Text) override;
};
