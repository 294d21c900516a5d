/*
 * Runs the dialog for buying a prepaid card: entry fields on the right, a shared selecter form
 * embedded on the left. Edits to the amounts and the card flow into FPurchase as they happen; the
 * other fields are read when the purchase is registered, checked on a copy, and then written to
 * the voucher through FillPrePayedVoucher. Focus changes and typing only set flags, and one queued
 * idle pass then updates the selecter or opens a candidate list. FToolBtnList ties each field to
 * its selecter entry, so both directions go through it. On closing, the selecter is detached
 * before the dialog ends, because its callbacks point back into this form.
 */
#include "FormPrePayed.h"

#include "ClientDataSet.h"
#include "CommonState.h"
#include "DatMod.h"
#include "DataUtility.h"
#include "DateEngine.h"
#include "DBIniFile.h"
#include "EditMod.h"
#include "Field.h"
#include "FieldDispInfo.h"
#include "FormSelecter.h"
#include "HimokuListMaker.h"
#include "HimokuSelecterTree.h"
#include "MeisaiDatMod.h"
#include "MyCalendar.h"
#include "Prompt.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>
#include <QVBoxLayout>

using zk::Currency;

namespace prepaidform {

constexpr TTableNo kHinmeiTable = 4, kShopTable = 5;

// A code of 0 or below gives an empty string, so the -1 used for "no account" clears a combo's
// text.
QString nameOf(int code, const TPHimokuArray& list) { return code > 0 ? GetHimokuNameOf(code, list) : QString(); }

QString gakuText(const Currency& c) { return c.toString(); }

// A free-text combo that tells when its drop-down opens and closes: the
// list is filled with the assistant's candidates for the text as it opens.
class TPrePayedCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> OnInitPopup, OnCloseUp;
    void showPopup() override
    {
        // The callback runs before the base call so that the list opens with the fresh candidates
        // already in it.
        if (OnInitPopup) OnInitPopup();
        QComboBox::showPopup();
    }
    void hidePopup() override
    {
        QComboBox::hidePopup();
        if (OnCloseUp) OnCloseUp();
    }
};

}  // namespace prepaidform

using namespace prepaidform;

// The controls must exist before anything is filled in, and buildToolBtnList comes last because
// its entries store pointers to them. The selecter is attached later, by Embed.
TFormPrePayed::TFormPrePayed(TMeisaiDatMod& mod, QWidget* parent)
    : QDialog(parent), FMod(mod), FDatMod(mod.DatMod())
{
    setWindowTitle(QStringLiteral("プリペイド購入"));
    setObjectName(QStringLiteral("FormPrePayed"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(QApplication::font());
    buildControls();

    // The income category for premiums: the book's setting, else the first.
    int first = -1;
    for (const PHimokuData h : IriOnlyHimokuList)
        if (h && h->NodeType == 60) {
            first = h->Code;
            break;
        }
    const int inCome = FDatMod.DBIniFile().GetData(QStringLiteral("Kouza"), QStringLiteral("KinkenInComeCODE"), first);
    FPurchase.InComeCode = inCome;
    for (const PHimokuData h : IriOnlyHimokuList)
        if (h && h->NodeType == 60) FCmbInCome->addItem(h->DataName, h->Code);
    // The text is set after the filling, since the first item added to an empty combo becomes the
    // current one. With no category at all the code is -1 and the box ends up blank.
    FCmbInCome->setCurrentText(nameOf(inCome, IriOnlyHimokuList));
    for (const PHimokuData h : KouzaHimokuList)
        if (h && h->NodeType == 60) FCmbSyukkin->addItem(h->DataName, h->Code);
    // This fires textChanged, so FPurchase already holds a quantity of 1 before the user types
    // anything.
    FEditQuantity->setText(QStringLiteral("1"));

    {
        // Without the blocker the first addItem would fire currentIndexChanged and run
        // CmbBoxPrePayedChange here. That first run is left to showEvent.
        const QSignalBlocker hold(FCmbPrePayed);
        for (const PHimokuData h : KouzaHimokuList)
            if (h && h->NodeType == 60 && h->Bunrui == 58) FCmbPrePayed->addItem(h->DataName, h->Code);
        if (FCmbPrePayed->count() > 0) FCmbPrePayed->setCurrentIndex(0);
    }
    FMod.SetMeisaiMode(msKingaku);
    buildToolBtnList();

}

// Several requests within one pass of the event loop share a single IdleWork call. The flag is
// cleared before the work starts, so a request made during the work queues a new pass.
void TFormPrePayed::scheduleIdle()
{
    if (FIdleQueued) return;
    FIdleQueued = true;
    QPointer<TFormPrePayed> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->FIdleQueued = false;
        self->IdleWork();
    });
}

