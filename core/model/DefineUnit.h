#pragma once
// Types, constant tables and a few globals shared by the whole account book.
//
// Most enumerations below are written into SMALLINT columns of the book, so
// their numeric values are part of the file format: never renumber a member,
// only append. Each enumeration therefore spells every value out.
#include "Currency.h"
#include "Exceptions.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <QtGlobal>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <vector>

// A node of the ordered tree (defined with the tree itself).
class TNode;
// A dataset field (defined with the client datasets).
class TField;

// ---------------------------------------------------------------------------
// Sets

// A set over the values 0..Size-1 of a small enumeration or byte type, kept as
// bits. Values outside the range are never members.
template <typename E, std::size_t Size>
class TSmallSet {
public:
    static constexpr std::size_t Capacity = Size;

    constexpr TSmallSet() = default;
    constexpr TSmallSet(std::initializer_list<E> values)
    {
        for (E v : values) Include(v);
    }

    // Every value from `first` to `last`, both included.
    static constexpr TSmallSet Range(E first, E last)
    {
        TSmallSet s;
        for (std::size_t i = std::size_t(first); i <= std::size_t(last); ++i) s.Include(E(i));
        return s;
    }

    constexpr bool Contains(E value) const
    {
        const auto i = static_cast<std::size_t>(value);
        return i < Size && (m_words[i / 64] >> (i % 64) & 1u) != 0;
    }
    constexpr TSmallSet& Include(E value)
    {
        const auto i = checked(value);
        m_words[i / 64] |= std::uint64_t(1) << (i % 64);
        return *this;
    }
    constexpr TSmallSet& Exclude(E value)
    {
        const auto i = static_cast<std::size_t>(value);
        if (i < Size) m_words[i / 64] &= ~(std::uint64_t(1) << (i % 64));
        return *this;
    }
    constexpr bool IsEmpty() const
    {
        for (auto w : m_words)
            if (w != 0) return false;
        return true;
    }
    constexpr int Count() const
    {
        int n = 0;
        for (auto w : m_words)
            for (; w != 0; w &= w - 1) ++n;
        return n;
    }

    // Union, intersection and difference, as the set operators + * -.
    friend constexpr TSmallSet operator+(TSmallSet a, const TSmallSet& b)
    {
        for (std::size_t i = 0; i < Words; ++i) a.m_words[i] |= b.m_words[i];
        return a;
    }
    friend constexpr TSmallSet operator*(TSmallSet a, const TSmallSet& b)
    {
        for (std::size_t i = 0; i < Words; ++i) a.m_words[i] &= b.m_words[i];
        return a;
    }
    friend constexpr TSmallSet operator-(TSmallSet a, const TSmallSet& b)
    {
        for (std::size_t i = 0; i < Words; ++i) a.m_words[i] &= ~b.m_words[i];
        return a;
    }
    friend constexpr bool operator==(const TSmallSet&, const TSmallSet&) = default;

private:
    static constexpr std::size_t Words = (Size + 63) / 64;

    static constexpr std::size_t checked(E value)
    {
        const auto i = static_cast<std::size_t>(value);
        if (i >= Size) throw zk::EAssertionFailed(QStringLiteral("TSmallSet: value %1 outside 0..%2").arg(i).arg(Size - 1));
        return i;
    }

    std::array<std::uint64_t, Words> m_words{};
};

// ---------------------------------------------------------------------------
// Enumerations stored in the book (the value is the stored SMALLINT)

// Kind of voucher a journal line belongs to (SIWAKE.STYLE, SIWAKE_HEADER.STYLE).
enum TDataStyle : std::uint8_t {
    dsNon = 0,
    dsNormal = 1,
    dsReceipt = 2,
    dsBill = 3,
    dsReserve = 4,
    dsAutoRegister = 5,
    dsBillPay = 6,
    dsFree = 7,
    dsPrePayed = 8,
    dsCreditAutoPay = 9,
    dsPrePayedPopup = 10,
};

// Entry screen that made a voucher (SIWAKE.ORIGIN, SIWAKE_HEADER.ORIGIN).
enum TOrigin : std::uint8_t {
    ogNon = 0,
    ogIri = 1,
    ogDeru = 2,
    ogKouza = 3,
};

