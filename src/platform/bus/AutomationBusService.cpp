#include "platform/bus/AutomationBusService.h"

#include "platform/Mutex.h"
#include "platform/automation/Apartment.h"
#include "platform/automation/AutoErrors.h"
#include "platform/automation/TypeInfo.h"
#include "platform/automation/Variant.h"
#include "platform/bus/BusNames.h"
#include "platform/bus/BusValues.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <atomic>
#include <map>
#include <stdexcept>
#include <vector>

namespace {

// A call that ends with the bus error Name.
struct EBusError {
    QString Name;
    QString Message;
};

QString ServiceIntrospection() {
    const QString name = QLatin1String(AutomationBusInterface);
    return QStringLiteral("  <interface name=\"%1\">\n"
                          "    <method name=\"CreateObject\">\n"
                          "      <arg name=\"ProgID\" type=\"s\" direction=\"in\"/>\n"
                          "      <arg name=\"Object\" type=\"o\" direction=\"out\"/>\n"
                          "    </method>\n"
                          "    <method name=\"ReleaseObject\">\n"
                          "      <arg name=\"Object\" type=\"o\" direction=\"in\"/>\n"
                          "    </method>\n"
                          "    <method name=\"ShowConsole\"/>\n"
                          "  </interface>\n"
                          "  <node name=\"objects\"/>\n")
        .arg(name);
}

bool IsStandardInterface(const QString& Interface) {
    return Interface == QLatin1String("org.freedesktop.DBus.Introspectable") ||
           Interface == QLatin1String("org.freedesktop.DBus.Properties") ||
           Interface == QLatin1String("org.freedesktop.DBus.Peer");
}

} // namespace

// The objects held for clients and the handler of every call to the service's nodes. Lives on
// the service's thread: calls, releases and the clients' departures are handled there, one at a
// time.
class TAutomationBusObjects : public QDBusVirtualObject {
public:
    TAutomationBusObjects(const QDBusConnection& Connection,
                          TAutomationBusService::TCreateFunc Create,
                          TAutomationBusService::TShowConsoleFunc ShowConsole)
        : FConnection(Connection)
        , FCreate(std::move(Create))
        , FShowConsole(std::move(ShowConsole)) {}

    // Sets up the watch of clients; on the service's thread.
    void StartWatching() {
        FWatcher = new QDBusServiceWatcher(QString(), FConnection,
                                           QDBusServiceWatcher::WatchForUnregistration, this);
        connect(FWatcher, &QDBusServiceWatcher::serviceUnregistered, this,
                [this](const QString& Client) { ReleaseClient(Client); });
    }

    // Any thread: the call is handled on the service's thread, which sends the reply.
    bool handleMessage(const QDBusMessage& Message, const QDBusConnection&) override {
        if (IsStandardInterface(Message.interface())) {
            return false;
        }
        Message.setDelayedReply(true);
        const bool posted = QMetaObject::invokeMethod(
            this, [this, Message] { Handle(Message); }, Qt::QueuedConnection);
        if (!posted) {
            FConnection.send(Message.createErrorReply(QDBusError::Failed,
                                                      QStringLiteral("The service is stopping")));
        }
        return true;
    }

    QString introspect(const QString& Path) const override {
        if (Path == QLatin1String(AutomationBusPath)) {
            return ServiceIntrospection();
        }
        TMutexLock lock(FLock);
        if (Path == QLatin1String(AutomationObjectsPath)) {
            QString nodes;
            for (const auto& [path, entry] : FEntries) {
                nodes += QStringLiteral("  <node name=\"%1\"/>\n").arg(path.section('/', -1));
            }
            return nodes;
        }
        const auto found = FEntries.find(Path);
        if (found == FEntries.end()) {
            return QString();
        }
        const TInterfaceInfo& info = *found->second.Info;
        return BusIntrospection(info, BusInterfaceName(info));
    }

    int Count() const {
        TMutexLock lock(FLock);
        return static_cast<int>(FEntries.size());
    }

    // Releases every object; on the service's thread.
    void ReleaseAll() {
        std::map<QString, TEntry> released;
        {
            TMutexLock lock(FLock);
            released.swap(FEntries);
        }
        // The references go here, outside the lock: each release may wait for the GUI thread.
        released.clear();
    }

private:
    struct TEntry {
        QString Client;
        TComPtr<IDispatch> Object;
        const TInterfaceInfo* Info;
    };

    void Handle(const QDBusMessage& Message) {
        QDBusMessage reply;
        try {
            reply = Dispatch(Message);
        } catch (const EBusError& e) {
            reply = Message.createErrorReply(e.Name, e.Message);
        } catch (const EOleException& e) {
            reply =
                Message.createErrorReply(QLatin1String(AutomationErrorException), e.Description());
        } catch (const std::exception& e) {
            reply = Message.createErrorReply(QLatin1String(AutomationErrorFailed),
                                             QString::fromUtf8(e.what()));
        }
        FConnection.send(reply);
    }