TFormPrePayed::~TFormPrePayed()
{
    // Covers a dialog destroyed without going through done(): the selecter's callbacks capture
    // this form and must be cleared first.
    if (!FClosed) FormClose();
}

void TFormPrePayed::buildControls()
{
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    FClientArea = new QWidget(this);
    FClientArea->setObjectName(QStringLiteral("PnlClient"));
    auto* cl = new QVBoxLayout(FClientArea);
    cl->setContentsMargins(0, 0, 0, 0);
    h->addWidget(FClientArea, 1);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PnlRight"));
    auto* g = new QGridLayout(panel);
    int row = 0;
    // Headings and fields share the row counter, captured by reference, so the order of the calls
    // below is the order on screen.
    auto title = [&](const QString& text) {
        auto* l = new QLabel(text, panel);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        g->addWidget(l, row++, 0, 1, 2);
    };
    // Each control gets this form as event filter; that is how eventFilter sees focus and key
    // events for the selecter and for Tab and Enter.
    auto add = [&](const QString& caption, QWidget* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        auto* l = new QLabel(caption, panel);
        l->setObjectName(QStringLiteral("Lb") + QString::fromLatin1(name));
        g->addWidget(l, row, 0);
        g->addWidget(w, row++, 1);
        w->installEventFilter(this);
        return w;
    };
    auto combo = [&](bool editable) {
        auto* c = new TPrePayedCombo(panel);
        if (editable) {
            // While IdleWork opens the list itself, FComboFilling is true and the list has just
            // been filled, so it is not filled a second time.
            c->OnInitPopup = [this, c] {
                if (!FComboFilling) fillCombo(c);
            };
            // Closing the list drops a search still waiting for idle time.
            c->OnCloseUp = [this, c] {
                if (!FComboFilling && FTargetComb == c) FNeedComboSet = false;
            };
        }
        // The completer and the line edit can only be reached once the combo is editable, so this
        // comes before the block below.
        c->setEditable(editable);
        c->setMaxVisibleItems(20);
        c->setInsertPolicy(QComboBox::NoInsert);
        if (editable) {
            c->setCompleter(nullptr);
            // The inner line edit is a separate object and needs its own filter; eventFilter maps
            // its events back to the combo.
            c->lineEdit()->installEventFilter(this);
        }
        return c;
    };
    auto amount = [&]() {
        auto* e = new QLineEdit(panel);
        e->setAlignment(Qt::AlignRight);
        // The hints only steer the input method and reject nothing; the text is turned into a
        // number by the parsing functions in AmountsChange.
        e->setInputMethodHints(Qt::ImhPreferLatin | Qt::ImhFormattedNumbersOnly);
        return e;
    };
    title(QStringLiteral("購入内容"));
    FCmbPrePayed = combo(false);
    add(QStringLiteral("プリペイド名"), FCmbPrePayed, "CmbPrePayed");
    FDERecDate = new TDateEditHoliday(panel);
    add(QStringLiteral("購入日"), FDERecDate, "DERecDate");
    FCmbHinmei = combo(true);
    add(GetFieldCaption(QStringLiteral("HINMEINAME")), FCmbHinmei, "CmbHinmei");
    FCmbShop = combo(true);
    add(GetFieldCaption(QStringLiteral("SHOPNAME")), FCmbShop, "CmbShop");
    FCmbPerson = combo(true);
    add(GetFieldCaption(QStringLiteral("PERSONNAME")), FCmbPerson, "CmbPerson");
    FEditGakumen = amount();
    add(QStringLiteral("額面"), FEditGakumen, "EditGakumen");
    FEditQuantity = amount();
    add(QStringLiteral("数量"), FEditQuantity, "EditQuantity");
    title(QStringLiteral("支払額"));
    FEditPayed = amount();
    add(QStringLiteral("支払額"), FEditPayed, "EditPayed");
    FCmbSyukkin = combo(true);
    add(QStringLiteral("出金口座"), FCmbSyukkin, "CmbSyukkin");
    title(QStringLiteral("割増分"));
    FEditMasiGaku = amount();
    // The premium is a result shown by AmountsChange, never typed. Having no focus policy also
    // keeps it out of the Tab and Enter walk.
    FEditMasiGaku->setReadOnly(true);
    FEditMasiGaku->setFocusPolicy(Qt::NoFocus);
    add(QStringLiteral("サービス割増額"), FEditMasiGaku, "EditMasiGaku");
    FCmbInCome = combo(true);
    add(QStringLiteral("収入費目"), FCmbInCome, "CmbInCome");
    g->addWidget(new QLabel(QStringLiteral("（サービス額は収入扱いにします。）"), panel), row++, 0, 1, 2);
    FEdBikou = new QLineEdit(panel);
    add(QStringLiteral("備考"), FEdBikou, "EdBikou");
    auto* buttons = new QHBoxLayout;
    FBtnApply = new QPushButton(QStringLiteral("登録"), panel);
    FBtnApply->setObjectName(QStringLiteral("BtnApply"));
    FBtnCancel = new QPushButton(QStringLiteral("キャンセル"), panel);
    FBtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    // Neither button may become the dialog's automatic default, because Enter in a field means
    // "next field", not "register".
    FBtnApply->setAutoDefault(false);
    FBtnCancel->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(FBtnApply);
    buttons->addWidget(FBtnCancel);
    g->addLayout(buttons, row++, 0, 1, 2);
    g->setRowStretch(row, 1);
    h->addWidget(panel);

    connect(FBtnApply, &QPushButton::clicked, this, [this] { BtnApplyClick(); });
    connect(FBtnCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(FCmbPrePayed, &QComboBox::currentIndexChanged, this, [this] { CmbBoxPrePayedChange(); });
    // textChanged also fires for setText, so amounts sent by the selecter are recalculated just
    // like typed ones.
    for (QLineEdit* e : {FEditGakumen, FEditPayed}) connect(e, &QLineEdit::textChanged, this, [this] { AmountsChange(); });
    // Setting "1" re-enters this handler, which calculates once inside and once more after it,
    // with the same result. An empty box is left empty so that a new number can be typed.
    connect(FEditQuantity, &QLineEdit::textChanged, this, [this] {
        // A quantity of 0 is taken back to 1.
        if (PrePayedQuantityOf(FEditQuantity->text()) == 0 && !FEditQuantity->text().trimmed().isEmpty())
            FEditQuantity->setText(QStringLiteral("1"));
        AmountsChange();
    });
    // textEdited fires for the user's typing only, so the text put back by fillCombo does not
    // start another search.
    for (QComboBox* c : {FCmbHinmei, FCmbShop, FCmbPerson, FCmbSyukkin, FCmbInCome})
        connect(c->lineEdit(), &QLineEdit::textEdited, this, [this, c] { comboTyped(c); });
    resize(720, 440);
}

// Lists the fields the selecter can serve. Quantity and remarks have no entry, so entering them
// hides the selecter.
void TFormPrePayed::buildToolBtnList()
{
    struct E {
        QString name;
        TSelecterItem item;
        QWidget* ctrl;
    };
    const E entries[] = {{QStringLiteral("プリペイド名"), siPrePayed, FCmbPrePayed},
                         {QStringLiteral("購入日"), siGetudoNoLimit, FDERecDate},
                         {GetFieldCaption(QStringLiteral("HINMEINAME")), siHinmei, FCmbHinmei},
                         {QStringLiteral("額面"), siPrePayedGaku, FEditGakumen},
                         {GetFieldCaption(QStringLiteral("SHOPNAME")), siShop, FCmbShop},
                         {GetFieldCaption(QStringLiteral("PERSONNAME")), siPerson, FCmbPerson},
                         {QStringLiteral("支払額"), siPrePayedGaku, FEditPayed},
                         {QStringLiteral("出金元"), siKouza, FCmbSyukkin},
                         {QStringLiteral("収入費目"), siPrePayedIri, FCmbInCome}};
    FToolBtnList.clear();
    FToolBtnList.reserve(std::size(entries));
    for (const E& e : entries) {
        TToolBtnRec r;
        SetToolBtnRec(r, e.name, e.item, nullptr, nullptr, e.ctrl);
        FToolBtnList.push_back(r);
    }
    for (size_t i = 0; i < FToolBtnList.size(); ++i)
        static_cast<QWidget*>(FToolBtnList[i].TargetCtrl)->setProperty("entry", int(i));
}

// The returned pointer goes into the vector itself and is kept in FNextToolBtnRec, so the list
// must not be rebuilt or grown while such a pointer is in use. Null means the control has no
// entry.
TToolBtnRec* TFormPrePayed::entryOf(QObject* control)
{
    for (TToolBtnRec& r : FToolBtnList)
        if (r.TargetCtrl == control) return &r;
    return nullptr;
}

// Carries a change of card to everything that depends on it: the sub-item parents, the paying
// account and the month's period.
void TFormPrePayed::CmbBoxPrePayedChange()
{
    int i = FCmbPrePayed->currentIndex();
    // No selection counts as the first card; with no cards at all the purchase is left as it was.
    if (i < 0 && FCmbPrePayed->count() > 0) i = 0;
    if (i < 0) return;
    FPurchase.PrePayedCODE = FCmbPrePayed->itemData(i).toInt();
    FPrePayedName = FCmbPrePayed->itemText(i);
    // The card's own item and shop, so the assistant offers their sub-items.
    FOyaHinmeiCode = GetOrAddMasterCode(FDatMod, kHinmeiTable, FPrePayedName, false);
    FOyaShopCode = GetOrAddMasterCode(FDatMod, kShopTable, FPrePayedName, false);
    // The codes are also kept in the form, so a selecter attached later receives them in
    // SetTargetSelecter.
    if (FTargetSelecter) {
        FTargetSelecter->DatModSelecter().OyaHinmeiCode = FOyaHinmeiCode;
        FTargetSelecter->DatModSelecter().OyaShopCode = FOyaShopCode;
    }
    PHimokuData card = FindHimokuData(FPurchase.PrePayedCODE, KouzaHimokuList);
    // The card's AiteCode is the proposed paying account. A missing card or a code of 0 gives -1,
    // which empties the box for the user to fill.
    FPurchase.SyukkinCode = card && card->AiteCode > 0 ? card->AiteCode : -1;
    FCmbSyukkin->setCurrentText(nameOf(FPurchase.SyukkinCode, KouzaHimokuList));
    // The card's code is set before the period is calculated; showEvent relies on this having run
    // when it reads StartDate and EndDate.
    FMod.SetSimeBiCODE(FPurchase.PrePayedCODE);
    FMod.CalcCurrentGetudoStartEnd();
}

void TFormPrePayed::AmountsChange()
{
    FPurchase.Gaku = PrePayedAmountOf(FEditGakumen->text());
    FPurchase.PayedGaku = PrePayedAmountOf(FEditPayed->text());
    // An empty quantity is one card, as the 0 the change handler takes back.
    const int quantity = PrePayedQuantityOf(FEditQuantity->text());
    // A parsed 0 becomes 1, while 3 stays 3, so the calculation below never gets a quantity of 0.
    FPurchase.Quantity = quantity == 0 ? 1 : quantity;
    CalcPrePayedAmounts(FPurchase);
    FEditMasiGaku->setText(gakuText(FPurchase.ServiceGaku));
}

void TFormPrePayed::BtnApplyClick()
{
    AmountsChange();
    FPurchase.RecDate = FDERecDate->date();
    FPurchase.Hinmei = FCmbHinmei->currentText();
    FPurchase.Shop = FCmbShop->currentText();
    FPurchase.Person = FCmbPerson->currentText();
    FPurchase.Bikou = FEdBikou->text();
    // The account codes are looked up from the combo texts, since an editable combo can hold a
    // typed name without a matching current row. They go into a copy: if the check fails,
    // FPurchase keeps its old codes and the dialog stays open for correction.
    TPrePayedPurchase p = FPurchase;
    p.SyukkinCode = GetHimokuCodeByName(FCmbSyukkin->currentText(), KouzaHimokuList);
    p.InComeCode = GetHimokuCodeByName(FCmbInCome->currentText(), IriOnlyHimokuList);
    const QString failed = CheckPrePayedPurchase(p);
    if (!failed.isEmpty()) {
        zk::showMessage(failed, zk::MsgType::Error);
        return;
    }
    FPurchase = p;
    // The voucher is filled before accept(), which ends in done() and releases the selecter.
    FillPrePayedVoucher(FMod, FPurchase);
    accept();
}

void TFormPrePayed::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The setup below belongs to the first show only; showing the dialog again must not reset what
    // was entered.
    if (FShown) return;
    FShown = true;
    CmbBoxPrePayedChange();
    const QDate s = FMod.StartDate(), end = FMod.EndDate();
    // A date outside the card's period moves to its first day: with a period of 1 to 31 May, 3
    // June becomes 1 May, while 31 May stays.
    if (!FPurchase.RecDate.isValid() || FPurchase.RecDate < s || FPurchase.RecDate > end) FPurchase.RecDate = s;
    if (FPurchase.RecDate.isValid()) FDERecDate->setDate(FPurchase.RecDate);
    FCmbPrePayed->setFocus();
}