// How a card purchase is repaid (SIWAKE.PAYKIND); pkSum is the total column
// of card summaries and never stored.
enum TPayKindAll : std::uint8_t {
    pkNon = 0,
    pkSeikyu = 1,
    pkNextMonth = 2,
    pkBunkatu = 3,
    pkBouns = 4,
    pkManual = 5,
    pkSum = 6,
};
// The stored repayment kinds pkNon..pkManual; indexes PayKindName.
using TPayKind = TPayKindAll;
inline constexpr TPayKind PayKindLast = pkManual;

// Consumption-tax handling (ZEIATUKAI of SIWAKE, RESERVELIST, HIMOKU, HINMEI).
enum TZeiAtukai : std::uint8_t {
    zaNon = 0,       // not taxable
    zaUti = 1,       // tax included
    zaSoto = 2,      // tax added
    zaDontCare = 3,  // unspecified
};

// Income, expense or account movement (BUNRUI.SYUSIIDO, RESERVELIST.SYUSIIDO);
// also the kind of an entry screen.
enum TSyuSiIdo : std::uint8_t {
    ssNon = 0,
    ssIri = 1,
    ssDeru = 2,
    ssKouza = 3,
};

// Moving a date that falls on a day off (RESERVELIST.HOLIDAYSHIFT,
// HIMOKU.HOLIDAYSHIFT, HIMOKU.SIMEHOLIDAYSHIFT).
enum THoliDayShift : std::uint8_t {
    hsNone = 0,       // unchanged
    hsBfHoli = 1,     // before a Sunday or holiday
    hsAfHoli = 2,     // after a Sunday or holiday
    hsBfSutHoli = 3,  // before a Saturday, Sunday or holiday
    hsAfSutHoli = 4,  // after a Saturday, Sunday or holiday
};

// Kind of a calendar day (DATELIST.DATETYPE, DATEMST.DATETYPE).
enum THoliDayType : std::uint8_t {
    hdNone = 0,
    hdPublic = 1,
    hdCompany = 2,
    hdSchool = 3,
    hdPersonal = 4,
    hdMemorial = 5,
    hdBirthday = 6,
    hdOther = 7,
};

// Importance mark of a day's schedule note (SCHEDULE.MARK).
enum TMarkLevel : std::uint8_t {
    mlNormal = 0,
    mlMid = 1,
    mlHigh = 2,
    mlExHigh = 3,
};

// First classification (BUNRUI.BU1).
enum TBunrui1 : std::uint8_t {
    bu1Non = 0,
    bu1Iri = 1,
    bu1Deru = 2,
    bu1Sisan = 3,
    bu1Fusai = 4,
};

// Second classification of an account class (BUNRUI.BU2).
enum TBunrui2 : std::uint8_t {
    bu2Non = 0,
    bu2Iri = 1,
    bu2Deru = 2,
    bu2Genkin = 3,
    bu2YoCuokin = 4,
    bu2PrePayed = 5,
    bu2Credit = 6,
    bu2Check = 7,
    bu2Tousi = 8,
    bu2KariIre = 9,
    bu2KasiTuke = 10,
    bu2KariBarai = 11,
    bu2KariUke = 12,
    bu2IriHikiate = 13,
    bu2DeruHikiate = 14,
    bu2HokaSisan = 15,
    bu2HokaFusai = 16,
};

// Classification code of a category (HIMOKU.BUNRUI, YOSAN.BUNRUI, BUNRUI.CODE):
// 1 income, 2 expense, 3 account, 4 suspense ("諸口"), 51 asset group,
// 52 liability group, 53..73 the account classes. Indexes BunruiTable.
using THimokuBunrui = std::uint8_t;

// Kind of a category-tree node (HIMOKU.NODETYPE): 10 root of an in-memory
// tree, 20 top classification, 30 asset or liability group, 40 account class,
// 50 a user's group, 60 a user's category or account; system rows carry 0.
using THimokuNodeType = std::uint8_t;

// ---------------------------------------------------------------------------
// Enumerations used in memory only

// Side of a classification.
enum TKariKasi : std::uint8_t {
    kkNon = 0,
    kkKari = 1,  // debit
    kkKasi = 2,  // credit
};

// Amount layout of journal lines.
enum TMeisaiMode : std::uint8_t {
    msNon = 0,
    msKingaku = 1,        // one amount column
    msKariKasiGaku = 2,   // separate debit and credit amounts
};