    QDBusMessage Dispatch(const QDBusMessage& Message) {
        if (Message.path() == QLatin1String(AutomationBusPath)) {
            return ServiceCall(Message);
        }
        const TEntry entry = FindEntry(Message.service(), Message.path());
        const QString interface = BusInterfaceName(*entry.Info);
        if (!Message.interface().isEmpty() && Message.interface() != interface) {
            throw EBusError{
                QDBusError::errorString(QDBusError::UnknownInterface),
                QStringLiteral("No interface %1 at %2").arg(Message.interface(), Message.path())};
        }
        const TMemberInfo* member = BusMember(*entry.Info, Message.member());
        if (!member) {
            throw EBusError{QDBusError::errorString(QDBusError::UnknownMethod),
                            QStringLiteral("No method %1 in %2").arg(Message.member(), interface)};
        }
        return ObjectCall(Message, entry, *member);
    }

    QDBusMessage ServiceCall(const QDBusMessage& Message) {
        if (!Message.interface().isEmpty() &&
            Message.interface() != QLatin1String(AutomationBusInterface)) {
            throw EBusError{QDBusError::errorString(QDBusError::UnknownInterface),
                            QStringLiteral("No interface %1").arg(Message.interface())};
        }
        const QString member = Message.member();
        if (member == QLatin1String("CreateObject")) {
            RequireSignature(Message, QStringLiteral("s"));
            TComPtr<IDispatch> object = FCreate(Message.arguments().at(0).toString());
            if (!object) {
                throw EOleSysError(REGDB_E_CLASSNOTREG);
            }
            return Message.createReply(QVariant::fromValue(Hold(Message.service(), object.get())));
        }
        if (member == QLatin1String("ReleaseObject")) {
            RequireSignature(Message, QStringLiteral("o"));
            const QString path = Message.arguments().at(0).value<QDBusObjectPath>().path();
            FindEntry(Message.service(), path);
            Release(path);
            return Message.createReply();
        }
        if (member == QLatin1String("ShowConsole")) {
            RequireSignature(Message, QString());
            QCoreApplication* app = QCoreApplication::instance();
            if (!app || !QMetaObject::invokeMethod(app, FShowConsole, Qt::QueuedConnection)) {
                throw EBusError{QLatin1String(AutomationErrorFailed),
                                QStringLiteral("The console window cannot be shown")};
            }
            return Message.createReply();
        }
        throw EBusError{QDBusError::errorString(QDBusError::UnknownMethod),
                        QStringLiteral("No method %1 in %2")
                            .arg(member, QLatin1String(AutomationBusInterface))};
    }

    QDBusMessage ObjectCall(const QDBusMessage& Message, const TEntry& Entry,
                            const TMemberInfo& Member) {
        RequireSignature(Message, BusInSignature(Member));
        const QString client = Message.service();
        const TPathToObject toObject = [&](const QDBusObjectPath& Path) {
            TMutexLock lock(FLock);
            const auto found = FEntries.find(Path.path());
            return found != FEntries.end() && found->second.Client == client ? found->second.Object
                                                                             : TComPtr<IDispatch>();
        };
        const TObjectToPath toPath = [&](IDispatch* Object) { return Hold(client, Object); };

        // The arguments of the call: [in] values from the message, [out] places empty.
        const QVariantList busArgs = Message.arguments();
        std::vector<Variant> args(Member.ArgCount());
        for (size_t i = 0, next = 0; i < args.size(); ++i) {
            const TParamInfo& param = Member.Params[i];
            if (!param.IsOut()) {
                args[i] =
                    FromBusValue(busArgs.at(static_cast<qsizetype>(next++)), param.Type, toObject);
            }
        }
        const uint16_t flags =
            Member.Kind == TMemberKind::PropertyGet ? DISPATCH_PROPERTYGET : DISPATCH_METHOD;
        Variant result;
        TExcepInfo excepInfo;
        uint32_t argErr = 0;
        const HRESULT hr =
            Entry.Object->Invoke(Member.DispId, flags, args, &result, &excepInfo, &argErr);
        OleCheck(hr, &excepInfo);

        QVariantList out;
        for (size_t i = 0; i < args.size(); ++i) {
            if (Member.Params[i].IsOut()) {
                out.append(ToBusValue(args[i], Member.Params[i].Type, toPath));
            }
        }
        if (Member.ResultType() != VT_EMPTY) {
            out.append(ToBusValue(result, Member.ResultType(), toPath));
        }
        return Message.createReply(out);
    }

    static void RequireSignature(const QDBusMessage& Message, const QString& Signature) {
        if (Message.signature() != Signature) {
            throw EBusError{QDBusError::errorString(QDBusError::InvalidArgs),
                            QStringLiteral("%1 takes the arguments \"%2\", not \"%3\"")
                                .arg(Message.member(), Signature, Message.signature())};
        }
    }

    // The entry at Path, which must belong to Client.
    TEntry FindEntry(const QString& Client, const QString& Path) const {
        TMutexLock lock(FLock);
        const auto found = FEntries.find(Path);
        if (found == FEntries.end() || found->second.Client != Client) {
            throw EBusError{QDBusError::errorString(QDBusError::UnknownObject),
                            QStringLiteral("No object %1").arg(Path)};
        }
        return found->second;
    }

