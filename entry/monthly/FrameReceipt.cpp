/*
 * Shows voucher headers in a read-only grid whose columns change with the data style and the page.
 * Rows arrive through FReceiptListSrc, which is tied to the module's ReceiptListClt from OnConnect
 * until OffConnect. SetDataStyle applies stored widths and then lets ColumnVeiwSet choose and
 * caption the columns. Width changes reported by the grid are stored only while FColWidthChanging
 * is false; it starts out true, so the owner has to clear it before a user's widths are kept.
 */
#include "FrameReceipt.h"

#include "ComMod.h"
#include "DataGrid.h"
#include "FieldDispInfo.h"
#include "FormBase.h"
#include "MeisaiDatMod.h"
#include "MyRegistryIniFile.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

struct TColumnDef {
    const char* Field;
    const char16_t* Caption;
    int Width;  // -1: the grid's default
};

// The order here is the column order in the grid. Captions are starting values that FramePaint and
// ColumnVeiwSet may replace.
const TColumnDef kColumns[] = {
    {"DATANO", u"伝票番号", -1},    {"HIMOKUCODE", u"クレジット名", 100}, {"RECDATE", u"日付", -1},
    {"ShopName", u"店名", 120},     {"Karigaku", u"入金額", 80},          {"Kasigaku", u"出金額", 80},
    {"Kingaku", u"合計金額", 80},   {"PayDate", u"引落日", -1},           {"PayKouza", u"引落口座", 120},
    {"BIKOU", u"備考", 200},        {"AutoPay", u"", -1},
};

// The list as the caption and width routines see it.
class TReceiptView : public IFieldGridView {
public:
    explicit TReceiptView(TMyDBGrid& g) : m_g(g) {}
    // The same word that WidthKey puts in front of a field name; SetDataStyle reads widths under
    // that key.
    QString ViewName() const override { return QStringLiteral("GRVReceipt"); }
    int ColumnCount() const override { return m_g.ColumnCount(); }
    QString ColumnFieldName(int c) const override { return m_g.Columns(c).FieldName(); }
    void SetColumnCaption(int c, const QString& caption) override { m_g.Columns(c).SetTitleCaption(caption); }
    int ColumnWidth(int c) const override { return m_g.Columns(c).Width(); }
    void SetColumnWidth(int c, int w) override { m_g.Columns(c).SetWidth(w); }
    QFontMetrics CanvasFontMetrics() const override { return QFontMetrics(m_g.font()); }

private:
    TMyDBGrid& m_g;
};

class TSettingsStore : public IColumnWidthStore {
public:
    int ReadInteger(const QString& s, const QString& i, int d) override
    {
        return TCommonForm::FormSettings().ReadInteger(s, i, d);
    }
    void WriteInteger(const QString& s, const QString& i, int v) override
    {
        TCommonForm::FormSettings().WriteInteger(s, i, v);
    }
};

// Holds ColWidthChanging True for a scope.
class TWidthsByCode {
public:
    // The former value is put back rather than false, so scopes can nest and a flag the owner has
    // set stays set.
    TWidthsByCode(TFrameReceipt& f) : m_f(f), m_was(f.ColWidthChanging()) { m_f.SetColWidthChanging(true); }
    ~TWidthsByCode() { m_f.SetColWidthChanging(m_was); }

private:
    TFrameReceipt& m_f;
    bool m_was;
};

}  // namespace

