#include "pop/QVPopConsole.h"

#include <atomic>

namespace {

std::atomic<IPopConsole*> ThePopConsole{nullptr};

} // namespace

void SetPopConsole(IPopConsole* Console) {
    ThePopConsole.store(Console);
}

IPopConsole* PopConsole() {
    return ThePopConsole.load();
}
