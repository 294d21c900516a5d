#pragma once
// The plainer editors the screens share beside the amount and list editors:
// the rich text, pictures kept as JPEG, check boxes over stored values,
// numbers that are not money (quantities, tax rates), the icons of the memo
// marks and of the category picker, and the grid delegates over them.
//
// Every grid delegate here can refuse what the user typed: the cell then
// stays in edit and the message goes to the delegate's error report (a
// message box when none is set).
#include <QByteArray>
#include <QCheckBox>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QVariant>

#include <functional>
#include <optional>

class QMenu;

// ---------------------------------------------------------------------------
// Icons

// The memo marks: 0 覚書, 1 情報, 2 注意, 3 重要 (a null icon for others).
QIcon EditModMarkIcon(int Index);
// The category picker's pictures by the index THimokuTreePicker::IconIndex
// answers: 0/1 a category group closed/open, 2/3 a category (3 chosen),
// 5/6 a classification closed/open.
QIcon EditModHimokuIcon(int Index);

// ---------------------------------------------------------------------------
// Grid delegates that can keep a cell in edit

class TEditModCheckingDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using TErrorReport = std::function<void(const QString&)>;
    explicit TEditModCheckingDelegate(QObject* parent = nullptr);
    // Where a refusal's message goes; without one it is shown to the user.
    void SetErrorReport(TErrorReport Report) { FErrorReport = std::move(Report); }
    // The text the cell shows (what exports and searches see too).
    QString CellText(const QModelIndex& Index) const;
    // Whether the editor's text may go into the model; a refusal's message
    // is reported. For a view that ends an edit by its own keys before the
    // delegate sees them.
    bool AcceptsEditor(QWidget* Editor, bool Report = true);

protected:
    // Whether the editor's text may go into the model; Error is the message
    // for the user (empty: refuse without a message).
    virtual bool CheckEditor(QWidget* Editor, QString& Error) const = 0;
    // Editors in which Enter breaks the line instead of ending the edit.
    virtual bool EnterIsText(QWidget*) const { return false; }
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void report(const QString& Error);
    TErrorReport FErrorReport;
    bool FReporting = false;
};

// A cell edited by an editor made and read through functions: how the
// shared editors without their own delegate (dates, numbers, memos, the
// remark) go into grids.
class TEditModDelegate : public TEditModCheckingDelegate {
    Q_OBJECT
public:
    struct TKind {
        std::function<QWidget*(QWidget* Parent)> Create;
        std::function<void(QWidget* Editor, const QVariant& Value)> Load;
        // The model's new value; nullopt refuses it with Error.
        std::function<std::optional<QVariant>(QWidget* Editor, QString& Error)> Save;
        // The cell's text; without it Qt's own.
        std::function<QString(const QVariant& Value)> Text;
        Qt::Alignment Alignment = {};
        bool EnterIsText = false;  // memos: Enter breaks the line
    };
    explicit TEditModDelegate(TKind Kind, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    QString displayText(const QVariant& value, const QLocale& locale) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool CheckEditor(QWidget* Editor, QString& Error) const override;
    bool EnterIsText(QWidget*) const override { return FKind.EnterIsText; }

private:
    TKind FKind;
};

// ---------------------------------------------------------------------------
// Rich text

// The formatted memo: left-aligned, tabs typed into the text, the input
// method open, and the selection still shown when the focus is elsewhere
// (a search marks what it found).
class TRichEditBox : public QTextEdit {
    Q_OBJECT
public:
    explicit TRichEditBox(QWidget* parent = nullptr);
};

// ---------------------------------------------------------------------------
// Pictures

// A picture kept as JPEG bytes (what the book stores), drawn scaled to fit
// with its proportions, with a pop-up menu to cut, copy, paste, delete,
// load and save it. An empty one shows its caption.
class TEditModImage : public QFrame {
    Q_OBJECT
public:
    // Chooses a file to load (Save false) or to save to; empty: cancelled.
    using TFileChooser = std::function<QString(bool Save)>;

    explicit TEditModImage(QWidget* parent = nullptr);

