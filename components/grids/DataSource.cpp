/*
 * Turns the notices of one observed dataset into virtual calls on a list of attached links.
 * DataSetEvent receives the notices and sorts them into tellActive, tellData and tellEditing,
 * which each walk a copy of m_links. SetDataSet and a link's SetDataSource end in ActiveChanged as
 * well, so a link hears of a new binding the same way as of an opened dataset. Datasets and links
 * are plain pointers that are not owned, so each side has to deregister before it goes.
 */
#include "DataSource.h"

#include <algorithm>

using zk::ds::TClientDataSet;
using zk::ds::TDataEvent;
using zk::ds::TDataSetState;

namespace {

bool isEditing(const TClientDataSet* ds)
{
    return ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert);
}

}  // namespace

TDataSource::TDataSource(QObject* parent) : QObject(parent)
{
    // With interval 0 the timer fires once control is back in the event loop. The dataset may be
    // gone by then, so the handler tests m_ds again.
    m_settle.setSingleShot(true);
    m_settle.setInterval(0);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        if (m_ds) tellLinksData();
    });
}

TDataSource::TDataSource(TClientDataSet* dataSet, QObject* parent) : TDataSource(parent)
{
    SetDataSet(dataSet);
}

TDataSource::~TDataSource()
{
    if (m_ds) m_ds->RemoveObserver(this);
    m_ds = nullptr;
    const auto links = m_links;
    m_links.clear();
    for (TDataLink* l : links) {
        // Cleared before the call, so the link already sees no dataset in ActiveChanged and its
        // destructor does not call back into this source.
        l->m_source = nullptr;
        l->ActiveChanged();
    }
}

void TDataSource::SetDataSet(TClientDataSet* dataSet)
{
    if (dataSet == m_ds) return;
    if (m_ds) m_ds->RemoveObserver(this);
    m_ds = dataSet;
    if (m_ds) m_ds->AddObserver(this);
    // Taken over without EditingChanged; links must read Editing() again when ActiveChanged
    // reaches them.
    m_editing = isEditing(m_ds);
    emit dataSetReplaced();
    tellActive();
}

TDataSetState TDataSource::State() const
{
    return m_ds ? m_ds->State() : TDataSetState::dsInactive;
}

void TDataSource::addLink(TDataLink* link)
{
    if (std::find(m_links.begin(), m_links.end(), link) == m_links.end()) m_links.push_back(link);
}

void TDataSource::removeLink(TDataLink* link)
{
    m_links.erase(std::remove(m_links.begin(), m_links.end(), link), m_links.end());
}

// A link may leave (or be destroyed) while being told, so every round works
// on a copy and skips links that left meanwhile.
void TDataSource::tellActive()
{
    const auto links = m_links;
    for (TDataLink* l : links)
        if (std::find(m_links.begin(), m_links.end(), l) != m_links.end()) l->ActiveChanged();
}

void TDataSource::tellData()
{
    // A running timer is left alone, so ten row events in one burst give ten immediate rounds but
    // one settling round.
    if (!m_settle.isActive() && m_ds) m_settle.start();
    tellLinksData();
}

void TDataSource::tellLinksData()
{
    const auto links = m_links;
    for (TDataLink* l : links)
        if (std::find(m_links.begin(), m_links.end(), l) != m_links.end()) l->DataSetChanged();
}

void TDataSource::tellEditing()
{
    const auto links = m_links;
    for (TDataLink* l : links)
        if (std::find(m_links.begin(), m_links.end(), l) != m_links.end()) l->EditingChanged();
}

void TDataSource::DataSetEvent(TClientDataSet& dataSet, TDataEvent event, int row, int toRow)
{
    Q_UNUSED(dataSet);
    Q_UNUSED(row);
    Q_UNUSED(toRow);
    switch (event) {
    case TDataEvent::deDestroying:
        // Cleared before anyone is told, so DataSet() is null and State() is dsInactive inside the
        // callbacks.
        m_ds = nullptr;
        m_editing = false;
        emit dataSetReplaced();
        tellActive();
        return;
    case TDataEvent::deActiveChanged:
        m_editing = isEditing(m_ds);
        tellActive();
        return;
    case TDataEvent::deStateChanged: {
        const bool editing = isEditing(m_ds);
        // A move from edit straight to insert leaves the flag true, so links get DataSetChanged
        // but no EditingChanged.
        if (editing != m_editing) {
            m_editing = editing;
            tellEditing();
        }
        // Insert and cancel also add or drop a row: the data rules follow.
        tellData();
        return;
    }
    case TDataEvent::deAboutToReset:
    case TDataEvent::deRowAboutToBeInserted:
    case TDataEvent::deRowAboutToBeRemoved:
    case TDataEvent::deRowAboutToBeMoved:
        return;  // the change itself follows
    case TDataEvent::deLayoutChanged:
    case TDataEvent::deDataSetChanged:
    case TDataEvent::deRowChanged:
    case TDataEvent::deRowInserted:
    case TDataEvent::deRowRemoved:
    case TDataEvent::deRowMoved:
    case TDataEvent::deScrolled:
    case TDataEvent::deStatusChanged:
        tellData();
        return;
    }
}

// ---------------------------------------------------------------------------

TDataLink::~TDataLink()
{
    if (m_source) m_source->removeLink(this);
}

void TDataLink::SetDataSource(TDataSource* source)
{
    if (source == m_source) return;
    if (m_source) m_source->removeLink(this);
    m_source = source;
    if (m_source) m_source->addLink(this);
    ActiveChanged();
}

bool TDataLink::Active() const
{
    const TClientDataSet* ds = DataSet();
    return ds && ds->Active();
}

bool TDataLink::Editing() const
{
    return isEditing(DataSet());
}