// accept() and reject() both end here, so the selecter is given back whichever way the dialog
// closes.
void TFormPrePayed::done(int r)
{
    FormClose();
    QDialog::done(r);
}

void TFormPrePayed::FormClose()
{
    // The destructor and done() can both lead here; the second call does nothing.
    if (FClosed) return;
    FClosed = true;
    // The pointer is saved because the next call clears FTargetSelecter. Detaching first means
    // that closing the selecter can no longer call back into this form.
    TFormSelecter* s = FTargetSelecter;
    SetTargetSelecter(nullptr);
    if (s) {
        s->CloseSelecter();
        s->SetEmbedMode(false);
        s->ApplyFloating();
    }
}

void TFormPrePayed::Embed(TFormSelecter& s)
{
    s.SetEmbedMode(true);
    s.PrepareEmbed();
    // Qt::Widget turns the form from a window into a child of the left area. Changing the parent
    // hides a widget, hence the show() at the end, after the callbacks are in place.
    s.setParent(FClientArea, Qt::Widget);
    FClientArea->layout()->addWidget(&s);
    SetTargetSelecter(&s);
    s.show();
}

// Clears the callbacks of the old selecter before wiring the new one, as some of them capture this
// form. Null only detaches.
void TFormPrePayed::SetTargetSelecter(TFormSelecter* s)
{
    if (FTargetSelecter) {
        FTargetSelecter->SetOnAsistText({});
        FTargetSelecter->OnSelecterSendData = {};
        FTargetSelecter->OnToolBtnClick = {};
        FTargetSelecter->SetOnCalcDateGetudo({});
    }
    FTargetSelecter = s;
    if (!s) return;
    s->SetToolBtnList(FToolBtnList, 0);
    // Hands over the current text of a line edit or combo; for the date box the text is left
    // unchanged.
    s->SetOnAsistText([](const TToolBtnRec* entry, QString& text) {
        if (!entry) return;
        if (auto* e = qobject_cast<QLineEdit*>(entry->TargetCtrl)) text = e->text();
        else if (auto* c = qobject_cast<QComboBox*>(entry->TargetCtrl)) text = c->currentText();
    });
    s->OnSelecterSendData = [this](TFormSelecter& sender, const TSelecterSendData& d) { SelecterSendData(sender, d); };
    s->OnToolBtnClick = [](TFormSelecter&, TToolBtnRec* entry) {
        if (auto* w = qobject_cast<QWidget*>(entry ? entry->TargetCtrl : nullptr); w && w->isVisible()) w->setFocus();
    };
    // The card code is read at each call, so the answer follows a later change of card. If the
    // lookup fails the outputs stay untouched; negative numbers are passed on as 0.
    s->SetOnCalcDateGetudo([this](const QDate& d, int& year, int& month, int& simeBi, QDate& start, QDate& end) {
        TGetudoByDate out;
        if (!FDatMod.DateEngine().GetGetudoByDate(FPurchase.PrePayedCODE, CommonState().MainSimeTuki(),
                                                  CommonState().MainNendoShift(), d, out))
            return;
        year = std::max(0, out.Nendo);
        month = std::max(0, out.Getudo);
        simeBi = std::max(0, out.Simebi);
        start = out.StartDate;
        end = out.EndDate;
    });
    s->DatModSelecter().OyaHinmeiCode = FOyaHinmeiCode;
    s->DatModSelecter().OyaShopCode = FOyaShopCode;
}

