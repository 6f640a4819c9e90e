#include "platform/desktop/TrayIcon.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>
#include <map>
#include <utility>

void CopyToField(char16_t* Dest, std::size_t Size, const QString& Text) {
    if (Size == 0) {
        return;
    }
    qsizetype count = std::min<qsizetype>(Text.size(), qsizetype(Size) - 1);
    if (count > 0 && count < Text.size() && Text.at(count - 1).isHighSurrogate()) {
        --count;
    }
    for (qsizetype i = 0; i < count; ++i) {
        Dest[i] = Text.at(i).unicode();
    }
    Dest[count] = 0;
}

QString FieldText(const char16_t* Field) {
    return QString::fromUtf16(Field);
}

UINT TrayMouseMessage(QSystemTrayIcon::ActivationReason Reason) {
    switch (Reason) {
    case QSystemTrayIcon::DoubleClick:
        return WM_LBUTTONDBLCLK;
    case QSystemTrayIcon::Context:
        return WM_RBUTTONUP;
    case QSystemTrayIcon::Trigger:
        return WM_LBUTTONUP;
    case QSystemTrayIcon::MiddleClick:
        return WM_MBUTTONUP;
    default:
        return 0;
    }
}

namespace {

QSystemTrayIcon::MessageIcon BalloonIcon(DWORD InfoFlags) {
    switch (InfoFlags & 0x0F) {
    case NIIF_INFO:
        return QSystemTrayIcon::Information;
    case NIIF_WARNING:
        return QSystemTrayIcon::Warning;
    case NIIF_ERROR:
        return QSystemTrayIcon::Critical;
    default:
        return QSystemTrayIcon::NoIcon;
    }
}

// The desktop's notification area through QSystemTrayIcon. Where the desktop has none, icons are
// still kept (the desktop may gain one later) and the fact is said once on standard error.
class TQtTrayArea : public ITrayArea {
public:
    ~TQtTrayArea() override {
        for (auto& [key, icon] : FIcons) {
            delete icon.Icon;
        }
    }

    bool Add(const TNotifyIconData& Data) override {
        const auto key = std::make_pair(Data.Wnd, Data.uID);
        if (FIcons.count(key) != 0) {
            return false;
        }
        if (!QSystemTrayIcon::isSystemTrayAvailable()) {
            static bool told = false;
            if (!told) {
                told = true;
                std::fprintf(stderr, "QVScreenPop: this desktop has no notification area; the "
                                     "program runs without its icon\n");
            }
        }
        TIcon entry;
        entry.Icon = new QSystemTrayIcon();
        QSystemTrayIcon* icon = entry.Icon;
        QObject::connect(
            icon, &QSystemTrayIcon::activated, icon,
            [this, key](QSystemTrayIcon::ActivationReason Reason) {
                auto it = FIcons.find(key);
                const UINT mouse = TrayMouseMessage(Reason);
                if (it != FIcons.end() && it->second.CallbackMessage != 0 && mouse != 0) {
                    PostMessage(key.first, it->second.CallbackMessage, key.second, LPARAM(mouse));
                }
            });
        FIcons.emplace(key, entry);
        Apply(FIcons.at(key), Data);
        icon->show();
        return true;
    }

    bool Modify(const TNotifyIconData& Data) override {
        auto it = FIcons.find(std::make_pair(Data.Wnd, Data.uID));
        if (it == FIcons.end()) {
            return false;
        }
        Apply(it->second, Data);
        return true;
    }

    bool Delete(const TNotifyIconData& Data) override {
        auto it = FIcons.find(std::make_pair(Data.Wnd, Data.uID));
        if (it == FIcons.end()) {
            return false;
        }
        delete it->second.Icon;
        FIcons.erase(it);
        return true;
    }

private:
    struct TIcon {
        QSystemTrayIcon* Icon = nullptr;
        UINT CallbackMessage = 0;
    };

    static void Apply(TIcon& Entry, const TNotifyIconData& Data) {
        if (Data.uFlags & NIF_MESSAGE) {
            Entry.CallbackMessage = Data.uCallbackMessage;
        }
        if (Data.uFlags & NIF_ICON) {
            Entry.Icon->setIcon(Data.hIcon);
        }
        if (Data.uFlags & NIF_TIP) {
            Entry.Icon->setToolTip(FieldText(Data.szTip));
        }
        if ((Data.uFlags & NIF_INFO) && Data.szInfo[0] != 0) {
            Entry.Icon->showMessage(FieldText(Data.szInfoTitle), FieldText(Data.szInfo),
                                    BalloonIcon(Data.dwInfoFlags), int(Data.uTimeout));
        }
    }

    std::map<std::pair<HWND, UINT>, TIcon> FIcons;
};

// The area in use; touched on the GUI thread only.
std::unique_ptr<ITrayArea>& CurrentArea() {
    static std::unique_ptr<ITrayArea> area;
    return area;
}

bool Apply(DWORD Message, const TNotifyIconData& Data) {
    auto& area = CurrentArea();
    if (!area) {
        area = std::make_unique<TQtTrayArea>();
    }
    switch (Message) {
    case NIM_ADD:
        return area->Add(Data);
    case NIM_MODIFY:
        return area->Modify(Data);
    case NIM_DELETE:
        return area->Delete(Data);
    default:
        return false;
    }
}

} // namespace

std::unique_ptr<ITrayArea> SetTrayArea(std::unique_ptr<ITrayArea> Area) {
    return std::exchange(CurrentArea(), std::move(Area));
}

bool Shell_NotifyIcon(DWORD Message, const TNotifyIconData& Data) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || Message > NIM_DELETE) {
        return false;
    }
    if (QThread::currentThread() == app->thread()) {
        return Apply(Message, Data);
    }
    return QMetaObject::invokeMethod(
        app, [Message, Data] { Apply(Message, Data); }, Qt::QueuedConnection);
}