// Which categories a category list offers.
enum THimokuListType : std::uint8_t {
    hlNon = 0,
    hlSyuSiIdo = 1,
    hlList = 2,
    hlAll = 3,
    hlIriDeru = 4,
    hlCredit = 5,
};

// How a choice of the input assistant is written into an entry line.
enum TKakiKata : std::uint8_t {
    kkRead = 0,
    kkAuto = 1,
    kkAppend = 2,
    kkChange = 3,
    kkFeed = 4,
    kkFeedEmpty = 5,
};

// The field kinds the input assistant serves.
enum TSelecterItem : std::uint8_t {
    siNon = 0,
    siSyukei = 1,
    siReceipt = 2,
    siReceiptDate = 3,
    siGetudoLimit = 4,
    siGetudoWarnLimit = 5,
    siGetudoNoLimit = 6,
    siHimoku = 7,
    siKingaku = 8,
    siHinmei = 9,
    siShop = 10,
    siAllShop = 11,
    siPerson = 12,
    siKouza = 13,
    siAllKouza = 14,
    siKouzaHimoku = 15,
    siKariCode = 16,
    siKasiCode = 17,
    siZeiRitu = 18,
    siZei = 19,
    siCredit = 20,
    siPayDate = 21,
    siPayKouza = 22,
    siReserve = 23,
    siPrePayed = 24,
    siPrePayedIri = 25,
    siPayGetudo = 26,
    siGaku = 27,
    siKariGaku = 28,
    siKasiGaku = 29,
    siPrePayedGaku = 30,
    siQuantity = 31,
    siBikou = 32,
    siZeiNum = 33,
};

// Which of the three category trees of a book a node or grid refers to.
enum THimokuTreeMode : std::uint8_t {
    hmMain = 0,
    hmSimu = 1,
    hmFixb = 2,
};

// Generator selector for new voucher numbers.
enum TGen_Id : std::uint8_t {
    giReceiptNo = 0,
};

// Colour roles of a money grid.
enum TGridColors : std::uint8_t {
    ccFix = 0,
    ccFixEnd = 1,
    ccFixOdd = 2,
    ccFixEven = 3,
    ccFixHotTrack = 4,
    ccFixFont = 5,
    ccBunruiFont = 6,
    ccFixGridLine = 7,
    ccFixBunrui = 8,
    ccBunrui = 9,
    ccOdd = 10,
    ccEven = 11,
    ccOddSunday = 12,
    ccOddSaturday = 13,
    ccEvenSunday = 14,
    ccEvenSaturday = 15,
    ccFont = 16,
    ccGridLine = 17,
    ccSelectedColor = 18,
    ccSelectedEndColor = 19,
    ccSelectedFontColor = 20,
    ccOffSelectedColor = 21,
    ccOffSelectedEndColor = 22,
    ccOffSelectedFontColor = 23,
};
inline constexpr std::size_t GridColorCount = 24;

// One-byte table number 1..21 (see TableName): 1 SIWAKE_HEADER, 2 SIWAKE,
// 3 HIMOKU, 4 HINMEI, 5 SHOP, 6 PERSON, 7 HINMEILIST, 8 SHOPLIST, 9 YOSAN,
// 10 DATEMST, 11 DATELIST, 12 RESERVELIST, 13 ZEILIST, 14 SIMEBILIST,
// 15 DIARY, 16 MEMORANDUM, 17 NUMBER, 18 SETTING, 19 SCHEDULE,
// 20 GETUDO_UNIQUE, 21 PHOTO.
using TTableNo = std::uint8_t;
inline constexpr TTableNo TableNoFirst = 1;
inline constexpr TTableNo TableNoLast = 21;

// Engine and on-disk format of a book file.
enum TOdsVersion : std::uint8_t {
    ovFireBied3 = 0,
    ovInterbase2017 = 1,
    ovInterbase2020 = 2,
};
constexpr bool IsInterbaseOds(TOdsVersion v) { return v == ovInterbase2017 || v == ovInterbase2020; }

using TSyuSiIdoSet = TSmallSet<TSyuSiIdo, 4>;
using TBunrui1Set = TSmallSet<TBunrui1, 5>;
using THoliDaySet = TSmallSet<THoliDayType, 8>;  // the day kinds of one date
using THimokuBunruiSet = TSmallSet<THimokuBunrui, 80>;
using THimokuNodeTypeSet = TSmallSet<THimokuNodeType, 64>;