// Moves the focus from the selecter back to the field it is serving. False means the focus was not
// inside it or the field cannot take it, and nothing moved.
bool TFormPrePayed::SetFocusSelecterTarget()
{
    TFormSelecter* s = FTargetSelecter;
    if (!s) return false;
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !s->isAncestorOf(focus)) return false;
    QWidget* target = nullptr;
    // The calendar belongs to the purchase date whatever entry is current; elsewhere the current
    // entry names the field.
    if (s->MyCalendar()->isAncestorOf(focus) || focus == s->MyCalendar()) target = FDERecDate;
    else if (TToolBtnRec* r = s->CurrentToolBtn()) target = qobject_cast<QWidget*>(r->TargetCtrl);
    if (!target || !target->isVisible() || !target->isEnabled()) return false;
    target->setFocus();
    return true;
}

void TFormPrePayed::fieldEntered(QObject* control)
{
    if (!FTargetSelecter) return;
    TToolBtnRec* r = entryOf(control);
    if (!r) {
        FTargetSelecter->HideSelecter();
        return;
    }
    if (r->SelecterItem == siNon || r->SelecterItem == siSyukei || r->SelecterItem == siReceipt) {
        FTargetSelecter->CloseSelecter();
        return;
    }
    // Only the latest field is remembered, so passing quickly over several fields sets up the
    // selecter once, for the last one.
    FNextToolBtnRec = r;
    FNeedSelecterSet = true;
    // It has to be shown before the idle pass, which skips a selecter that is not visible.
    FTargetSelecter->ShowSelecter(true);
    scheduleIdle();
}

