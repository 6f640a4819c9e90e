#pragma once

#include "util/QVNameValueList.h"

#include <memory>

// What the pop-string processing needs of the web pop dispatcher, which owns the popper worker.
// All three operations may be called from any thread.
class IWebPopDispatcher {
public:
    // Makes sure a popper exists, creating and starting one when there is none.
    virtual void Initialize() = 0;
    // Sends one validated pop to the popper; takes over the contact list.
    virtual void DoPop(std::unique_ptr<TContactData> ContactData) = 0;
    // Stops and destroys the popper, waiting a bounded time for its thread.
    virtual void StopScreenPopper() = 0;

protected:
    ~IWebPopDispatcher() = default;
};
