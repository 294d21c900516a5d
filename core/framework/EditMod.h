#pragma once
// The editors every screen and grid shares: the amount editor that takes
// arithmetic, the read-only amount with red negatives, the year-month and
// month combos, and the pick-list fillers of categories, cards, items, shops
// and persons.
//
// The framework sits below the data module, so TEditMod never sees TDatMod:
// the data module's binding hands it a TEditModSources whose callbacks build
// the list SQL, run it and look typed names up, and gives it the book's
// category rows and decimals after each settings load. Nor does it see the
// look resources: their colours come in as TEditModColors.
#include "Currency.h"
#include "DefineUnit.h"
#include "EditModEditors.h"

#include <QAbstractListModel>
#include <QColor>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QFrame;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TNode;
class TTree;

// The colours the shared editors take from the look resources.
struct TEditModColors {
    QColor RedFont = QColor(Qt::red);   // negative amounts (the red-font style)
    QColor Holiday = QColor(Qt::red);   // public holidays and Sundays in the calendar
    QColor Saturday = QColor(Qt::blue);
};

// ---------------------------------------------------------------------------
// Amount editor with arithmetic

class TMyCalcEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TMyCalcEdit(QWidget* parent = nullptr);

    // Whether Ch may be typed into Text whose selection is [SelStart,
    // SelStart+SelLength): digits and "*+-/" are candidates, "-" into an empty
    // text always goes in, otherwise the resulting text must read as a number
    // or an unfinished formula.
    static bool AcceptsChar(const QString& Text, int SelStart, int SelLength, QChar Ch, bool UseFormula);
    // The value of a shown text: nullopt for a blank text, else the formula
    // (a leading operator works on Current) rounded by the book's rule and
    // checked against the amount range. Raises zk::EConvertError /
    // zk::EMathError with the message for the user.
    static std::optional<zk::Currency> TextToValue(const QString& Text, std::optional<zk::Currency> Current,
                                                   bool UseFormula);
    // The amount with "," between thousands and Decimals places ("0" for 0).
    static QString FormatGaku(zk::Currency Amount, int Decimals);

    std::optional<zk::Currency> Value() const { return FValue; }
    void SetValue(std::optional<zk::Currency> Value);
    // Reads the text into the value; false (value kept, Error set) when it is
    // no amount in range.
    bool PostText(QString* Error = nullptr);

    int Decimals() const { return FDecimals; }
    void SetDecimals(int Decimals);
    // Formulas as the user's option InupuFormula says now, unless set here.
    bool UseFormula() const;
    void SetUseFormula(bool Use) { FUseFormula = Use; }

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    std::optional<zk::Currency> FValue;
    int FDecimals = 0;
    std::optional<bool> FUseFormula;
};

// Grid cells edited with TMyCalcEdit. The model holds a zk::Currency (or an
// invalid QVariant for an empty cell). A text that is no amount in range is
// reported through the callback and the cell stays in edit.
class TMyCalcEditDelegate : public TEditModCheckingDelegate {
    Q_OBJECT
public:
    explicit TMyCalcEditDelegate(QObject* parent = nullptr);

    void SetDecimals(int Decimals) { FDecimals = Decimals; }
    // Formulas as the user's option InupuFormula says when the cell is
    // edited, unless set here.
    void SetUseFormula(bool Use) { FUseFormula = Use; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    QString displayText(const QVariant& value, const QLocale& locale) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool CheckEditor(QWidget* Editor, QString& Error) const override;

private:
    bool UseFormula() const;
    int FDecimals = 0;
    std::optional<bool> FUseFormula;
};

// Read-only amount text, right-aligned; a negative amount in the red colour
// (unless told otherwise: the plain read-only amount keeps one colour).
class TEditGakuReadOnly : public QLineEdit {
    Q_OBJECT
public:
    explicit TEditGakuReadOnly(QWidget* parent = nullptr);
    void SetValue(std::optional<zk::Currency> Value);
    std::optional<zk::Currency> Value() const { return FValue; }
    void SetDecimals(int Decimals);
    // The colour of the look resources' red-font style.
    void SetRedColor(const QColor& Color);
    void SetNegativeRed(bool On);
    // The colour the text is drawn in now.
    QColor TextColor() const;

private:
    void UpdateLook();
    std::optional<zk::Currency> FValue;
    int FDecimals = 0;
    QColor FRedColor = Qt::red;
    bool FNegativeRed = true;
};

// ---------------------------------------------------------------------------
// Year-month and month combos

class TCmbNenGetu : public QComboBox {
    Q_OBJECT
public:
    explicit TCmbNenGetu(QWidget* parent = nullptr);