// ---------------------------------------------------------------------------
// Records

// One entry of the closing-day history of a card or account (SIMEBILIST).
struct TSimebiChangeData {
    QDate StartGetudo;  // first accounting month from which the closing day applies
    quint16 Simebi = 0;  // closing day, 31 = month end
    QDate FirstSimeDate;
};
using TSimebiChangeList = std::vector<TSimebiChangeData>;  // ordered by StartGetudo

// One classification (a BUNRUI row).
struct TBunruiRec {
    THimokuBunrui Code = 0;
    QString Name;
    TKariKasi KariKasi = kkNon;
    TSyuSiIdo SyuSiIdo = ssNon;
    TBunrui1 Bu1 = bu1Non;
    TBunrui2 Bu2 = bu2Non;
    qint32 BuLevel = 0;
    THimokuBunrui ParentCode = 0;
};

// One entry of a category's tax-rate history (ZEILIST).
struct TZeiData {
    QDate StartDate;
    QVariant Zeiritu;  // rate in percent; null when none
};
using TZeiList = std::vector<TZeiData>;  // ordered by StartDate
using PZeiList = const TZeiList*;

using TCodeList = std::vector<qint32>;

// One category or account in memory.
struct THimokuData {
    THimokuNodeType NodeType = 0;
    int Index = 0;
    int Code = 0;
    QString DataName;
    int OyaCode = 0;  // parent code
    TCodeList ParentHimokuList;
    TCodeList ChildHimokuList;
    QString ChildHimokuListStr;  // the child codes as text for SQL lists
    TCodeList ChildHimokuList_SyusiHandle;
    QString ChildHimokuListStr_SyusiHandle;
    // This record's node in each of the three trees (not owned).
    TNode* MainNode = nullptr;
    TNode* SimuNode = nullptr;
    TNode* FixbNode = nullptr;
    bool Kari = false;  // debit side
    int Pos = 0;  // display order
    zk::Currency SyokiZan;  // opening balance
    TSyuSiIdo SyuSiIdo = ssNon;
    THimokuBunrui Bunrui = 0;
    TBunrui1 Bunrui1 = bu1Non;
    TBunrui2 Bunrui2 = bu2Non;
    bool Tokubetu = false;  // special account
    int Simebi = 0;  // closing day
    int Furikomibi = 0;  // payment day
    int Cycle = 0;
    bool AutoPay = false;
    THoliDayShift FurikomiHoliDayShift = hsNone;
    int AiteCode = 0;  // paying account
    int SimebiCount = 0;
    TSimebiChangeList SimebiChangeList;
    bool SimeHistory = false;
    int SimebiShift = 0;
    THoliDayShift SimeHoliDayShift = hsNone;
    int SimeAddDay = 0;  // -1, 0, +1
    PZeiList ZeiList = nullptr;  // points into ZeiLists
    TZeiAtukai Zeiatukai = zaNon;
    bool YosanWarn = false;
    bool Visible = false;
    bool SyusiHandle = false;
    bool NonParentVisible = false;
    int ColorIndex = 0;

    // True when `code` is one of ChildHimokuList's entries.
    bool IsChild(int code) const;
};
using PHimokuData = THimokuData*;
using THimokuArray = std::vector<THimokuData>;
using TPHimokuArray = std::vector<PHimokuData>;

// A debit and a credit amount.
struct TGaku {
    zk::Currency KariGaku;
    zk::Currency KasiGaku;
};

// The amount of one category on one day of a monthly table.
struct THyouGakuData {
    QDate RecDate;
    int HimokuCode = 0;
    TGaku Gaku;
};
using THyouGakuArray = std::vector<THyouGakuData>;
using PHyouGakuArray = THyouGakuArray*;

// An input-assistant button bound to a field. Nothing here is owned.
struct TToolBtnRec {
    TSelecterItem SelecterItem = siNon;
    QString Name;
    TField* DisplayField = nullptr;
    TField* TargetField = nullptr;
    QObject* TargetCtrl = nullptr;
    QObject* TargetToolBtn = nullptr;
};
using TToolBtnList = std::vector<TToolBtnRec>;
using PToolBtnRec = TToolBtnRec*;

