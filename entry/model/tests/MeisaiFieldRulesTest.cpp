// Typed texts turned into values, the edit rights with their messages, the
// lock date and the empty-line rule.
#include "MeisaiTestValues.h"
#include "CommonState.h"
#include "EntryBookFixture.h"

using namespace zk::entrytest;
using namespace zk::ds;

namespace {


// Chooses the dataset that takes the text: Line is MeisaiClt, Header is SiwakeHeaderClt and Pay is
// MeisaiPayClt.
enum class Target { Line, Header, Pay };

// A null before means that nothing is written first, so the field keeps what the opened row holds.
// A null other means that no second field is checked.
struct TextCase {
    const char* name;
    TSyuSiIdo page;
    TDataStyle style;
    bool codeMode;
    Target target;
    const char* field;
    QVariant before;  // the field's value before the text is typed
    QString text;
    QVariant after;
    const char* other = nullptr;  // a second field the text sets
    QVariant otherAfter = {};
};

class FieldRules : public EntryBookFixture {
protected:
    TField& field(const char* name) { return mod->MeisaiClt.FieldByName(QString::fromLatin1(name)); }
};

// Line cases start with kClothes in KARICODE and kCash in KASICODE, so an expected kClothes means
// that the text was ignored, while null means that it cleared the field. In code mode "998" clears
// the category, but "13" leaves it alone. For names, the code beside them tells the outcome: a
// known code such as 101 is stored with its name, a name not in the list gives -1, and an unknown
// code gives 0 and clears the name. A leading apostrophe turns digits into a name even in code
// mode.
const TextCase kTexts[] = {
    // The scheduled mark.
    {"reservedIgnoredWhenPosting", ssDeru, dsAutoRegister, false, Target::Line, "RESERVED", false,
             QStringLiteral("記帳しない"), false},
    {"reservedSetElsewhere", ssDeru, dsNormal, false, Target::Line, "RESERVED", false,
             QStringLiteral("記帳しない"), true},
    {"reservedPosted", ssDeru, dsNormal, false, Target::Line, "RESERVED", true, QStringLiteral("済"), false},
    {"reservedOtherTextKeeps", ssDeru, dsNormal, false, Target::Line, "RESERVED", true,
             QStringLiteral("たぶん"), true},
    // Tax handling.
    {"zeiOutside", ssDeru, dsNormal, false, Target::Line, "ZEIATUKAI", 1, QStringLiteral("外"), 2},
    {"zeiUnknownIsNone", ssDeru, dsNormal, false, Target::Line, "ZEIATUKAI", 1, QStringLiteral("5"), 0},
    {"zeiIncluded", ssDeru, dsNormal, false, Target::Line, "ZEIATUKAI", 0, QStringLiteral("内税"), 1},
    // Categories: codes in code mode, else names, each in the page's list.
    {"categoryCode", ssDeru, dsNormal, true, Target::Line, "KARICODE", null, QStringLiteral("112"), kMedical},
    {"categoryUnknownCodeClears", ssDeru, dsNormal, true, Target::Line, "KARICODE", null,
             QStringLiteral("998"), null},
    {"categorySystemCodeIgnored", ssDeru, dsNormal, true, Target::Line, "KARICODE", null,
             QStringLiteral("13"), kClothes},
    {"categoryName", ssDeru, dsNormal, false, Target::Line, "KARICODE", null, QStringLiteral("医療費"),
             kMedical},
    {"categoryUnknownNameKeeps", ssDeru, dsNormal, true, Target::Line, "KARICODE", null,
             QStringLiteral("宇宙旅行"), kClothes},
    {"categoryDigitsAreANameOutsideCodeMode", ssDeru, dsNormal, false, Target::Line, "KARICODE", null,
             QStringLiteral("112"), kClothes},
    {"partnerMustBeAnAccount", ssDeru, dsNormal, true, Target::Line, "KASICODE", null,
             QStringLiteral("118"), null},
    {"partnerAccount", ssDeru, dsNormal, true, Target::Line, "KASICODE", null, QStringLiteral("124"), kBank},
    {"categoryCleared", ssDeru, dsNormal, true, Target::Line, "KARICODE", null, QString(), null},
    // Item, shop and person names.
    {"itemCode", ssDeru, dsNormal, true, Target::Line, "HinmeiName", null, QStringLiteral("101"),
             QStringLiteral("牛乳"), "HINMEICODE", 101},
    {"itemApostropheMakesAName", ssDeru, dsNormal, true, Target::Line, "HinmeiName", null,
             QStringLiteral("'101"), QStringLiteral("101"), "HINMEICODE", -1},
    {"itemUnknownCode", ssDeru, dsNormal, true, Target::Line, "HinmeiName", QStringLiteral("卵"),
             QStringLiteral("99999"), null, "HINMEICODE", 0},
    {"itemNewName", ssDeru, dsNormal, false, Target::Line, "HinmeiName", null, QStringLiteral("とくべつ品"),
             QStringLiteral("とくべつ品"), "HINMEICODE", -1},
    {"shopCode", ssDeru, dsNormal, true, Target::Line, "ShopName", null, QStringLiteral("101"),
             QStringLiteral("スーパーやまびこ"), "SHOPCODE", 101},
    {"personUnknownCode", ssDeru, dsNormal, true, Target::Line, "PersonName", null,
             QStringLiteral("99999"), null, "PERSONCODE", 0},
    // Month of payment.
    {"payMonth", ssDeru, dsNormal, false, Target::Line, "PAYGETUDO", null, QStringLiteral("2024/3/15"),
             QDate(2024, 3, 1)},
    {"payMonthNoDateClears", ssDeru, dsNormal, false, Target::Line, "PAYGETUDO", QDate(2024, 2, 1),
             QStringLiteral("あいう"), null},
    // A bill's card and its payment account.
    {"cardRefusesABankAccount", ssDeru, dsBill, false, Target::Header, "HIMOKUCODE", null,
             QStringLiteral("124"), null},
    {"cardRefusesCash", ssDeru, dsBill, false, Target::Header, "HIMOKUCODE", null, QStringLiteral("100"), null},
    {"cardByCode", ssDeru, dsBill, false, Target::Header, "HIMOKUCODE", null, QStringLiteral("131"), kCard2},
    {"cardByName", ssDeru, dsBill, false, Target::Header, "HIMOKUCODE", null,
             QStringLiteral("ショッピングカード"), kCard},
    {"paymentAccountIsNotTheCard", ssDeru, dsBill, false, Target::Pay, "KASICODE", null,
             QStringLiteral("126"), null},
    {"paymentAccount", ssDeru, dsBill, false, Target::Pay, "KASICODE", null, QStringLiteral("124"), kBank},
    // A receipt's shop.
    {"receiptShopCode", ssDeru, dsReceipt, true, Target::Header, "ShopName", null, QStringLiteral("102"),
             QStringLiteral("フレッシュマートこもれび"), "SHOPCODE", 102},
    {"receiptNewShop", ssDeru, dsReceipt, true, Target::Header, "ShopName", null,
             QStringLiteral("'102"), QStringLiteral("102"), "SHOPCODE", -1},
};

TEST_F(FieldRules, TypedTextsBecomeValues)
{
    for (const TextCase& c : kTexts) {
        SCOPED_TRACE(c.name);
        Fresh();
        TClientDataSet* ds = &mod->MeisaiClt;
        if (c.target == Target::Line) {
            Page(c.page, c.style);
            mod->SetNormalDate(kDay);
            mod->SetNormalHimokuCODE(c.page == ssIri ? kWages : c.page == ssDeru ? kClothes : kBank);
            Lines({{.DataNo = 1, .Kari = kClothes, .Kasi = kCash, .Kingaku = 100, .Style = c.style, .Origin = c.page}});
            // Values can only be assigned while the dataset is in edit or insert state.
            ds->Edit();
        } else {
            // A bill is opened on kCard, which gives the rule for the payment account a card to
            // compare with. Other vouchers pass 0 for no account.
            Voucher(c.page, c.style, 60, c.style == dsBill ? kCard : 0, kDay);
            if (c.target == Target::Header) {
                ds = &mod->SiwakeHeaderClt;
                ds->Edit();
            } else {
                ds = &mod->MeisaiPayClt;
                // The payment line is a fresh row in an emptied dataset, so no earlier payment
                // account can pass for the result.
                PutRows(*ds, {});
                ds->Append();
            }
        }
        // The mode decides how the same digits are read: "112" becomes kMedical in code mode, but
        // outside it is looked up as a name, is not found and leaves kClothes in place.
        mod->SetCodeMode(c.codeMode);
        TField& f = ds->FieldByName(QString::fromLatin1(c.field));
        // SetValue writes the starting value directly, without the text conversion that the next
        // call is there to test.
        if (!c.before.isNull()) f.SetValue(c.before);
        f.SetText(c.text);
        EXPECT_EQ(f.Value(), c.after);
        if (c.other) EXPECT_EQ(ds->FieldByName(QString::fromLatin1(c.other)).Value(), c.otherAfter);
    }
}

// The letter E is refused twice, as a single key and within a whole text, since pasted or assigned
// text never passes the key check. Otherwise "1E3" could be taken for 1000.
TEST_F(FieldRules, AmountsTakeNoExponent)
{
    Direct(ssDeru, kClothes, kDay);
    Lines({{.DataNo = 1, .Kari = kClothes, .Kasi = kCash, .Kingaku = 100}});
    mod->MeisaiClt.Edit();
    TField& gaku = field("KINGAKU");
    EXPECT_FALSE(gaku.IsValidChar(u'E'));
    EXPECT_FALSE(gaku.IsValidChar(u'e'));
    EXPECT_TRUE(gaku.IsValidChar(u'*'));
    EXPECT_TRUE(gaku.IsValidChar(u'7'));
    // The conversion fails before anything is stored, so the 100 from before is still there.
    EXPECT_THROW(gaku.SetText(QStringLiteral("1E3")), zk::EConvertError);
    EXPECT_EQ(gaku.AsCurrency(), zk::Currency::fromInt(100));
    // Thousands separators are accepted, and an empty text below gives null, not an amount of 0.
    gaku.SetText(QStringLiteral("1,500"));
    EXPECT_EQ(gaku.AsCurrency(), zk::Currency::fromInt(1500));
    gaku.SetText(QString());
    EXPECT_TRUE(gaku.IsNull());
    // The ban belongs to amounts; a name may contain the letter.
    EXPECT_TRUE(field("HinmeiName").IsValidChar(u'E'));
}

// The values are stored as codes, numbers and dates, and the texts are made when they are read.
// The tax item shows its rate after its name, so 10 in ZEIRITU gives "(10%)", and the month of
// payment drops the day.
TEST_F(FieldRules, DisplayTexts)
{
    Page(ssDeru, dsNormal);
    Lines({{.DataNo = 1,
            .Kari = kClothes,
            .Kingaku = 80,
            .Style = dsReceipt,
            .more = {{"HINMEICODE", 1},
                     {"HinmeiName", QStringLiteral("消費税計算")},
                     {"ZEIRITU", QVariant::fromValue(zk::Currency::fromInt(10))},
                     {"ZEIATUKAI", 2},
                     {"PAYGETUDO", QDate(2024, 3, 1)},
                     {"RESERVED", true}}}});
    EXPECT_EQ(field("HinmeiName").DisplayText(), QStringLiteral("消費税計算 (10%)"));
    EXPECT_EQ(field("ZEIATUKAI").DisplayText(), QStringLiteral("外税"));
    EXPECT_EQ(field("PAYGETUDO").DisplayText(), QStringLiteral("2024年3月"));
    EXPECT_EQ(field("STYLE").DisplayText(), QStringLiteral("レシート"));
    EXPECT_EQ(field("ORIGIN").DisplayText(), QStringLiteral("支出"));
    EXPECT_EQ(field("RESERVED").DisplayText(), QStringLiteral("未"));
    EXPECT_EQ(field("KARICODE").DisplayText(), QStringLiteral("被服費"));
    // The mark's text follows the style of the model and not the line's own STYLE, which stays
    // dsReceipt. It changes at once, without loading the lines again.
    mod->SetDataStyle(dsAutoRegister);
    EXPECT_EQ(field("RESERVED").DisplayText(), QStringLiteral("記帳しない"));
}

// Each row sets up one line, one header or no line at all, then gives the answer expected and the
// message that must go with it.
struct RightCase {
    const char* name;
    bool header;      // the voucher header instead of a line
    bool noLine;      // no line at all
    int origin;
    bool fixed;
    bool newRow;      // the row is inserted and not yet saved
    QDate date;
    bool answer;
    QString message;  // empty: none
};

// The lock includes this day: a date of March 31 is refused and April 1 is the first open one.
const QDate kLock(2024, 3, 31);
// Messages are compared as whole texts, the carriage return included, so any change of wording has
// to be made here too.
const QString kOtherMode =
    QStringLiteral("他の画面、もしくは、レシート入力など\r他のモードで入力されたデータはは変更できません。");
const QString kLockedData = QStringLiteral("編集ロックされたデータは変更できません。");

// The same locked day gives different answers by what is asked about. With no line the message
// names the date, a saved header is refused as locked data, and a header not yet saved may still
// be edited, so that its date can be corrected.
const RightCase kRights[] = {
    {"ownLine", false, false, ogDeru, false, false, kDay, true, {}},
    {"otherPagesLine", false, false, ogIri, false, false, kDay, false, kOtherMode},
    {"lockedLine", false, false, ogDeru, true, false, kDay, false, kLockedData},
    // Lines carry FIXED, so their date is left to the save's lock check.
    {"lineOnALockedDay", false, false, ogDeru, false, false, kLock, true, {}},
    {"noLineOnALockedDay", false, true, ogDeru, false, false, kLock, false,
              QStringLiteral("編集ロックされた日付です。")},
    {"noLineOnAnOpenDay", false, true, ogDeru, false, false, kDay, true, {}},
    {"headerOnALockedDay", true, false, ogDeru, false, false, kLock, false, kLockedData},
    {"headerOnAnOpenDay", true, false, ogDeru, false, false, kDay, true, {}},
    {"newHeaderOnALockedDay", true, false, ogDeru, false, true, kLock, true, {}},
};

TEST_F(FieldRules, EditRightsAreAnsweredWithTheirMessages)
{
    for (const RightCase& c : kRights) {
        SCOPED_TRACE(c.name);
        Fresh();
        CommonState().SetMainLockDate(kLock);
        TClientDataSet* ds = &mod->MeisaiClt;
        if (c.header) {
            Voucher(ssDeru, dsReceipt, c.newRow ? -1 : 70, 0, c.date);
            ds = &mod->SiwakeHeaderClt;
            if (c.newRow) {
                // The header dataset is built anew so that its only row counts as inserted. The
                // date is set by hand to put the row on the day of the case, and the post brings
                // the dataset back to browse state, as the state check below expects.
                ds->Close();
                SetInternalCalcFields(*ds, false);
                ds->CreateDataSet();
                ds->Append();
                ds->FieldByName(QStringLiteral("RECDATE")).SetValue(c.date);
                ds->Post();
            }
        } else {
            Direct(ssDeru, kClothes, c.date);
            if (c.noLine)
                Lines({});
            else
                Lines({{.DataNo = 1, .Kari = kClothes, .Kasi = kCash, .Kingaku = 100, .Origin = c.origin,
                        .more = {{"FIXED", c.fixed}}}});
        }
        // Messages from setting up the case must not count as the answer's.
        prompt.asked.clear();
        // Asking is not free of effects: a yes for a saved row also puts the dataset into edit
        // state. Where there is no line and the answer is yes, the state is left unchecked.
        EXPECT_EQ(mod->AskCanEdit(*ds), c.answer);
        // A refusal gives exactly one message and a yes gives none.
        EXPECT_EQ(prompt.asked, c.message.isEmpty() ? QStringList{} : QStringList{c.message});
        // A refusal leaves the row as it was; a saved row is then being edited,
        // a new one needs no change of state.
        if (!c.noLine || !c.answer)
            EXPECT_EQ(ds->State(),
                      c.answer && !c.noLine && !c.newRow ? TDataSetState::dsEdit : TDataSetState::dsBrowse);
    }
}

// The check runs while the value is being set, not at the post. March 1 lies before the lock of
// March 31, so the assignment is abandoned and the field keeps kDay.
TEST_F(FieldRules, ALockedDateTypedIntoTheDateIsRefused)
{
    CommonState().SetMainLockDate(kLock);
    Direct(ssDeru, kClothes, kDay);
    Lines({{.DataNo = 1, .Kari = kClothes, .Kasi = kCash, .Kingaku = 100}});
    mod->MeisaiClt.Edit();
    // EAbort is the silent exception: the user has already been told through the prompt, and the
    // exception only stops the assignment.
    EXPECT_THROW(field("RECDATE").SetValue(QDate(2024, 3, 1)), EAbort);
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("ロックされた日付のデータは入力できません。")});
    EXPECT_EQ(field("RECDATE").AsDate(), kDay);
    field("RECDATE").SetValue(QDate(2024, 4, 1));
    EXPECT_EQ(field("RECDATE").AsDate(), QDate(2024, 4, 1));
}

