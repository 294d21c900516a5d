#pragma once
// The decisions of the journal-line grid that need no window: which columns
// a voucher style shows and where, the footer and header panels of a style
// and page, the cell colour roles, the enabled state of the row commands and
// what a key does. The grid widget only applies what these answer.
#include "DefineUnit.h"
#include "Currency.h"
#include "DataSetTypes.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace zk::ds { class TClientDataSet; }

// The view has 17 bands; a tool-button list has at most 17 entries.
inline constexpr int MeisaiBandCount = 17;

// The grid's columns in design order; a column's identifier is its index.
const std::vector<QString>& MeisaiColumnFields();
// -1 for a field without a column.
int MeisaiColumnId(const QString& fieldName);
// The code columns on which Enter takes a single candidate's name.
bool IsMeisaiCodeColumn(const QString& fieldName);
// The columns that become combo editors (20 rows, sizeable, no button).
bool IsMeisaiNameColumn(const QString& fieldName);

// ---- input method
// Qt cannot open or close a user's input method: an open one becomes "no
// hints" on the cell, a closed one Latin hints, which the platform's input
// method takes as its starting mode.
// Whether entering a column (or opening its editor) starts with the input
// method on: a column designed closed (dates, codes, tax handling, the
// scheduled mark) stays closed, a non-text column is closed, the other text
// columns (names, shops, persons, memo) open, except in code mode, where they
// open only when the user switched it on in another field.
bool MeisaiImeOpens(const QString& fieldName, bool textField, bool codeMode, bool otherFieldImeOpen);
// The two input-method keys some keyboards report (243 on, 244 off); nullopt for others.
std::optional<bool> MeisaiImeKeyState(quint32 nativeVirtualKey);

// ---- column set-up of a style
struct TMeisaiPlacedColumn {
    int ColumnId = -1;
    QString FieldName;
    int Band = 0;
    int BandPosition = 0;   // position in band 0 (reserve style), else 0
    int EntryIndex = 0;     // the tool-button entry (band tag)
    QString Caption;        // the entry's Name
    bool ReadOnlyStyle = false;  // entry without a target field
    bool RightAligned = false;   // floating-point fields
};
struct TMeisaiPlacement {
    std::vector<TMeisaiPlacedColumn> Columns;
    std::array<int, 3> AutoAppendColumnID{-1, -1, -1};
    int VisibleColCount = 0;
    std::vector<int> FixedBands;   // the bands fixed to the left
};
// entries 0..inEndIndex of the list: an entry counts when its display field
// is one of `lines`' fields with a column, and quantities are used or it
// does not target QUANTITY.
TMeisaiPlacement PlaceMeisaiColumns(const TToolBtnList& inToolBtnList, int inEndIndex, TDataStyle inDataStyle,
                                    bool inUseQuantity, const zk::ds::TClientDataSet& lines);

// ---- header panels
enum class TPanelShow { Unchanged, Shown, Hidden };
struct TMeisaiHeaderPanels {
    TPanelShow Receipt = TPanelShow::Unchanged, Credit = TPanelShow::Unchanged, Bikou = TPanelShow::Unchanged;
    bool MoveActionVisible = false;
    bool ShopVisible = false;       // shop label and editor in the receipt panel
    bool DateVisible = false;       // receipt-date label and editor
    bool DateInCreditPanel = false; // prepaid: the date sits in the card panel
    bool AutoPayVisible = false;    // check box, withdrawal date and account
    bool JumpVisible = true;
    bool BandHeaders = true;
    QString ReceiptDateCaption, CreditCaption, ShopCaption;
};
TMeisaiHeaderPanels MeisaiHeaderPanels(TDataStyle inDataStyle, TSyuSiIdo inSyuSiIdo, bool inUseShop,
                                       const QString& inShopCaption);

// The six editors of the header panels, and where Enter leaves them.
enum class THeaderEditor { Date, Shop, Kouza, PayDate, PayKouza, HeadBikou, Grid, Stay };
// Enter in a header editor: the next editor by whether the book uses shops.
THeaderEditor MeisaiHeaderNextEditor(THeaderEditor from, bool useShop);