void TFormPrePayed::comboTyped(QComboBox* combo)
{
    // Edits count only while the combo or its line edit has the focus, so a field already left
    // does not open its list.
    if (!combo->hasFocus() && !combo->lineEdit()->hasFocus()) return;
    FTargetComb = combo;
    FNeedComboSet = true;
    scheduleIdle();
}

// Serves the waiting requests, the selecter's page first and the combo's candidates second. Each
// flag is cleared before its work, so a request raised meanwhile is not lost.
void TFormPrePayed::IdleWork()
{
    TFormSelecter* s = FTargetSelecter;
    if (!s) return;
    if (FNeedSelecterSet) {
        FNeedSelecterSet = false;
        if (s->isVisible() && FNextToolBtnRec) {
            s->SelecterSet(FNextToolBtnRec, FMod, nullptr, false, QString());
            const TSelecterMode mode = s->DatModSelecter().SelecterMode();
            if (mode == smCalender && FDERecDate->date().isValid()) s->SetCalenderDate(FDERecDate->date());
            if (mode == smTree && s->FrTree()) {
                // The tree marks the code of the combo's current row; with no current row there is
                // no code to mark.
                if (auto* c = qobject_cast<QComboBox*>(FNextToolBtnRec->TargetCtrl); c && c->currentIndex() >= 0)
                    s->FrTree()->SelectedCode(c->currentData().toInt());
            }
        }
    }
    if (FNeedComboSet) {
        FNeedComboSet = false;
        QComboBox* c = FTargetComb;
        if (!c || !fillCombo(c)) return;
        // showPopup runs OnInitPopup, which would fill the list again; the flag prevents that and
        // returns to its old value when the scope ends.
        const QScopedValueRollback<bool> filling(FComboFilling, true);
        if (c->count() > 0 && c->isVisible()) c->showPopup();
    }
}

