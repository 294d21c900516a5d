// Change events of the book and the refresh flags they set.
#include "DatMod.h"
#include "Exceptions.h"
#include "FbError.h"
#include "Prompt.h"
#include "WaitCursor.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QCursor>
#include <QGuiApplication>

bool RefreshImmediateFlag = false;
bool ListChangedFlag = false;
bool ReserveListChangedFlag = false;
// True only while WaitEventFlag is running.
bool EventWaitingFlag = false;
bool RefreshScreensFlag = false;
// Raised by reattach after a lost connection is restored. ClearEventFlags does not touch it.
bool StatusTotalFlag = false;

// Called when a connected book is closed, so that events received for it do not trigger refreshes
// in the next one.
void ClearEventFlags()
{
    RefreshImmediateFlag = false;
    ListChangedFlag = false;
    ReserveListChangedFlag = false;
    EventWaitingFlag = false;
    RefreshScreensFlag = false;
}

QString PostEventName(TPostEvent e)
{
    return e == peRefreshImmediate ? QStringLiteral("REFRESH_IMMEDIATE") : QStringLiteral("REFRESH_DATA");
}

// The events, in the order they are registered.
QStringList TDatMod::EventNames()
{
    // UniAlerter1Event compares against these exact strings, so a name changed here must change
    // there too.
    return {QStringLiteral("LIST_CHANGED"),       QStringLiteral("YOSAN_CHANGED"),     QStringLiteral("RESERVELIST_CHANGED"),
            QStringLiteral("MEMORANDUM_CHANGED"), QStringLiteral("SIWAKE_CHANGED"),    QStringLiteral("DIARY_CHANGED"),
            QStringLiteral("REFRESH_IMMEDIATE"),  QStringLiteral("REFRESH_DATA")};
}

void TDatMod::setUpAlerter()
{
    // Creates and wires the listener without starting it. This must come before startAlerter,
    // which uses m_alerter unchecked.
    m_alerter = std::make_unique<zk::db::EventListener>(this);
    m_alerter->setNames(EventNames());
    connect(m_alerter.get(), &zk::db::EventListener::eventReceived, this,
            [this](const QString& name, int count) { UniAlerter1Event(name, count); });
    connect(m_alerter.get(), &zk::db::EventListener::errorOccurred, this,
            [](const QString& message) { zk::showError(message); });
    // A server that went away is no error to show while the user does
    // nothing: the book is dropped, and the next request comes back to it.
    connect(
        m_alerter.get(), &zk::db::EventListener::connectionLost, this,
        [this] {
            // Being queued, this runs after the listener's signal has returned, and the book may
            // have been closed meanwhile; hence the check at this point.
            if (IsServerBook() && m_connection.isConnected()) dropLostConnection();
        },
        Qt::QueuedConnection);
}

void TDatMod::startAlerter()
{
    // Does nothing when listening is off, the book is not connected or the listener already runs,
    // so opening and reattaching can both call it freely.
    if (!m_listenToEvents || !m_connection.isConnected() || m_alerter->isActive()) return;
    m_alerter->start(m_connection);
}

void TDatMod::UniAlerter1Event(const QString& EventName, int)
{
    if (QCoreApplication::closingDown()) return;
    // Taken once, so a diary change gives both time stamps the same value.
    const QDateTime now = QDateTime::currentDateTime();
    if (EventName == QLatin1String("SIWAKE_CHANGED") || EventName == QLatin1String("YOSAN_CHANGED"))
        m_lastUpdateTime = now;
    if (EventName == QLatin1String("DIARY_CHANGED")) m_lastUpdateTime = m_lastDiaryUpdateTime = now;
    if (EventName == QLatin1String("RESERVELIST_CHANGED")) ReserveListChangedFlag = true;
    if (EventName == QLatin1String("REFRESH_IMMEDIATE")) RefreshImmediateFlag = true;
    if (EventName == QLatin1String("SIWAKE_CHANGED") || EventName == QLatin1String("LIST_CHANGED")) {
        // SIWAKE_CHANGED gets here as well as to the time stamp above, while LIST_CHANGED only
        // does this part.
        ListChangedFlag = true;
        TDatModServices::call(m_services.DropAssistantCandidates, "input assistant candidates");
    }
}

void TDatMod::PostEvent(TPostEvent inPostEvent)
{
    // Its own transaction: committing the caller's would save half of
    // whatever the caller was in the middle of.
    {
        zk::db::Transaction t(m_connection);
        t.start();
        zk::db::Query q(m_connection, &t);
        q.setSql(QStringLiteral("EXECUTE PROCEDURE POST_EVENT_PROC(:EVENT_NAME)"));
        q.param(QStringLiteral("EVENT_NAME")).setString(PostEventName(inPostEvent));
        q.execute();
        // Firebird delivers posted events at commit, so the wait below must come after it.
        t.commit();
    }
    if (inPostEvent == peRefreshImmediate) WaitEventFlag(RefreshImmediateFlag);
}

// Keeps the event loop turning until the listener sets the flag or time runs out. A flag that is
// already true ends the wait at once.
void TDatMod::WaitEventFlag(bool& flag)
{
    const TWaitCursor wait;
    // Resets the waiting flag on every way out, including an exception from an event handler.
    struct Done {
        ~Done() { EventWaitingFlag = false; }
    } done;
    EventWaitingFlag = true;
    const qint64 start = QDateTime::currentSecsSinceEpoch();
    // The clock counts whole seconds: a start at second 10 goes on through second 15 and stops at
    // 16, so the limit lies between five and six seconds.
    while (!flag && QDateTime::currentSecsSinceEpoch() - start <= 5)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Set after a timeout too, so the refresh goes ahead even if the event never arrived.
    flag = true;
}
