#include "platform/WindowMessages.h"

#include "platform/Mutex.h"

#include <QCoreApplication>
#include <QObject>
#include <unordered_map>

namespace {

// The live windows by handle. A post looks its target up and posts while holding the lock, and a
// window leaves the table under the same lock before it is destroyed, so a post never reaches a
// destroyed object.
struct TWindowTable {
    TMutex Lock;
    std::unordered_map<HWND, QObject*> Windows GUARDED_BY(Lock);
    HWND NextHandle GUARDED_BY(Lock) = 1;
};

TWindowTable& Table() {
    static TWindowTable table;
    return table;
}

} // namespace

TWindowMessageEvent::TWindowMessageEvent(UINT Msg, WPARAM WParam, LPARAM LParam)
    : QEvent(EventType())
    , Msg(Msg)
    , WParam(WParam)
    , LParam(LParam) {}

QEvent::Type TWindowMessageEvent::EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

TWindowHandle::TWindowHandle(QObject* Target) {
    auto& table = Table();
    TMutexLock lock(table.Lock);
    FHandle = table.NextHandle++;
    table.Windows.emplace(FHandle, Target);
}

TWindowHandle::~TWindowHandle() {
    auto& table = Table();
    TMutexLock lock(table.Lock);
    table.Windows.erase(FHandle);
}

bool PostMessage(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
    auto& table = Table();
    TMutexLock lock(table.Lock);
    auto it = table.Windows.find(Wnd);
    if (it == table.Windows.end()) {
        return false;
    }
    QCoreApplication::postEvent(it->second, new TWindowMessageEvent(Msg, WParam, LParam));
    return true;
}

QObject* WindowObject(HWND Wnd) {
    auto& table = Table();
    TMutexLock lock(table.Lock);
    auto it = table.Windows.find(Wnd);
    return it == table.Windows.end() ? nullptr : it->second;
}