// Replaces the combo's list with the selecter's candidates for its text and keeps that text. False
// means there is no selecter or no entry, and the list is unchanged.
bool TFormPrePayed::fillCombo(QComboBox* c)
{
    TFormSelecter* s = FTargetSelecter;
    TToolBtnRec* r = c ? entryOf(c) : nullptr;
    if (!s || !r) return false;
    TStringListItems items;
    const QString text = c->currentText();
    s->SelecterSet(r, FMod, &items, true, text);
    const QSignalBlocker hold(c);
    c->clear();
    for (const TStringListItem& i : items) c->addItem(i.Text, i.Code ? QVariant(*i.Code) : QVariant());
    // Clearing and refilling overwrites the edit text, since the first added item becomes current.
    // What the user typed is put back last.
    c->setEditText(text);
    return true;
}

void TFormPrePayed::SelecterSendData(TFormSelecter& sender, const TSelecterSendData& d)
{
    TToolBtnRec* r = sender.CurrentToolBtn();
    // The entry must lie inside this form's own vector; the address comparison turns away null and
    // entries from another list.
    if (!r || r < FToolBtnList.data() || r >= FToolBtnList.data() + FToolBtnList.size()) return;
    QObject* ctrl = r->TargetCtrl;
    if (ctrl == FEditGakumen || ctrl == FEditQuantity || ctrl == FEditPayed) {
        static_cast<QLineEdit*>(ctrl)->setText(d.Value.toString());
    } else if (auto* date = qobject_cast<QDateEdit*>(ctrl)) {
        date->setDate(d.Value.toDate());
    } else if (auto* c = qobject_cast<QComboBox*>(ctrl)) {
        if (!c->isEditable()) {
            c->setCurrentIndex(c->findText(d.Name));
        } else {
            // A code found in the list selects its row, any other result goes in as free text.
            // BtnApplyClick reads the text, so both forms work there.
            const int i = c->findData(d.Code);
            if (i >= 0) {
                c->setCurrentIndex(i);
                return;
            }
            c->setEditText(d.Name);
        }
    } else if (auto* e = qobject_cast<QLineEdit*>(ctrl)) {
        e->setText(d.Name);
    }
    if (sender.SelecterItem() == siHinmei) {
        // A zero price or a quantity not above 0 keeps what is in the box: an item with price
        // 3,000 and quantity 0 changes only the face value. Setting either text triggers the
        // recalculation.
        if (d.HinmeiRec.Gaku != Currency()) FEditGakumen->setText(gakuText(d.HinmeiRec.Gaku));
        if (d.HinmeiRec.Quantity > 0) FEditQuantity->setText(QString::number(int(d.HinmeiRec.Quantity)));
    }
}

