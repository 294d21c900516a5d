#pragma once
// The editors every screen and grid shares: the amount editor that takes
// arithmetic, the read-only amount with red negatives, the year-month and
// month combos, and the pick-list fillers of categories, cards, items, shops
// and persons.
//
// The framework sits below the data module, so TEditMod never sees TDatMod:
// the screens hand it a TEditModSources whose callbacks build the list SQL,
// run it and look typed names up.
#include "Currency.h"
#include "DefineUnit.h"

#include <QColor>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TNode;
class TTree;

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
    bool UseFormula() const { return FUseFormula; }
    void SetUseFormula(bool Use) { FUseFormula = Use; }

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    std::optional<zk::Currency> FValue;
    int FDecimals = 0;
    bool FUseFormula = true;
};

// Grid cells edited with TMyCalcEdit. The model holds a zk::Currency (or an
// invalid QVariant for an empty cell). A text that is no amount in range is
// reported through the callback and the cell stays in edit.
class TMyCalcEditDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using TErrorReport = std::function<void(const QString&)>;
    explicit TMyCalcEditDelegate(QObject* parent = nullptr);

    void SetDecimals(int Decimals) { FDecimals = Decimals; }
    void SetUseFormula(bool Use) { FUseFormula = Use; }
    void SetErrorReport(TErrorReport Report) { FErrorReport = std::move(Report); }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    QString displayText(const QVariant& value, const QLocale& locale) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    int FDecimals = 0;
    bool FUseFormula = true;
    TErrorReport FErrorReport;
};

// Read-only amount text, right-aligned; a negative amount in the red colour.
class TEditGakuReadOnly : public QLineEdit {
    Q_OBJECT
public:
    explicit TEditGakuReadOnly(QWidget* parent = nullptr);
    void SetValue(std::optional<zk::Currency> Value);
    std::optional<zk::Currency> Value() const { return FValue; }
    void SetDecimals(int Decimals);
    // The colour of the look resources' red-font style.
    void SetRedColor(const QColor& Color);
    // The colour the text is drawn in now.
    QColor TextColor() const;

private:
    void UpdateLook();
    std::optional<zk::Currency> FValue;
    int FDecimals = 0;
    QColor FRedColor = Qt::red;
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
// a month...). The model holds the chosen item's data; cells show its text.
// A month combo left blank is reported and the cell stays in edit.
class TEditModComboDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using TFactory = std::function<QComboBox*(QWidget*)>;
    using TErrorReport = std::function<void(const QString&)>;
    explicit TEditModComboDelegate(TFactory Factory, QObject* parent = nullptr);
    ~TEditModComboDelegate() override;
    void SetErrorReport(TErrorReport Report) { FErrorReport = std::move(Report); }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    TFactory FFactory;
    TErrorReport FErrorReport;
    std::unique_ptr<QComboBox> FPrototype;  // the item texts for painting
};

// ---------------------------------------------------------------------------
// Date editor

// A date with the calendar drop-down; public holidays of the open book
// (HoliDayDic) and Sundays in red, Saturdays in blue. Company, school and
// personal days off keep the normal colour: they are not the nation's.
class TDateEditHoliday : public QDateEdit {
    Q_OBJECT
public:
    explicit TDateEditHoliday(QWidget* parent = nullptr);
    // The colour of a day of the shown month; Normal for an ordinary weekday.
    static QColor DayColor(const QDate& Day, const QColor& Normal);
    // Colours the days of Year/Month in the calendar drop-down.
    void ColourMonth(int Year, int Month);
};

// ---------------------------------------------------------------------------
// Category tree picker

// The picker's tree of categories and the entry chosen in it. Each entry
// holds the category's code (Qt::UserRole) and its tree node (NodeRole).
class THimokuTreePicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int NodeRole = Qt::UserRole + 1;
    static constexpr int IconRole = Qt::UserRole + 2;  // index into the picker's image list

    explicit THimokuTreePicker(QWidget* parent = nullptr);
    QTreeWidget* Tree() const { return FTree; }
    QTreeWidgetItem* Selected() const { return FSelected; }
    void SetSelected(QTreeWidgetItem* Item);
    QString Text() const;
    // The icon of an entry of node kind NodeType; -1 kind: no data.
    static int IconIndex(int NodeType, bool Expanded, bool Selected);

signals:
    void SelectionChanged();

private:
    QTreeWidget* FTree;
    QTreeWidgetItem* FSelected = nullptr;
};