    // The first month the list offers; null: six months before today.
    void SetStartMonth(const QDate& Month) { FStartMonth = Month; }
    // Empty entry first, then 12 months "yyyy/M" from the start month, each
    // with the first day's date as its data.
    void FillMonths();
    // A non-empty text is read as a year and month and shown as "yyyy年M月";
    // false (text kept) when it names no month. The message stays empty.
    bool Validate();
    // The first day of the month shown; null for a blank or unreadable text.
    QDate Month() const;
    static QString NenGetuText(const QDate& Month);

    void showPopup() override;
    void focusOutEvent(QFocusEvent* Event) override;

private:
    QDate FStartMonth;
};

// The calendar-month combo: 1..12 with the month as data, a blank refused.
class TCmbMonth : public QComboBox {
    Q_OBJECT
public:
    explicit TCmbMonth(QWidget* parent = nullptr);
    // False with "ブランクにしないでください。" for a blank text.
    bool Validate(QString* Error = nullptr) const;
};

// Grid cells edited with a list made by Factory (a pay kind, a tax handling,
// a month, a mark...). The model holds the chosen item's data; cells show
// its text and picture. A month combo left blank is reported and the cell
// stays in edit; a year-month combo holds the month's first day and keeps a
// text that names no month in edit without a message.
class TEditModComboDelegate : public TEditModCheckingDelegate {
    Q_OBJECT
public:
    using TFactory = std::function<QComboBox*(QWidget*)>;
    explicit TEditModComboDelegate(TFactory Factory, QObject* parent = nullptr);
    ~TEditModComboDelegate() override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool CheckEditor(QWidget* Editor, QString& Error) const override;

private:
    TFactory FFactory;
    std::unique_ptr<QComboBox> FPrototype;  // the item texts for painting
};

// ---------------------------------------------------------------------------
// Date editor

// A date "yyyy/MM/dd" with the calendar drop-down and its "今日" button;
// public holidays of the open book (HoliDayDic) and Sundays in the holiday
// colour, Saturdays in the Saturday colour. Company, school and personal days
// off keep the normal colour: they are not the nation's.
class TDateEditHoliday : public QDateEdit {
    Q_OBJECT
public:
    explicit TDateEditHoliday(QWidget* parent = nullptr);
    // The colour of a day of the shown month; Normal for an ordinary weekday.
    static QColor DayColor(const QDate& Day, const QColor& Normal, const TEditModColors& Colors = {});
    // Colours the days of Year/Month in the calendar drop-down.
    void ColourMonth(int Year, int Month);
    void SetColors(const TEditModColors& Colors);
    QPushButton* TodayButton() const { return FToday; }

private:
    TEditModColors FColors;
    QPushButton* FToday;
};

// ---------------------------------------------------------------------------
// Category tree picker

// A drop-down whose list is the tree of categories: the face shows the
// chosen entry, the tree drops down below it. Each entry holds the
// category's code (Qt::UserRole), its tree node (NodeRole) and the index of
// its picture (IconRole, EditModHimokuIcon).
class THimokuTreePicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int NodeRole = Qt::UserRole + 1;
    static constexpr int IconRole = Qt::UserRole + 2;

    explicit THimokuTreePicker(QWidget* parent = nullptr);
    ~THimokuTreePicker() override;
    QTreeWidget* Tree() const { return FTree; }
    // The chosen entry; null when none (also once it was removed).
    QTreeWidgetItem* Selected() const;
    void SetSelected(QTreeWidgetItem* Item);
    QString Text() const;
    // The icon of an entry of node kind NodeType; -1 kind: no data.
    static int IconIndex(int NodeType, bool Expanded, bool Selected);
    // The entry's picture for its kind and its open and chosen state.
    static void UpdateIcon(QTreeWidgetItem* Item, bool Selected);