    // Holds Object for Client under a new path and returns it.
    QDBusObjectPath Hold(const QString& Client, IDispatch* Object) {
        const TInterfaceInfo* info = Object->GetTypeInfo();
        if (!info) {
            throw EOleSysError(DISP_E_BADVARTYPE,
                               QStringLiteral("The object has no type information"));
        }
        WatchClient(Client);
        const QString path =
            QStringLiteral("%1/%2").arg(QLatin1String(AutomationObjectsPath)).arg(++FLastId);
        {
            TMutexLock lock(FLock);
            FEntries.emplace(path, TEntry{Client, TComPtr<IDispatch>(Object), info});
        }
        // A client that left before it was watched would never be seen leaving.
        QDBusConnectionInterface* bus = FConnection.interface();
        if (bus && !bus->isServiceRegistered(Client).value()) {
            ReleaseClient(Client);
        }
        return QDBusObjectPath(path);
    }

    void WatchClient(const QString& Client) {
        if (!FWatcher->watchedServices().contains(Client)) {
            FWatcher->addWatchedService(Client);
        }
    }

    void Release(const QString& Path) {
        TComPtr<IDispatch> object;
        {
            TMutexLock lock(FLock);
            const auto found = FEntries.find(Path);
            if (found == FEntries.end()) {
                return;
            }
            object = std::move(found->second.Object);
            FEntries.erase(found);
        }
    }

    void ReleaseClient(const QString& Client) {
        std::vector<TComPtr<IDispatch>> released;
        {
            TMutexLock lock(FLock);
            for (auto it = FEntries.begin(); it != FEntries.end();) {
                if (it->second.Client == Client) {
                    released.push_back(std::move(it->second.Object));
                    it = FEntries.erase(it);
                } else {
                    ++it;
                }
            }
        }
        FWatcher->removeWatchedService(Client);
    }

    QDBusConnection FConnection;
    const TAutomationBusService::TCreateFunc FCreate;
    const TAutomationBusService::TShowConsoleFunc FShowConsole;
    QDBusServiceWatcher* FWatcher = nullptr; // child; the service's thread only
    uint64_t FLastId = 0;                    // the service's thread only

    mutable TMutex FLock;
    // Keyed by object path.
    std::map<QString, TEntry> FEntries GUARDED_BY(FLock);
};

TAutomationBusService::TAutomationBusService(const QDBusConnection& Connection, TCreateFunc Create,
                                             TShowConsoleFunc ShowConsole)
    : FConnection(Connection)
    , FObjects(std::make_unique<TAutomationBusObjects>(Connection, std::move(Create),
                                                       std::move(ShowConsole))) {
    FThread.setObjectName(QStringLiteral("AutomationBus"));
}

TAutomationBusService::~TAutomationBusService() {
    Stop();
    if (FThread.isRunning()) {
        FThread.quit();
        FThread.wait();
    }
}

void TAutomationBusService::Start() {
    if (FStarted) {
        return;
    }
    if (!FConnection.isConnected()) {
        throw std::runtime_error("No connection to the bus: " +
                                 FConnection.lastError().message().toStdString());
    }
    // The registration gives the object a helper child, so it is made on this thread; the
    // object and its children then move to the service's thread together.
    if (!FConnection.registerVirtualObject(QLatin1String(AutomationBusPath), FObjects.get(),
                                           QDBusConnection::SubPath)) {
        throw std::runtime_error("The bus path " + std::string(AutomationBusPath) +
                                 " is taken: " + FConnection.lastError().message().toStdString());
    }
    FObjects->moveToThread(&FThread);
    FThread.start();
    QMetaObject::invokeMethod(
        FObjects.get(), [objects = FObjects.get()] { objects->StartWatching(); },
        Qt::BlockingQueuedConnection);
    FStarted = true;
    if (!FConnection.registerService(QLatin1String(AutomationBusName))) {
        Stop();
        throw std::runtime_error("The bus name " + std::string(AutomationBusName) +
                                 " has another owner");
    }
}

void TAutomationBusService::Stop() {
    if (!FStarted) {
        return;
    }
    FStarted = false;
    FConnection.unregisterService(QLatin1String(AutomationBusName));
    FConnection.unregisterObject(QLatin1String(AutomationBusPath), QDBusConnection::UnregisterTree);

    // The releases wait for the GUI thread; a GUI thread waiting here carries them out meanwhile.
    std::shared_ptr<TApartment> apartment = TApartment::Gui();
    auto released = std::make_shared<std::atomic<bool>>(false);
    QMetaObject::invokeMethod(
        FObjects.get(),
        [objects = FObjects.get(), apartment, released] {
            objects->ReleaseAll();
            released->store(true);
            if (apartment) {
                apartment->WakeWaiters();
            }
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    if (apartment && apartment->IsCurrentThread()) {
        apartment->WaitServingCalls([&] { return released->load(); }, -1);
    }
    FThread.wait();
}

int TAutomationBusService::ObjectCount() const {
    return FObjects->Count();
}