// One calendar day of the open book.
struct THoliDayRec {
    QDate RecDate;
    QString HoliDayName;
    QString CloseName;
    QString OtherName;
    THoliDaySet HoliDayType;
};
using PHoliDayRec = THoliDayRec*;

// An item name with its default quantity, amount and tax, passed from the
// input assistant into entry lines. A new record is in the cleared state.
struct THinmeiRec {
    int CODE = -1;
    QString Name;
    double Quantity = 1.0;
    zk::Currency Gaku;
    TZeiAtukai Zeiatukai = zaNon;
    QVariant ZeiRitu = QVariant(0);

    // No item: code -1, quantity 1 and a tax rate of the integer 0 (not null).
    void Clear();
};

// The colour set of a money grid, 0x00BBGGRR values indexed by TGridColors.
using TGridlColor = std::array<quint32, GridColorCount>;

// One automatic card repayment to compute.
class TCreditAutoPayData {
public:
    int CreditCode = 0;  // card account
    int AitetCode = 0;   // paying account
    QDate PayDate;
    QDate PayGetudo;  // repayment month
};

// ---------------------------------------------------------------------------
// Name tables

// SETTING section of each entry kind.
inline constexpr std::array<QStringView, 4> SyuSiIdoSection{u"", u"Iri", u"Deru", u"Kouza"};

inline constexpr std::array<QStringView, 11> DataStyleName{
    u"", u"ダイレクト", u"レシート", u"請求書", u"予約", u"自動登録",
    u"請求書返済", u"自由入力", u"プリペイド", u"クレジット返済", u"新規プリペイド"};

inline constexpr std::array<QStringView, PayKindLast + 1> PayKindName{
    u"", u"請求書", u"翌月払い", u"分割払い", u"ボーナス払い", u"手入力"};

inline constexpr std::array<QStringView, 4> SyuSiIdoName{u"", u"収入", u"支出", u"振替"};

// The classifications a user's category or account may have.
inline constexpr THimokuBunruiSet HimokuBunruiSet =
    THimokuBunruiSet{1, 2} + THimokuBunruiSet::Range(53, 73);

// Node kinds: a category or account, a user's group, an account class.
inline constexpr THimokuNodeType ntCategory = 60;
inline constexpr THimokuNodeType ntUserGroup = 50;
inline constexpr THimokuNodeType ntAccountClass = 40;

// The node kinds that classify other records (non-leaf nodes).
inline constexpr THimokuNodeTypeSet BunruiNodeSet{20, 30, 40, 50};

inline constexpr std::array<QStringView, 8> HoliDayTypeName{
    u"平日", u"国民の祝日", u"会社の休日", u"学校の休日",
    u"個人の休日", u"記念日", u"誕生日", u"その他"};

inline constexpr std::array<QStringView, 5> HoliDayShiftName{
    u"指定日どおり", u"日曜祝日の前", u"日曜祝日の後", u"土日曜祝日の前", u"土日曜祝日の後"};

// Captions of HIMOKU.SIMEADDDAY; the index is the value + 1 (-1, 0, +1).
inline constexpr std::array<QStringView, 3> SimeAddDayName{
    u"さらにその前日", u"そのまま", u"さらにその翌日"};

inline constexpr std::array<QStringView, 4> ZeiAtukaiName{u"対象外", u"内税", u"外税", u"無指定"};

// The mark shown in entry lines.
inline constexpr std::array<QStringView, 4> ZeiAtukaiShortName{u"", u"内税", u"外税", u""};

struct TBunrui1DataRec {
    TBunrui1 Bu1;
    QStringView Name;
    TKariKasi KariKasi;
};
inline constexpr std::array<TBunrui1DataRec, 5> Bunrui1Data{{
    {bu1Non, u"未使用", kkNon},
    {bu1Iri, u"収入", kkKasi},
    {bu1Deru, u"支出", kkKari},
    {bu1Sisan, u"資産", kkKari},
    {bu1Fusai, u"負債", kkKasi},
}};