    void ShowPopup();
    void HidePopup();
    bool PopupVisible() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void SelectionChanged();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void Pick(QTreeWidgetItem* Item);
    QFrame* FPopup;
    QTreeWidget* FTree;
    QPersistentModelIndex FSelected;
};

// ---------------------------------------------------------------------------
// Pick lists

// What the data module lends the editors.
struct TEditModSources {
    // Runs a SELECT with the columns CODE and NAME (in any place among
    // others) and answers its rows in order.
    std::function<std::vector<std::pair<int, QString>>(const QString& Sql)> RunCodeNameSql;
    std::function<QString(THimokuListType, TSyuSiIdo, TKariKasi, bool TokubetuShou)> MakeHimokuSql;
    std::function<QString(THimokuBunrui, int HimokuCode)> MakeHinmeiSql;
    std::function<QString(THimokuBunrui, int HimokuCode)> MakeShopSql;
    std::function<QString()> MakePersonSql;
    // The code of a typed name: for categories the visible category of that
    // name, for items, shops and persons the master code without creating it;
    // -1 when there is none.
    std::function<int(int ListKind, const QString& Name)> CodeOfName;
};

// One row of the book's category table as the shared lookups need it.
struct TEditModHimokuRow {
    int Code = 0;
    QString Name;
    int Bunrui = 0;
    bool System = false;
    bool Visible = true;
    bool Deleted = false;
};

// A lookup list: codes with their names, shared by every combo and grid
// column that shows it, so a refill reaches them all. Qt::DisplayRole is
// the name, Qt::UserRole the code.
class TEditModCodeNameModel : public QAbstractListModel {
    Q_OBJECT
public:
    using TRows = std::vector<std::pair<int, QString>>;
    using QAbstractListModel::QAbstractListModel;
    void SetRows(TRows Rows);
    const TRows& Rows() const { return FRows; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    TRows FRows;
};

class TEditMod : public QObject {
    Q_OBJECT
public:
    // The credit-card class of BUNRUI.
    static constexpr int CreditBunrui = 59;

    // GetComboCode's list kinds.
    enum TListKind { lkHimoku = 3, lkHinmei = 4, lkShop = 5, lkPerson = 6 };

    // The editors grid columns take from CreateDelegate.
    enum TEditorKind {
        ekCalcGaku,          // amount with arithmetic
        ekCalcQuantity,      // quantity, 8 significant digits
        ekCalcTax,           // tax rate, shown without decimals, 3 digits
        ekCeTax,             // tax rate up to 999
        ekCeQuantity,        // quantity
        ekDateEdit,          // date with the holiday calendar
        ekMemo,              // several lines
        ekEdBikou,           // remark, at most 40 characters
        ekCBCharBoolean,     // check box: 1 checked, 0 not
        ekCBInvertCheck,     // check box: False checked, True not
        ekThumnailImage,     // picture, shown only
        ekCmbMark,           // memo mark
        ekCmbPayKind,        // repayment kind
        ekCmbZeiAtukai,      // tax handling
        ekCmbCreditPayKind,  // card repayment kind
        ekCmbMonth,          // calendar month, never blank
        ekCmbNenGetu,        // year and month
        ekCmbGetuoKoyomi,    // calendar or accounting month
        ekCmbCredit,         // credit card
        ekCmbHimokuAll,      // any category or account
    };

    explicit TEditMod(TEditModSources Sources = {}, QObject* parent = nullptr);
    ~TEditMod() override;
    // The one made first and still alive: the program's shared editors.
    static TEditMod* Instance() { return s_instance; }
    void SetSources(TEditModSources Sources) { FSources = std::move(Sources); }

    // Amount formats follow the book: two decimals or none. Editors and
    // delegates made here follow later changes.
    void SetFormat(int CurrencyDecimals);
    int GakuDecimals() const { return FGakuDecimals; }
    void SetColors(const TEditModColors& Colors);
    const TEditModColors& Colors() const { return FColors; }

