/*
 * Keeps the journal lines of one period in a read-only dataset, with a current line and a text
 * filter. ShowPeriod leads: it turns mode and base date into a period, has OpenMeisai query it
 * when needed, and lets GoToDate place the current line. GoToDate in turn calls ShowPeriod for a
 * date outside the period. That call comes back with Forced set, which ends the recursion.
 */
#include "ItiranList.h"

#include "CommonState.h"
#include "DataUtility.h"
#include "DatMod.h"
#include "DefineUnit.h"
#include "HimokuListMaker.h"
#include "Provider.h"

#include <QLocale>

using zk::ds::TClientDataSet;
using zk::ds::TField;

TItiranList::TItiranList(TDatMod& dm) : FDatMod(dm)
{
    FMeisai.SetName(QStringLiteral("MeisaiClt"));
    FMeisai.SetReadOnly(true);
}

TItiranCalendar TItiranList::calendar() const
{
    // Read from the common state at each call, so a changed closing month counts from the next
    // conversion on.
    return {CommonState().MainSimeTuki(), CommonState().MainNendoShift()};
}

void TItiranList::LoadNendoGetudo()
{
    FNendo = CommonState().MainNendo();
    FGetudo = CommonState().MainGetudo();
}

void TItiranList::ShowPeriod(const QDate& Date)
{
    const TItiranCalendar cal = calendar();
    const QDate base = Date.isValid() ? Date : cal.FirstDay(FNendo, FGetudo, Today());
    QDate remembered;
    // The date must be read before OpenMeisai, which may close the dataset and lose the current
    // row.
    if (FMeisai.Active() && !FMeisai.IsEmpty()) remembered = FMeisai.FieldByName(QStringLiteral("RECDATE")).AsDate();
    FPeriod = ItiranPeriod(FMode, base);
    // The main window follows the start of the period, not the base date: in year mode a base of
    // 10 May 2024 stores the accounting month of 1 January 2024. When everything is shown the
    // period has no dates, so the stored month stays as it was.
    if (FMode != imAll) {
        int nendo = 0, getudo = 0;
        cal.ToNendoGetudo(FPeriod.Start, nendo, getudo);
        CommonState().SetMainNendo(quint16(nendo));
        CommonState().SetMainGetudo(quint16(getudo));
    }
    FPeriodText = ItiranPeriodText(FMode, FPeriod);
    OpenMeisai();
    // Keeps the old position inside the new period: 15 March remembered, then April shown, gives 1
    // April. Without a period there are no bounds to clamp to.
    if (FMode != imAll && remembered.isValid())
        remembered = std::clamp(remembered, FPeriod.Start, FPeriod.End);
    if (Date.isValid())
        GoToDate(true, Date);
    else if (remembered.isValid())
        GoToDate(true, remembered);
}

void TItiranList::OpenMeisai()
{
    const TTyuSyutuStatement s =
        ItiranSql(FMode, FPeriod, CommonState().TokubetuShow(), CommonState().IncludeReseved());
    const QString text = s.Lines.join(u'\n');
    // The dates are in the parameters and not in the text, so both must be compared; two months
    // differ only in Params. ClearCommand empties the text to make this test fail.
    if (FMeisai.Active() && FMeisai.CommandText() == text && FMeisai.Params() == s.Params) return;
    FMeisai.DisableControls();
    // The destructor turns the controls on again on every way out, also when Open throws.
    struct Enable {
        TClientDataSet& d;
        ~Enable() { d.EnableControls(); }
    } enable{FMeisai};
    FMeisai.Close();
    FMeisai.SetCommandText(text);
    // The statement for all lines has no parameters. Dates left over from an earlier period would
    // keep the comparison above from ever matching it.
    FMeisai.ClearParams();
    for (auto it = s.Params.begin(); it != s.Params.end(); ++it) FMeisai.SetParam(it.key(), it.value());
    FMeisai.SetProvider(&FDatMod.CommonPrv());
    ++FOpenCount;
    FMeisai.Open();
    // Each opening needs the text handlers and the filter again, and the fields are looked up by
    // name in the open dataset.
    fieldTexts();
    SetFindText(FFindText);
}