TFrameReceipt::TFrameReceipt(QWidget* AOwner, TMeisaiDatMod* inMeisaiDatMod) : QWidget(AOwner), FMod(inMeisaiDatMod)
{
    FGRReceipt = new TMyDBGrid(this);
    FGRReceipt->setObjectName(QStringLiteral("GRReceipt"));
    FGRReceipt->SetOptions(dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgRowSelect |
                           dgAlwaysShowSelection);
    FGRReceipt->SetDataSource(&FReceiptListSrc);
    for (const TColumnDef& d : kColumns) {
        TDBGridColumn& c = FGRReceipt->AddColumn(QString::fromLatin1(d.Field));
        c.SetTitleCaption(QString::fromUtf16(d.Caption));
        c.SetReadOnly(true);
        if (d.Width > 0) c.SetWidth(d.Width);
    }
    // No style shows this column. GrayCell takes AutoPay from the data set, not from the grid.
    Column(QStringLiteral("AutoPay"))->SetVisible(false);
    // Codes show as names.
    for (const char* f : {"HIMOKUCODE", "PayKouza"}) Column(QString::fromLatin1(f))->SetAlignment(Qt::AlignLeft);
    FGRReceipt->SetDefaultDrawing(false);
    FGRReceipt->OnDrawColumnCell = [this](TMyDBGrid& g, QPainter& p, const QRect& r, int column, TDBGridColumn& col,
                                          TGridDrawState state) {
        if (GrayCell(g.DrawingRow(), col.FieldName())) {
            const TLookStyle gray = TComMod::Instance() ? TComMod::Instance()->Style(QStringLiteral("cxsGrayText"))
                                                        : TLookStyle{clWindow, clGray};
            // A selected row keeps its own background and only the text turns grey. The colours
            // must be set before DefaultDrawColumnCell, which does the painting.
            if (!(state & gdSelected)) p.setBrush(ToQColor(ColorToRGB(gray.Color)));
            p.setPen(ToQColor(ColorToRGB(gray.TextColor)));
        }
        g.DefaultDrawColumnCell(p, r, column, col, state, g.FixedLuminance());
    };
    FGRReceipt->OnColWidthsChanged = [this](TMyDBGrid&) { GRVReceiptColumnSizeChanged(); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FGRReceipt);
}

TFrameReceipt::~TFrameReceipt()
{
    // The grid is a child widget and is deleted by the QWidget base, after the member
    // FReceiptListSrc is already gone. Detaching it here keeps it from pointing to a destroyed
    // source.
    FGRReceipt->SetDataSource(nullptr);
    FMod = nullptr;
}