    QByteArray Picture() const { return FJpeg; }
    // Any picture Qt can read; stored as JPEG. False, nothing changed, for
    // bytes that are no picture.
    bool SetPicture(const QByteArray& Data);
    QImage Image() const { return FImage; }
    void SetImage(const QImage& Image);
    bool IsEmpty() const { return FImage.isNull(); }
    void Clear();

    void SetCaption(const QString& Caption);
    QString Caption() const { return FCaption; }
    // Small pictures drawn larger as well (else only larger ones shrink).
    void SetStretch(bool Stretch);
    void SetFileChooser(TFileChooser Chooser) { FFileChooser = std::move(Chooser); }

    void CutToClipboard();
    void CopyToClipboard();
    void PasteFromClipboard();
    // Raise zk::Exception with the message for the user.
    void LoadFromFile(const QString& File);
    void SaveToFile(const QString& File) const;
    void Load();  // asks for the file; a failure is shown to the user
    void Save();
    // The pop-up menu's commands, enabled as they apply now.
    QMenu* CreatePopupMenu(QWidget* Parent);

    static QByteArray ToJpeg(const QImage& Image);

signals:
    // The picture was changed by the user or by the program.
    void PictureChanged();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    QImage FImage;
    QByteArray FJpeg;
    QString FCaption;
    bool FStretch = true;
    TFileChooser FFileChooser;
};

// Grid cells holding a picture's bytes: drawn as a thumbnail, not edited
// in the cell.
class TEditModImageDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return nullptr;
    }
};

// ---------------------------------------------------------------------------
// Check boxes over stored values

// Which stored value means checked: 1 and 0 for a character flag, False and
// True for an inverted Boolean. Values compare by their text, so a stored
// "1" and an integer 1 are the same; anything else shows unchecked.
struct TCheckValues {
    QVariant Checked;
    QVariant Unchecked;
    bool IsChecked(const QVariant& Value) const;
    QVariant ValueOf(bool Checked) const;
};

class TCheckValueBox : public QCheckBox {
    Q_OBJECT
public:
    explicit TCheckValueBox(TCheckValues Values, QWidget* parent = nullptr);
    QVariant Value() const { return FValues.ValueOf(isChecked()); }
    void SetValue(const QVariant& Value) { setChecked(FValues.IsChecked(Value)); }

private:
    TCheckValues FValues;
};

// Grid cells showing a check box; a click or the space bar toggles the
// stored value at once.
class TCheckValueDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TCheckValueDelegate(TCheckValues Values, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return nullptr;
    }
    const TCheckValues& Values() const { return FValues; }

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    TCheckValues FValues;
};

// ---------------------------------------------------------------------------
// Numbers that are not money

// A quantity or a tax rate: right-aligned, the input method closed, digits,
// one "." and (when negatives are allowed) a leading "-". The value keeps
// Precision significant digits and is held within the limits.
class TNumberEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TNumberEdit(QWidget* parent = nullptr);

    void SetPrecision(int Digits) { FPrecision = Digits; }  // 0: as the double holds it
    int Precision() const { return FPrecision; }
    void SetDecimals(int Decimals);  // places shown; -1: as many as the value needs
    int Decimals() const { return FDecimals; }
    void SetMinValue(std::optional<double> Value) { FMin = Value; }
    void SetMaxValue(std::optional<double> Value) { FMax = Value; }

    std::optional<double> Value() const { return FValue; }
    void SetValue(std::optional<double> Value);
    // Reads the text: blank is no value, a number is rounded to the
    // precision and held within the limits; false, with the last value shown
    // again, for a text that is no number.
    bool PostText();

    // The value a text stands for under these rules; nullopt for a blank.
    // Raises zk::EConvertError for a text that is no number.
    std::optional<double> TextToValue(const QString& Text) const;
    QString FormatNumber(double Value) const;
    static bool AcceptsChar(const QString& Text, int SelStart, int SelLength, QChar Ch, bool AllowNegative);

signals:
    void ValueChanged();

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;

private:
    std::optional<double> FValue;
    int FPrecision = 0;
    int FDecimals = -1;
    std::optional<double> FMin;
    std::optional<double> FMax;
};