// The shown texts of the coded columns.
void TItiranList::fieldTexts()
{
    const auto on = [this](const char* name, std::function<void(TField&, QString&, bool)> f) {
        if (TField* field = FMeisai.FindField(QString::fromLatin1(name))) field->OnGetText = std::move(f);
    };
    on("KARICODE", HimokuFieldGetText);
    on("KASICODE", HimokuFieldGetText);
    on("ZEIATUKAI", ZeiatukaiGetText);
    on("ORIGIN", OriginGetText);
    on("PAYKIND", PayKindGetText);
    on("FIXED", FixedGetText);
    on("RESERVED", [](TField& f, QString& text, bool) {
        text = f.IsNull() ? QString() : f.AsBoolean() ? QStringLiteral("未") : QStringLiteral("済");
    });
    on("STYLE", [](TField& f, QString& text, bool) {
        const int style = f.AsInteger();
        // Style 0, negative numbers and numbers past the end of the name table show as blank.
        text = (f.IsNull() || style <= 0 || style >= int(DataStyleName.size())) ? QString()
                                                                               : DataStyleName[size_t(style)].toString();
    });
    const auto month = [](TField& f, QString& text, bool) {
        text = f.IsNull() ? QString() : f.AsDate().toString(QStringLiteral("yyyy.MM"));
    };
    on("CREDITGETUDO", month);
    on("PAYGETUDO", month);
    // The date, and on a second line the public holiday's name.
    TField* dateName = FMeisai.FindField(QStringLiteral("DATENAME"));
    // The handler keeps the pointer to the DATENAME field, so it has to be set anew with each
    // opening. A holiday reads "24.05.03 金" with the name below it.
    on("RECDATE", [dateName](TField& f, QString& text, bool) {
        // The weekday in Japanese, as the book's dates are shown everywhere.
        text = f.IsNull() ? QString() : QLocale(QLocale::Japanese).toString(f.AsDate(), QStringLiteral("yy.MM.dd ddd"));
        if (dateName && !dateName->IsNull()) text += u'\n' + dateName->AsString();
    });
    if (TField* q = FMeisai.FindField(QStringLiteral("QUANTITY"))) {
        q->SetCurrency(false);
        q->SetDisplayFormat(QStringLiteral("#,#.#"));
    }
    if (TField* t = FMeisai.FindField(QStringLiteral("ZEIRITU"))) t->SetCurrency(false);
    // The amount as money, with its digit groups.
    if (TField* k = FMeisai.FindField(QStringLiteral("KINGAKU"))) k->SetCurrency(true);
}

bool TItiranList::rowMatches(const zk::ds::TRecordRef& r) const
{
    QStringList texts;
    for (const char* n : {"HINMEINAME", "SHOPNAME", "PERSONNAME", "BIKOU", "DATENAME"})
        texts << r.Value(QString::fromLatin1(n)).toString();
    for (const char* n : {"KARICODE", "KASICODE"}) {
        // The row holds only category codes, so the names to search come from the dictionary. An
        // unknown code adds nothing.
        const PHimokuData h = AllHimokuDic.value(r.Value(QString::fromLatin1(n)).toInt(), nullptr);
        if (h) texts << h->DataName;
    }
    texts << r.Value(QStringLiteral("KINGAKU")).toString();
    for (const QString& t : texts)
        if (t.contains(FFindText, Qt::CaseInsensitive)) return true;
    return false;
}

void TItiranList::SetFindText(const QString& Text)
{
    // The text is stored even while the list is closed; OpenMeisai applies it later. It must be
    // set before the filter is, because rowMatches reads the member and not the argument.
    FFindText = Text;
    if (!FMeisai.Active()) return;
    if (Text.isEmpty()) {
        FMeisai.SetFiltered(false);
        return;
    }
    FMeisai.SetFilter([this](const zk::ds::TRecordRef& r) { return rowMatches(r); });
    FMeisai.SetFiltered(true);
}

int TItiranList::CurrentDataNo() const
{
    if (!FMeisai.Active() || FMeisai.IsEmpty()) return -1;
    return FMeisai.FieldByName(QStringLiteral("DATANO")).AsInteger();
}

void TItiranList::GoToDate(bool Forced, const QDate& Date)
{
    if (FMode == imAll || Forced || (Date >= FPeriod.Start && Date <= FPeriod.End)) {
        if (!FMeisai.Active()) return;
        // The scan stops at the first line on or after Date and relies on the statement sorting by
        // RECDATE. With lines on 3, 10 and 20 May, 11 May leads to the 20th.
        for (FMeisai.First(); !FMeisai.Eof(); FMeisai.Next()) {
            const TField& d = FMeisai.FieldByName(QStringLiteral("RECDATE"));
            if (!d.IsNull() && d.AsDate() >= Date) break;
        }
        // Every line is earlier than Date, so the last one is taken.
        if (FMeisai.Eof() && !FMeisai.IsEmpty()) FMeisai.Last();
        if (OnPositioned) OnPositioned();
        return;
    }
    calendar().ToNendoGetudo(Date, FNendo, FGetudo);
    ShowPeriod(Date);
}
