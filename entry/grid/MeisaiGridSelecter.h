#pragma once
// The input assistant as the line grid sees it, beyond what the entry model
// asks of it; the assistant window implements it. Without one the grid runs
// alone: typed names and codes go through the entry model's text rules, the
// combo lists stay empty and Alt does nothing.
#include "DatModSelecter.h"
#include "DefineUnit.h"
#include "MeisaiTypes.h"

#include <QStringList>
#include <QVariant>

class QWidget;

#include <functional>
#include <optional>

class IMeisaiGridSelecter : public IMeisaiSelecterLink {
public:
    // The assistant asks for the text an entry's control holds.
    using TAsistTextEvent = std::function<void(const TToolBtnRec* entry, QString& text)>;
    // The assistant hands a choice on (to the grid's companion).
    using TSendDataEvent = std::function<void(QObject* sender, const QVariant& data)>;
    virtual void SetOnAsistText(TAsistTextEvent event) = 0;
    virtual void SetOnSelecterSendData(TSendDataEvent event) = 0;

    virtual TSelecterMode SelecterMode() const = 0;
    virtual TKakiKata KakiKata() const = 0;
    virtual void SetToSearchText(QObject* sender, const QString& text) = 0;
    virtual void SetNeedAsist(bool value) = 0;
    // The category is looked up from the item's name (an empty category text).
    virtual void SetHimokuFromHinmei(bool value) = 0;
    // The text of its choice grid's name box.
    virtual void SetChoiceNameText(const QString& text) = 0;
    // The candidates of an entry for a text into a combo's items.
    virtual void SelecterSet(const TToolBtnRec* entry, QStringList& items, const QString& text) = 0;
    // The names of its open candidate list; nullopt when none is open.
    virtual std::optional<QStringList> CandidateNames() const = 0;
    // Toggles its assist action and runs it (the Alt key).
    virtual void ActAsistExecute() = 0;
    // The field its current item writes to; null when none.
    virtual zk::ds::TField* TargetField() const { return nullptr; }
    // Docked in the main window (not floating on its own).
    virtual bool Docked() const { return false; }
    // Whether the widget is one of its own (the focus coming back from it
    // is no entry into the grid).
    virtual bool Holds(const QWidget* /*w*/) const { return false; }
};
