#pragma once
// A plain window that holds the assistant's data, its tree and grid pages
// and the sub-item panel the way the assistant window will, and does the
// window's share: rebuilding the list at idle from the search box, showing
// the sub-items, recording what was sent.
#include "DatModSelecter.h"
#include "FrameFukuHinmei.h"
#include "FrameSelecterGird.h"
#include "HimokuSelecterTree.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>

class TSelecterTestHost : public QWidget {
public:
    explicit TSelecterTestHost(TDatMod& dm) : sel(dm)
    {
        setWindowTitle(QStringLiteral("入力アシスト"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* split = new QSplitter(Qt::Vertical, this);
        pages = new QStackedWidget(split);
        grid = new TFrameSelecterGird(sel, pages);
        tree = new TFrameHimokuSelecterTree(pages);
        pages->addWidget(grid);
        pages->addWidget(tree);
        fuku = new TFrameFukuHinmei(sel, split);
        split->addWidget(pages);
        split->addWidget(fuku);
        layout->addWidget(split);
        sel.FrFukuHinmei = fuku;
        grid->SetFrFukuHinmei(fuku);
        grid->SubPanelShowing = [this] { return fuku->isVisible(); };
        grid->SetSubDockVisible = [this](bool on) { fuku->setVisible(on); };
        grid->OnNeedFukuHinOpen = [this] { fuku->show(); };
        grid->SendValue = [this](QObject*, Qt::KeyboardModifiers, int key) { sent << grid->SelNAME() + u'/' + QString::number(key); };
        fuku->SendValue = [this](QObject*, Qt::KeyboardModifiers, int) {
            sent << fuku->FukuSelecterClt().FieldByName(QStringLiteral("NAME")).AsString();
        };
        tree->OnNodeSendData = [this](QObject*, int key, Qt::KeyboardModifiers, int, int, PHimokuData d) {
            if (d && d->NodeType == 60) sent << d->DataName + u'/' + QString::number(key);
        };
        idle.setInterval(0);
        QObject::connect(&idle, &QTimer::timeout, this, [this] { Idle(); });
        idle.start();
        resize(520, 460);
    }

    // The window's list request for the current item.
    void ShowList(TSelecterItem item, int code, TSyuSiIdo page, TDataStyle style)
    {
        m_item = item;
        m_code = code;
        m_page = page;
        m_style = style;
        sel.SetSelecterItem(item);
        sel.SetSyuSiIdo(page);
        pages->setCurrentWidget(grid);
        grid->GridSelecterSet(item, code, page, style, false, false);
        grid->SetFukuSentakusi();
    }
    // Idle: a typed search text rebuilds the list.
    void Idle()
    {
        if (!sel.NeedRefesh || m_item == siNon) return;
        sel.NeedRefesh = false;
        sel.SetToSearchText(grid->EdName(), grid->EdName()->text());
        grid->GridSelecterSet(m_item, m_code, m_page, m_style, false, false);
    }

    TDatModSelecter sel;
    QStackedWidget* pages;
    TFrameSelecterGird* grid;
    TFrameHimokuSelecterTree* tree;
    TFrameFukuHinmei* fuku;
    QStringList sent;
    QTimer idle;

private:
    TSelecterItem m_item = siNon;
    int m_code = 0;
    TSyuSiIdo m_page = ssDeru;
    TDataStyle m_style = dsNormal;
};