struct TBunrui2DataRec {
    TBunrui2 Bu2;
    QStringView Name;
    TKariKasi KariKasi;
};
inline constexpr std::array<TBunrui2DataRec, 17> Bunrui2Data{{
    {bu2Non, u"未使用", kkNon},
    {bu2Iri, u"収入", kkKasi},
    {bu2Deru, u"支出", kkKari},
    {bu2Genkin, u"現金", kkKari},
    {bu2YoCuokin, u"預貯金", kkKari},
    {bu2PrePayed, u"金券", kkKari},
    {bu2Credit, u"クレジット", kkKasi},
    {bu2Check, u"小切手", kkKari},
    {bu2Tousi, u"投資", kkKari},
    {bu2KariIre, u"借入れ", kkKasi},
    {bu2KasiTuke, u"貸付け", kkKari},
    {bu2KariBarai, u"仮払い", kkKari},
    {bu2KariUke, u"仮受け", kkKasi},
    {bu2IriHikiate, u"収入引当", kkKasi},
    {bu2DeruHikiate, u"支出引当", kkKari},
    {bu2HokaSisan, u"その他資産", kkKari},
    {bu2HokaFusai, u"その他負債", kkKasi},
}};

// The system rows of HIMOKU.
struct TSystemHimokuRec {
    int Code;
    QStringView Name;
    int Pos;
    int Simebi;  // closing day
    THimokuBunrui Bunrui;
    bool Visible;
};
inline constexpr std::array<TSystemHimokuRec, 8> SystemHimoku{{
    {1, u"収入", -1, -1, 0, false},
    {2, u"支出", -1, -1, 0, false},
    {3, u"口座", -1, -1, 0, false},
    {11, u"口座フリー入力用", -1, -1, 0, false},
    {12, u"金券入力用", -1, -1, 0, false},
    {13, u"レシート入力用", -1, -1, 0, false},
    {99, u"諸口", -1, 31, 0, false},
    {100, u"現金", 0, 31, 53, true},
}};

// The system categories through which free account entries, prepaid-card
// entries and receipt entries are booked.
inline constexpr std::array<int, 3> SystemInputCodes{11, 12, 13};

// Name of table `no` (1..21), which also names its generator; throws
// zk::EAssertionFailed for a number outside 1..21.
QStringView TableName(TTableNo no);

inline constexpr std::array<QStringView, 1> GenIdName{u"SIWAKE_HEADER"};

// Colours are 0x00BBGGRR.
inline constexpr std::array<quint32, 4> MarkLevelColor{
    0x000000,  // black
    0x008000,  // green
    0xFF0000,  // blue
    0x0000FF,  // red
};

// Colours of chart series and category marks. Only entries 0..29 are used
// (see HimokuColorIndex); the last one is never chosen.
inline constexpr std::array<quint32, 31> HimokuColor{
    0xFF0080, 0xED9564, 0x80FFFF, 0x90EE90, 0xFF00FF, 0xFF0000, 0x00FF00, 0x00D7FF,
    0x0000FF, 0xFFFFFF, 0x8080F0, 0x00A5FF, 0xFFBF00, 0x008000, 0xDDA0DD, 0x00FFFF,
    0x3C14DC, 0xF0CAA6, 0xEE82EE, 0xD30094, 0xC0C0C0, 0xCBC0FF, 0x0045FF, 0xD1CE00,
    0xD355BA, 0x4763FF, 0xE16941, 0x00FF7F, 0x7280FA, 0xF0FBFF, 0x8CE6F0};

// The HimokuColor entry for colour number n: |n| mod 30.
constexpr int HimokuColorIndex(int n)
{
    const int r = n % 30;  // keeps the sign of n; no overflow for INT_MIN
    return r < 0 ? -r : r;
}
constexpr quint32 HimokuColorOf(int n) { return HimokuColor[std::size_t(HimokuColorIndex(n))]; }

// ---------------------------------------------------------------------------
// Globals of the open book (empty until a book is opened)

// Classifications indexed by code 0..73; codes BUNRUI does not hold stay zero.
inline constexpr std::size_t BunruiTableSize = 74;
extern std::array<TBunruiRec, BunruiTableSize> BunruiTable;

// The calendar days of the open book, and a dictionary from date into it.
// A deque keeps the records in place while days are appended, so the
// dictionary's pointers stay valid until the list is cleared.
extern std::deque<THoliDayRec> HoliDayList;
extern QHash<QDate, PHoliDayRec> HoliDayDic;

// The tax-rate histories of the open book's categories; THimokuData::ZeiList
// points into it. Appending keeps earlier histories in place; clearing
// invalidates every ZeiList pointer.
extern std::deque<TZeiList> ZeiLists;