TDBGridColumn* TFrameReceipt::Column(const QString& fieldName) const
{
    // Case must not matter: the grid has "Karigaku" and "Kingaku" where ColumnVeiwSet asks for
    // "KariGaku" and "KINGAKU".
    for (int i = 0; i < FGRReceipt->ColumnCount(); ++i)
        if (FGRReceipt->Columns(i).FieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return &FGRReceipt->Columns(i);
    return nullptr;
}

void TFrameReceipt::OnConnect()
{
    if (FMod) FReceiptListSrc.SetDataSet(&FMod->ReceiptListClt);
}

void TFrameReceipt::OffConnect()
{
    // The data set belongs to the module, so it is closed and let go, not deleted.
    if (zk::ds::TClientDataSet* ds = FReceiptListSrc.DataSet()) ds->Close();
    FReceiptListSrc.SetDataSet(nullptr);
}

void TFrameReceipt::FramePaint()
{
    TReceiptView view(*FGRReceipt);
    SetColumnCaptions(view);
    // Comes after SetColumnCaptions so that this caption is the one that stays.
    Column(QStringLiteral("DATANO"))->SetTitleCaption(QStringLiteral("伝票番号"));
}

void TFrameReceipt::DoSetSizeByFont()
{
    {
        TWidthsByCode byCode(*this);
        TReceiptView view(*FGRReceipt);
        SetColumnWidths(view, 1);
    }
    // SaveColWidth does not look at FColWidthChanging, so this stores the new widths even if the
    // owner holds the flag. Passing false includes the columns the current style hides.
    SaveColWidth(false);
}

void TFrameReceipt::SaveColWidth(bool inVisibleOnly)
{
    TReceiptView view(*FGRReceipt);
    TSettingsStore store;
    for (int i = 0; i < FGRReceipt->ColumnCount(); ++i)
        if (!inVisibleOnly || FGRReceipt->Columns(i).Visible()) SaveColumnWidth(FIniSection, view, i, store);
}

void TFrameReceipt::SetDataStyle(TDataStyle inDataStyle)
{
    FDataStyle = inDataStyle;
    {
        TWidthsByCode byCode(*this);
        TMyRegistryIniFile& s = TCommonForm::FormSettings();
        for (int i = 0; i < FGRReceipt->ColumnCount(); ++i) {
            TDBGridColumn& c = FGRReceipt->Columns(i);
            // Without a stored value the column keeps its present width. Visibility is still that
            // of the style before, as ColumnVeiwSet runs afterwards.
            if (c.Visible()) c.SetWidth(s.ReadInteger(FIniSection, WidthKey(c.FieldName()), c.Width()));
        }
    }
    ColumnVeiwSet(inDataStyle);
}

void TFrameReceipt::ColumnVeiwSet(TDataStyle inDataStlye)
{
    TWidthsByCode byCode(*this);
    const TSyuSiIdo page = FMod ? FMod->SyuSiIdo() : ssDeru;
    // An unknown field is passed over, and an empty caption leaves the column's present one in
    // place.
    auto set = [this](const char* field, bool shown, const QString& caption = QString()) {
        TDBGridColumn* c = Column(QString::fromLatin1(field));
        if (!c) return;
        c->SetVisible(shown);
        if (!caption.isEmpty()) c->SetTitleCaption(caption);
    };
    auto dic = [](const char* field) { return GetFieldCaption(QString::fromLatin1(field)); };
    switch (inDataStlye) {
    case dsReceipt:
        set("RECDATE", true);
        set("ShopName", FMod && FMod->UseShop(), dic("ShopName"));
        set("HIMOKUCODE", false);
        set("PayKouza", false);
        set("PayDate", false);
        set("KariGaku", false);
        set("KasiGaku", false);
        set("KINGAKU", true);
        break;
    // The page decides the amounts: the account page shows KariGaku and KasiGaku in place of
    // KINGAKU, other pages KINGAKU alone. The income page also drops PayKouza and PayDate and
    // captions HIMOKUCODE as an account instead of a credit name.
    case dsBill:
        set("RECDATE", false);
        set("ShopName", false);
        set("HIMOKUCODE", true, page == ssIri ? QStringLiteral("口座名") : QStringLiteral("クレジット名"));
        set("PayKouza", page != ssIri);
        set("PayDate", page != ssIri);
        set("KariGaku", page == ssKouza, QStringLiteral("返済額"));
        set("KasiGaku", page == ssKouza, QStringLiteral("使用額"));
        set("KINGAKU", page != ssKouza);
        break;
    case dsFree:
        set("RECDATE", false);
        set("ShopName", false);
        set("HIMOKUCODE", false);
        set("PayKouza", false);
        set("PayDate", false);
        set("KariGaku", false);
        set("KasiGaku", false);
        set("KINGAKU", true);
        break;
    // Purchase and use stand in two columns, so the single KINGAKU is hidden.
    case dsPrePayed:
        set("RECDATE", true, QStringLiteral("購入日付"));
        set("ShopName", false);
        set("HIMOKUCODE", true, QStringLiteral("プリペイド"));
        set("PayKouza", false);
        set("PayDate", false);
        set("KariGaku", true, QStringLiteral("購入額"));
        set("KasiGaku", true, QStringLiteral("使用額"));
        set("KINGAKU", false);
        break;
    // Any other style leaves the columns as they were, apart from BIKOU and DATANO below.
    default:
        break;
    }
    set("BIKOU", true, dic("BIKOU"));
    // The voucher number stays in every style: the list has no other number.
    set("DATANO", true);
}

void TFrameReceipt::GRVReceiptColumnSizeChanged()
{
    if (!FColWidthChanging) SaveColWidth(true);
}

// Called for each cell drawn, so the cheap tests on page, style and field come before the data set
// is read.
bool TFrameReceipt::GrayCell(int row, const QString& fieldName) const
{
    if (!FMod || FMod->SyuSiIdo() != ssDeru || FDataStyle != dsBill) return false;
    if (fieldName.compare(QLatin1String("PayDate"), Qt::CaseInsensitive) != 0 &&
        fieldName.compare(QLatin1String("PayKouza"), Qt::CaseInsensitive) != 0)
        return false;
    zk::ds::TClientDataSet* ds = FReceiptListSrc.DataSet();
    // The row counts in display order and may lie outside the data while the list is closed or
    // empty; such cells are drawn normally.
    if (!ds || !ds->Active() || row < 0 || row >= ds->DisplayRowCount()) return false;
    const QVariant autoPay = ds->DisplayValue(row, ds->FieldByName(QStringLiteral("AutoPay")));
    // A null AutoPay counts as not automatic, so the cell turns grey.
    return autoPay.isNull() || !autoPay.toBool();
}