    // The pick-list fillers take a combo box, or a tool-bar item holding one
    // (the QWidgetAction QToolBar::addWidget gives).
    void SetHimokuCombo(QObject* Combo, THimokuListType ListType, TSyuSiIdo SyuSiIdo, bool WithAll,
                        TKariKasi Kari, bool TokubetuShou);
    void SetHimokuComboWithCode(QObject* Combo, THimokuListType ListType, TSyuSiIdo SyuSiIdo, bool WithAll,
                                TKariKasi Kari, bool TokubetuShou)
    {
        SetHimokuCombo(Combo, ListType, SyuSiIdo, WithAll, Kari, TokubetuShou);
    }
    void SetCreditCombo(QObject* Combo, bool WithAll, bool TokubetuShou);
    void SetHinmeiCombo(QObject* Combo, THimokuBunrui Bunrui, bool WithAll, int HimokuCode);
    void SetShopCombo(QObject* Combo, THimokuBunrui Bunrui, bool WithAll, int HimokuCode);
    void SetPersonCombo(QObject* Combo, bool WithAll);
    // Refills Combo from Sql ("すべて" with data 0 first when WithAll, then the
    // non-empty names with their codes) and restores the selection: a list
    // without an edit line keeps its index while it is above 0 and inside
    // the new list (else the first entry), one with an edit line its text.
    // Like a refill by the program, it sends no change signals.
    void FillComboFromSql(QObject* Combo, const QString& Sql, bool WithAll);
    // The combo box of a pick-list control; null for anything else.
    static QComboBox* ComboOf(QObject* Control);

    // Lookup-list forms: a first row of code 0 named "すべて" (WithAll) or
    // nothing, then every row of the query. A combo gets its list (the shared
    // one it shows, when it shows one) with the first row chosen; a lookup
    // list only its rows.
    void SetHinmeiLookupCombo(QObject* Combo, THimokuBunrui Bunrui, bool WithAll, int HimokuCode);
    void SetShopLookupCombo(QObject* Combo, THimokuBunrui Bunrui, bool WithAll, int HimokuCode);
    void SetPersonLookupCombo(QObject* Combo, bool WithAll);
    void SetHinmeiLookupList(TEditModCodeNameModel* List, THimokuBunrui Bunrui, bool WithAll, int HimokuCode);
    void SetShopLookupList(TEditModCodeNameModel* List, THimokuBunrui Bunrui, bool WithAll, int HimokuCode);
    void SetPersonLookupList(TEditModCodeNameModel* List, bool WithAll);
    void FillLookupFromSql(QObject* Combo, const QString& Sql, bool WithAll);
    void FillLookupFromSql(TEditModCodeNameModel* List, const QString& Sql, bool WithAll);
    // A new lookup list owned by this module, for grid columns and combos
    // that share it.
    TEditModCodeNameModel* NewLookupList();
    // A combo over a shared lookup list that keeps its chosen code when the
    // list is refilled.
    static QComboBox* CreateLookupCombo(QWidget* Parent, TEditModCodeNameModel* List);
    // The first row of a non-empty list becomes the choice.
    static void SetFirstSelect(QObject* Combo);

    // Moves the focus from Control to the next (Forward) or previous control
    // of Form in tab order, wrapping around: one that can take the focus and,
    // with TabStopsOnly, stops on Tab, without it, is a direct child of Form.
    // Answers the control chosen (focused when it is showing), or null.
    static QWidget* FocusNextControl(QWidget* Form, QWidget* Control, bool Forward, bool TabStopsOnly);

    // The code the user chose in a pick list of ListKind; -1 when unknown.
    int GetComboCode(QObject* Control, int ListKind) const;

    // Rebuilds the picker from Tree (null: MainHimokuTree), keeping the
    // category chosen before, else "すべて" when WithAll.
    void SetTreeCombo(THimokuTreePicker* Picker, TSyuSiIdo SyuSiIdo, TBunrui1Set Bu1Set, bool WithAll,
                      const TTree* Tree = nullptr) const;
    // Adds the categories below Node under Parent (null: at the top).
    static void SetTreeViewComboAddNode(THimokuTreePicker* Picker, TSyuSiIdo SyuSiIdo, QTreeWidgetItem* Parent,
                                        const TNode* Node, int SelectHimokuCode, QTreeWidgetItem*& SelectNode,
                                        QTreeWidgetItem*& CanSelectNode, TBunrui1Set Bu1Set);
    // Chooses the first entry named Name (trimmed), else the first whose
    // text contains it; false, with nothing chosen, when none matches.
    static bool SelectTreeViewNode(THimokuTreePicker* Picker, const QString& Name);

