#include "platform/desktop/TrayIcon.h"

#include "platform/desktop/DesktopNotifications.h"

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

// The freedesktop icon name for a balloon's icon kind.
QString NoticeIcon(DWORD InfoFlags) {
    switch (InfoFlags & 0x0F) {
    case NIIF_WARNING:
        return QStringLiteral("dialog-warning");
    case NIIF_ERROR:
        return QStringLiteral("dialog-error");
    default:
        return QStringLiteral("dialog-information");
    }
}

// The desktop's notification area through QSystemTrayIcon. Where the desktop has none, icons are
// still kept (the desktop may gain one later) and the fact is said once on standard error; their
// balloons go to the desktop's notification service meanwhile.
class TQtTrayArea : public ITrayArea {
public:
    TQtTrayArea(std::function<bool()> TrayAvailable, QDBusConnection Bus)
        : FTrayAvailable(std::move(TrayAvailable))
        , FBus(std::move(Bus)) {}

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
        if (!FTrayAvailable()) {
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
        QObject::connect(icon, &QSystemTrayIcon::messageClicked, icon,
                         [this, key] { BalloonClicked(key); });
        FIcons.emplace(key, entry);
        Apply(key, FIcons.at(key), Data);
        icon->show();
        return true;
    }

    bool Modify(const TNotifyIconData& Data) override {
        auto it = FIcons.find(std::make_pair(Data.Wnd, Data.uID));
        if (it == FIcons.end()) {
            return false;
        }
        Apply(it->first, it->second, Data);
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

    using TKey = std::pair<HWND, UINT>;

    // The icon's balloon (or the notice in its place) was clicked.
    void BalloonClicked(const TKey& Key) {
        auto it = FIcons.find(Key);
        if (it != FIcons.end() && it->second.CallbackMessage != 0) {
            PostMessage(Key.first, it->second.CallbackMessage, Key.second,
                        LPARAM(NIN_BALLOONUSERCLICK));
        }
    }

    void Apply(const TKey& Key, TIcon& Entry, const TNotifyIconData& Data) {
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
            if (FTrayAvailable()) {
                Entry.Icon->showMessage(FieldText(Data.szInfoTitle), FieldText(Data.szInfo),
                                        BalloonIcon(Data.dwInfoFlags), int(Data.uTimeout));
                return;
            }
            if (!FNotices) {
                FNotices = std::make_unique<TDesktopNotifications>(FBus);
            }
            const uint64_t owner = (uint64_t(Key.first) << 32) ^ Key.second;
            FNotices->Show(owner, FieldText(Data.szInfoTitle), FieldText(Data.szInfo),
                           NoticeIcon(Data.dwInfoFlags), int32_t(Data.uTimeout),
                           [this, Key] { BalloonClicked(Key); });
        }
    }

    const std::function<bool()> FTrayAvailable;
    QDBusConnection FBus;
    std::map<TKey, TIcon> FIcons;
    // Made with the first notice that finds no notification area.
    std::unique_ptr<TDesktopNotifications> FNotices;
};

// The area in use; touched on the GUI thread only.
std::unique_ptr<ITrayArea>& CurrentArea() {
    static std::unique_ptr<ITrayArea> area;
    return area;
}

bool Apply(DWORD Message, const TNotifyIconData& Data) {
    auto& area = CurrentArea();
    if (!area) {
        area = MakeDesktopTrayArea();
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

std::unique_ptr<ITrayArea> MakeDesktopTrayArea(std::function<bool()> TrayAvailable,
                                               std::optional<QDBusConnection> Bus) {
    if (!TrayAvailable) {
        TrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    }
    return std::make_unique<TQtTrayArea>(std::move(TrayAvailable),
                                         Bus ? *Bus : QDBusConnection::sessionBus());
}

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