// ---- footer
struct TMeisaiFooter {
    bool FootSum = false, FootNyu = false, Karigou = false, FootSyutu = false, Kasigou = false;
    bool Zei = false, BtnTax = false;
    QString FootSumCaption = QStringLiteral("明細の合計");
    QString NyuCaption = QStringLiteral("入金"), SyutuCaption = QStringLiteral("出金");
    zk::Currency KariAmount, KasiAmount, ZeiAmount;
};
// The shown parts of the footer for a style and page.
TMeisaiFooter MeisaiFooterLayout(TDataStyle inDataStyle, TSyuSiIdo inSyuSiIdo);
// The amounts and the sum caption over a footer laid out by MeisaiFooterLayout.
void SetMeisaiSumInfo(TMeisaiFooter& footer, TDataStyle inDataStyle, TSyuSiIdo inSyuSiIdo, bool inMultiSelected,
                      bool inShowZei, zk::Currency inKariGaku, zk::Currency inKasiGaku, zk::Currency inGaku,
                      zk::Currency inZeiGaku);
// The in / out captions of an account's class: prepaid, card, loan, borrowing, other.
std::pair<QString, QString> MeisaiKouzaCaptions(THimokuBunrui inBunrui);

// ---- cell look
enum class TGridStyleRole {
    Unchanged,  // no item: the view's style stays
    None,
    OtherMode, OtherModeBlue, OtherModeRed,
    Reserved, ReservedBlue, ReservedRed,
    FixedText, FixedTextBlue, FixedTextRed,
    BlueFont, RedFont,
};
struct TContentCell {
    bool HasItem = true;
    QVariant Value;
    zk::ds::TFieldType Type = zk::ds::TFieldType::ftString;
    bool OtherMode = false;
    std::optional<QVariant> Reserved;  // absent: the view has no such column
    std::optional<QVariant> Fixed;
    std::optional<QVariant> DateType;
    bool MonthItem = false;
};
using THolidayTest = std::function<bool(const QDate&)>;  // a public holiday of the book
TGridStyleRole GridGetContentStyle(const TContentCell& cell, const THolidayTest& isPublicHoliday);

// ---- rights
// A row of another page or mode: empty ORIGIN, or the model says so.
bool IsMeisaiOtherModeRow(bool hasModel, TSyuSiIdo page, TDataStyle style, const QVariant& origin,
                          const QVariant& rowStyle);
// A cell opens only on a row that is neither locked (FIXED) nor of another mode.
bool MeisaiCellCanOpen(const QVariant& fixed, bool otherMode);

// ---- the row commands' enabled state
struct TLineCommandState {
    bool SourceOpen = false, GridFocused = false, EditorOpen = false;
    bool HasLine = false, DateLocked = false, LineCanEdit = false, ColumnFocused = false;
    bool BufferFilled = false;  // the copy buffer is open and not empty
};
struct TLineCommandEnables {
    bool Copy = false, SelectAll = false, Cut = false, ShiftUp = false, ShiftDown = false;
    bool InsertPaste = false, AppendPaste = false, MultiSelect = true;
};
TLineCommandEnables UpdateLineCommands(const TLineCommandState& s);

// ---- keys
struct TGridKeyState {
    int LineCount = 0;
    bool AtLastLine = false;
    bool Inserting = false;  // the current line is being edited or inserted
    bool DateLocked = false;
    bool AlwaysShowEditor = false, EditorOpen = false;
    bool YokoMove = false, AppendLeft = false;
    bool LastVisibleColumn = false;
    bool CodeColumn = false;
    int CandidateCount = -1;  // the assistant's candidates, -1 without a list
};
enum class TGridKeyAct {
    None,          // default handling
    Consume,       // consumed, nothing more
    AppendLine,    // a new line at the end
    NextLine,
    LastLine,
    NextColumn,
    OpenEditor,
    WriteRemembered,
    Insert,
    ToggleAssist,
};
struct TGridKeyResult {
    TGridKeyAct Act = TGridKeyAct::None;
    bool TakeCandidate = false;    // the single candidate's name into the cell first
    bool FirstColumn = false;      // after the move, the first column
    bool Consumed = false;
};
// The shared key action of grid and editors (Enter, Alt, Down, Insert);
// a key of an empty grid appends a first line unless the date is locked.
TGridKeyResult MeisaiGridKeyAction(int key, bool ctrl, const TGridKeyState& s);

// ---- paste rules
// Whether a shown, editable column's field is copied from a buffer row onto
// a line of this page. inKind answers a category code's page kind.
bool PasteFieldCopied(const QString& fieldName, TSyuSiIdo page, TDataStyle style, const QVariant& bufferValue,
                      const TCodeList& normalCodeList, const std::function<TSyuSiIdo(int)>& inKind);