// The three steps separate the two conditions. On the locked day the list is empty but nothing
// could be entered, on kDay it is empty and open, and with one line present the need is gone
// although the day is open.
TEST_F(FieldRules, AnEmptyLineIsNeededOnlyOnAnOpenDay)
{
    CommonState().SetMainLockDate(kLock);
    Direct(ssDeru, kClothes, kLock);
    Lines({});
    EXPECT_FALSE(mod->NeedAppend());
    EXPECT_TRUE(mod->IsFixNormalDate());
    Direct(ssDeru, kClothes, kDay);
    Lines({});
    EXPECT_TRUE(mod->NeedAppend());
    Lines({{.DataNo = 1, .Kari = kClothes, .Kingaku = 100}});
    EXPECT_FALSE(mod->NeedAppend());
}

// Fields that the line does not name stay null in the row.
struct EmptyCase {
    const char* name;
    TSyuSiIdo page;
    TDataStyle style;
    bool force;
    QVariantMap line;
    bool empty;
};

const QVariant k100 = QVariant::fromValue(zk::Currency::fromInt(100));
// A direct line gets its category and cash account by itself, so these alone still count as empty.
// With force the category is enough to make the line count: KARICODE on the expense page, KASICODE
// on the income page. The shop counts for a free voucher but not for a receipt, and a date counts
// for a bill but not for a receipt. The account page looks at AiteCode for direct lines and at the
// codes themselves for free vouchers.
const EmptyCase kEmpties[] = {
    {"directCategoryOnly", ssDeru, dsNormal, false, {{"KARICODE", kClothes}}, true},
    {"directCategoryOnlyForced", ssDeru, dsNormal, true, {{"KARICODE", kClothes}}, false},
    {"directNothingForced", ssDeru, dsNormal, true, {{"KASICODE", kCash}}, true},
    {"directAmount", ssDeru, dsNormal, false, {{"KINGAKU", k100}}, false},
    {"directNote", ssIri, dsNormal, false, {{"BIKOU", QStringLiteral("メモ")}}, false},
    {"incomeCategoryForced", ssIri, dsNormal, true, {{"KASICODE", kWages}}, false},
    {"receiptShopOnly", ssDeru, dsReceipt, false, {{"ShopName", QStringLiteral("店")}}, true},
    {"freeShopOnly", ssDeru, dsFree, false, {{"ShopName", QStringLiteral("店")}}, false},
    {"billDated", ssDeru, dsBill, false, {{"RECDATE", kDay}}, false},
    {"receiptDated", ssDeru, dsReceipt, false, {{"RECDATE", kDay}}, true},
    {"billCategory", ssDeru, dsBill, false, {{"KARICODE", kClothes}}, false},
    {"accountPartner", ssKouza, dsNormal, false, {{"AiteCode", kCash}, {"KARICODE", kBank}}, false},
    {"accountOwnSideOnly", ssKouza, dsNormal, false, {{"KARICODE", kBank}, {"KASICODE", kBank}}, true},
    {"accountFreeCode", ssKouza, dsFree, false, {{"KASICODE", kBank}}, false},
    {"accountFreeNothing", ssKouza, dsFree, false, {{"AiteCode", kCash}}, true},
};

// IsEmptyRec is static and works on the row and arguments it is given, so this test needs neither
// the fixture nor a book.
TEST(EntryEmptyLine, ByPageAndStyle)
{
    for (const EmptyCase& c : kEmpties) {
        SCOPED_TRACE(c.name);
        // A new dataset for each case keeps values of the case before out of the row.
        TClientDataSet ds;
        for (const char* n : {"KINGAKU", "KariGaku", "KasiGaku"})
            ds.AddField(QString::fromLatin1(n), TFieldType::ftCurrency);
        for (const char* n : {"HinmeiName", "PersonName", "BIKOU", "ShopName"})
            ds.AddField(QString::fromLatin1(n), TFieldType::ftString, 40);
        for (const char* n : {"KARICODE", "KASICODE", "AiteCode"})
            ds.AddField(QString::fromLatin1(n), TFieldType::ftSmallint);
        ds.AddField(QStringLiteral("RECDATE"), TFieldType::ftDate);
        PutRows(ds, {c.line});
        // The dataset must stand on the row to be judged; here it is the only one.
        EXPECT_EQ(TMeisaiDatMod::IsEmptyRec(ds, c.page, c.style, c.force), c.empty);
    }
}

}  // namespace