    // After each settings load: the credit cards (class 59, not system,
    // visible, not deleted) and every category, both ordered by code. The
    // combos and grid columns made over them follow.
    void SetDataSet(const std::vector<TEditModHimokuRow>& HimokuRows);
    void CloseDataSet() { FCredit->SetRows({}); }
    const std::vector<std::pair<int, QString>>& CreditList() const { return FCredit->Rows(); }
    const std::vector<std::pair<int, QString>>& HimokuAllList() const { return FHimokuAll->Rows(); }
    TEditModCodeNameModel* CreditModel() const { return FCredit; }
    TEditModCodeNameModel* HimokuAllModel() const { return FHimokuAll; }
    // Lookups over those lists, code as data.
    QComboBox* CreateCmbCredit(QWidget* Parent) const;
    QComboBox* CreateCmbHimokuAll(QWidget* Parent) const;
    // The memo marks "覚書" "情報" "注意" "重要" with values 0..3 and their pictures.
    static QComboBox* CreateCmbMark(QWidget* Parent);
    // "暦月" and "月度".
    static QComboBox* CreateCmbGetuoKoyomi(QWidget* Parent);
    // The remark: at most 40 characters, the input method open.
    static QLineEdit* CreateEdBikou(QWidget* Parent);

    // The names of the kinds in order, each with the kind as data.
    static void SetComboItem(QComboBox* Combo, const std::vector<TPayKind>& Kinds);
    // Editors made with this module's current format and colours.
    TMyCalcEdit* CreateCalcGaku(QWidget* Parent) const;
    TMyCalcEdit* CreateCalcGakuReadOnly(QWidget* Parent) const;
    TEditGakuReadOnly* CreateEditGakuReadOnly(QWidget* Parent) const;
    // A read-only amount without the red of negatives.
    TEditGakuReadOnly* CreateCurrencyEditReadOnly(QWidget* Parent) const;
    TDateEditHoliday* CreateDateEdit(QWidget* Parent) const;
    static TNumberEdit* CreateCalcQuantity(QWidget* Parent);
    static TNumberEdit* CreateCalcTax(QWidget* Parent);
    static TNumberEdit* CreateCeTax(QWidget* Parent);
    static TNumberEdit* CreateCeQuantity(QWidget* Parent);
    static QPlainTextEdit* CreateMemo(QWidget* Parent);          // both scroll bars
    static QPlainTextEdit* CreateMemoNoSS(QWidget* Parent);      // no scroll bars
    static QPlainTextEdit* CreateMemoReadOnly(QWidget* Parent);
    static TRichEditBox* CreateRitchEdit(QWidget* Parent);
    // The small picture with the caption "画像を貼り付けます。" while empty.
    static TEditModImage* CreateThumnailImage(QWidget* Parent);
    static TEditModImage* CreateImage(QWidget* Parent);
    static TCheckValueBox* CreateCBCharBoolean(QWidget* Parent);
    static TCheckValueBox* CreateCBInvertCheck(QWidget* Parent);
    static const TCheckValues& CharBooleanValues();
    static const TCheckValues& InvertCheckValues();
    // Years from MainNendo - 14 to MainNendo + 5, each with the year as data.
    static QComboBox* CreateCmbYear(QWidget* Parent, int MainNendo);
    // The 12 accounting months after closing month SimeTuki, each with its month.
    static QComboBox* CreateCmbGetudo(QWidget* Parent, int SimeTuki);
    QComboBox* CreateCmbPayKind(QWidget* Parent) const;
    QComboBox* CreateCmbZeiAtukai(QWidget* Parent) const;
    QComboBox* CreateCmbCreditPayKind(QWidget* Parent) const;

    // A grid column's delegate for the editor kind, owned by Parent.
    QStyledItemDelegate* CreateDelegate(TEditorKind Kind, QObject* Parent) const;

signals:
    void FormatChanged(int Decimals);
    void ColorsChanged(const TEditModColors& Colors);

private:
    TEditModSources FSources;
    int FGakuDecimals = 0;
    TEditModColors FColors;
    TEditModCodeNameModel* FCredit;
    TEditModCodeNameModel* FHimokuAll;
    static TEditMod* s_instance;
};