bool TFormPrePayed::eventFilter(QObject* o, QEvent* e)
{
    QObject* ctrl = o;
    // FToolBtnList knows the combo, not its inner line edit, so the event is treated as the
    // combo's own.
    if (auto* le = qobject_cast<QLineEdit*>(o); le && qobject_cast<QComboBox*>(le->parentWidget()))
        ctrl = le->parentWidget();
    if (e->type() == QEvent::FocusIn) fieldEntered(ctrl);
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Tab leaves the field at once: the date box would otherwise step
        // through its year, month and day first.
        if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) &&
            !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // Forward needs Tab without Shift; Backtab or Shift with Tab goes back. Combinations
            // with Ctrl or Alt are not taken here.
            focusNextPrevChild(k->key() == Qt::Key_Tab && !(k->modifiers() & Qt::ShiftModifier));
            return true;
        }
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            auto* c = qobject_cast<QComboBox*>(ctrl);
            // With the drop-down open, Enter is left to the list to pick an entry.
            if (!(c && c->view() && c->view()->isVisible())) {
                QPointer<TFormPrePayed> self(this);
                // The move is queued so that it happens after the key event has been dealt with.
                // It ends in focusNextPrevChild below, so Enter follows the same path as Tab.
                QMetaObject::invokeMethod(
                    this, [self] {
                        if (self) self->focusNextChild();
                    },
                    Qt::QueuedConnection);
                return true;
            }
        }
    }
    return QDialog::eventFilter(o, e);
}

bool TFormPrePayed::focusNextPrevChild(bool next)
{
    QWidget* from = QApplication::focusWidget();
    // With the focus inside the selecter or outside the dialog, Qt's normal order applies; the
    // special walk is only for the entry fields and buttons.
    if (!from || !isAncestorOf(from) || FClientArea->isAncestorOf(from)) return QDialog::focusNextPrevChild(next);
    // The focus chain holds the assistant's controls too (it was parented
    // in after the fields): they are passed over, and the walk wraps round.
    for (QWidget* w = from;;) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        // After a full circle without another candidate the focus stays put, and true still
        // reports the key as handled.
        if (!w || w == from) return true;
        if (w->window() != this || FClientArea->isAncestorOf(w)) continue;
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() || !w->isEnabled()) continue;
        if (w->focusProxy()) continue;  // its proxy comes in the chain by itself
        w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
}

// Runs the purchase dialog and returns true only if it was registered, in which case the voucher
// in mod is already filled. Without a selecter the dialog works as plain fields.
bool ShowPrePayed(TMeisaiDatMod& mod, TFormSelecter* selecter, QWidget* owner)
{
    mod.SetDataStyle(dsPrePayedPopup);
    bool entered = false;
    {
        TFormPrePayed dlg(mod, owner);
        if (selecter) dlg.Embed(*selecter);
        entered = dlg.exec() == QDialog::Accepted;
    }
    // Set after the dialog is destroyed, and on cancel as well, so the popup style lasts only as
    // long as the dialog.
    mod.SetDataStyle(dsPrePayed);
    return entered;
}
