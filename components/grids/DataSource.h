#pragma once
// The link between data-aware controls and a client dataset.
//
// A TDataSource names one dataset; the controls that show or drive it (data
// grids, navigators, dataset actions) hold a TDataLink to the source. The
// source observes the dataset and turns its notices into three kinds a link
// cares about: the dataset opened, closed or went away (ActiveChanged), its
// rows or its current row changed (DataSetChanged), and it went into or out
// of edit or insert state (EditingChanged).
//
// A dataset settles some of its state after it has told its views (its
// beginning and end marks after First and Last, the end mark when Next finds
// no further record), so after any change of rows or position the source
// tells DataSetChanged once more when the pending events have been handled.
//
// Neither side can dangle: a dataset that is destroyed tells the source,
// which forgets it and tells every link that it is inactive; a source that is
// destroyed detaches every link first (the link then has no source); a link
// that is destroyed leaves its source. Main thread only.
#include "ClientDataSet.h"

#include <QObject>
#include <QTimer>

#include <vector>

class TDataLink;

class TDataSource : public QObject, private zk::ds::TDataSetObserver {
    Q_OBJECT
public:
    explicit TDataSource(QObject* parent = nullptr);
    explicit TDataSource(zk::ds::TClientDataSet* dataSet, QObject* parent = nullptr);
    ~TDataSource() override;

    zk::ds::TClientDataSet* DataSet() const { return m_ds; }
    void SetDataSet(zk::ds::TClientDataSet* dataSet);
    // dsInactive without a dataset.
    zk::ds::TDataSetState State() const;

signals:
    // The dataset this source names was replaced (or forgotten).
    void dataSetReplaced();

private:
    friend class TDataLink;
    void DataSetEvent(zk::ds::TClientDataSet& dataSet, zk::ds::TDataEvent event, int row, int toRow) override;
    void addLink(TDataLink* link);
    void removeLink(TDataLink* link);
    void tellActive();
    void tellData();
    void tellLinksData();
    void tellEditing();

    zk::ds::TClientDataSet* m_ds = nullptr;
    std::vector<TDataLink*> m_links;
    bool m_editing = false;
    QTimer m_settle;
};

class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return m_source; }
    // Tells ActiveChanged when the answer of Active() may have changed.
    void SetDataSource(TDataSource* source);
    // The source's dataset, or nullptr.
    zk::ds::TClientDataSet* DataSet() const { return m_source ? m_source->DataSet() : nullptr; }
    // A source with an open dataset.
    bool Active() const;
    // The dataset is in edit or insert state.
    bool Editing() const;

protected:
    virtual void ActiveChanged() {}
    virtual void DataSetChanged() {}
    virtual void EditingChanged() {}

private:
    friend class TDataSource;
    TDataSource* m_source = nullptr;
};