// ---------------------------------------------------------------------------
// Pick lists

// What the data module lends the editors.
struct TEditModSources {
    // Runs a SELECT whose first two columns are CODE and NAME.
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

class TEditMod {
public:
    // The credit-card class of BUNRUI.
    static constexpr int CreditBunrui = 59;

    // GetComboCode's list kinds.
    enum TListKind { lkHimoku = 3, lkHinmei = 4, lkShop = 5, lkPerson = 6 };

    explicit TEditMod(TEditModSources Sources = {});
    void SetSources(TEditModSources Sources) { FSources = std::move(Sources); }

    // Amount formats follow the book: two decimals or none.
    void SetFormat(int CurrencyDecimals);
    int GakuDecimals() const { return FGakuDecimals; }

    void SetHimokuCombo(QComboBox* Combo, THimokuListType ListType, TSyuSiIdo SyuSiIdo, bool WithAll,
                        TKariKasi Kari, bool TokubetuShou);
    void SetCreditCombo(QComboBox* Combo, bool WithAll, bool TokubetuShou);
    void SetHinmeiCombo(QComboBox* Combo, THimokuBunrui Bunrui, bool WithAll, int HimokuCode);
    void SetShopCombo(QComboBox* Combo, THimokuBunrui Bunrui, bool WithAll, int HimokuCode);
    void SetPersonCombo(QComboBox* Combo, bool WithAll);
    // Refills Combo from Sql ("すべて" with data 0 first when WithAll, then the
    // non-empty names with their codes) and restores the selection.
    void FillComboFromSql(QComboBox* Combo, const QString& Sql, bool WithAll);

    // Lookup-list forms: a first row of code 0 named "すべて" (WithAll) or
    // nothing, then every row of the query; the first row is chosen.
    void SetHinmeiLookupCombo(QComboBox* Combo, THimokuBunrui Bunrui, bool WithAll, int HimokuCode);
    void SetShopLookupCombo(QComboBox* Combo, THimokuBunrui Bunrui, bool WithAll, int HimokuCode);
    void SetPersonLookupCombo(QComboBox* Combo, bool WithAll);
    void FillLookupFromSql(QComboBox* Combo, const QString& Sql, bool WithAll);
    // The first row of a non-empty list becomes the choice.
    static void SetFirstSelect(QComboBox* Combo);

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
    // visible, not deleted) and every category, both ordered by code.
    void SetDataSet(const std::vector<TEditModHimokuRow>& HimokuRows);
    void CloseDataSet() { FCredit.clear(); }
    const std::vector<std::pair<int, QString>>& CreditList() const { return FCredit; }
    const std::vector<std::pair<int, QString>>& HimokuAllList() const { return FHimokuAll; }
    // Lookups over those lists, code as data.
    QComboBox* CreateCmbCredit(QWidget* Parent) const;
    QComboBox* CreateCmbHimokuAll(QWidget* Parent) const;
    // The memo marks "覚書" "情報" "注意" "重要" with values 0..3.
    static QComboBox* CreateCmbMark(QWidget* Parent);
    // "暦月" and "月度".
    static QComboBox* CreateCmbGetuoKoyomi(QWidget* Parent);
    // The remark: at most 40 characters.
    static QLineEdit* CreateEdBikou(QWidget* Parent);

    // The names of the kinds in order, each with the kind as data.
    static void SetComboItem(QComboBox* Combo, const std::vector<TPayKind>& Kinds);
    // Editors made with this module's current format.
    TMyCalcEdit* CreateCalcGaku(QWidget* Parent) const;
    TEditGakuReadOnly* CreateEditGakuReadOnly(QWidget* Parent) const;
    // Years from MainNendo - 14 to MainNendo + 5, each with the year as data.
    static QComboBox* CreateCmbYear(QWidget* Parent, int MainNendo);
    // The 12 accounting months after closing month SimeTuki, each with its month.
    static QComboBox* CreateCmbGetudo(QWidget* Parent, int SimeTuki);
    QComboBox* CreateCmbPayKind(QWidget* Parent) const;
    QComboBox* CreateCmbZeiAtukai(QWidget* Parent) const;
    QComboBox* CreateCmbCreditPayKind(QWidget* Parent) const;

private:
    TEditModSources FSources;
    int FGakuDecimals = 0;
    std::vector<std::pair<int, QString>> FCredit;
    std::vector<std::pair<int, QString>> FHimokuAll;
};
