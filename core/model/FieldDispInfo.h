#pragma once
// Captions and width samples of database columns, shared by every grid and
// data-aware control: one table keyed by the upper-case field name. The item,
// shop, person and remark captions follow the names the user chose in the
// book's settings; users' column widths live in the per-user settings store.
//
// The grids and the stores reach this code through small interfaces (a column
// view, a width store, a book-setting reader), so the table works, and is
// tested, without any widget suite or database. Main thread only.
#include "Exceptions.h"

#include <QFontMetrics>
#include <QHash>
#include <QString>

#include <functional>

class TFieldDispInfo {
public:
    QString Caption;        // the column header
    QString CalcWidthText;  // a sample of the widest expected content
};

// The one dictionary from upper-case field name to its display information,
// filled with the built-in table on first use.
QHash<QString, TFieldDispInfo>& FieldDispInfoDic();
// Refills the dictionary with the built-in table, dropping renamed captions.
void ResetFieldDispInfoDic();

// Adds an entry under the upper-cased name; a name already present is refused
// with zk::EAssertionFailed.
void AddFieldDispInfo(const QString& FieldName, const QString& Caption, const QString& CalcWidthText);

// Reads a text of the book's SETTING table: (section, key, default) -> value;
// a missing key is written with its default by the reader.
using TBookSettingReader = std::function<QString(const QString& section, const QString& key, const QString& def)>;

// Renames the item, shop, person and remark captions after the book's
// settings ("State" "TitleHinmeiName", "TitleShopName", "TitlePersonName",
// "TitleBikou"); an empty value leaves that row's captions as they are.
void LoadFieldTitles(const TBookSettingReader& ReadSetting);

// The caption of the upper-cased field name; empty when it is not in the table.
QString GetFieldCaption(const QString& FieldName);

// Sets the display label of every field of a dataset that is in the table.
// The dataset's controls are disabled during the change and enabled again
// afterwards, also when it fails. Works on any dataset with FieldCount(),
// Fields(i) (FieldName(), SetDisplayLabel()), DisableControls() and
// EnableControls(), such as TClientDataSet.
template <class DataSet>
void SetFieldDisplayLabels(DataSet& Data)
{
    struct Controls {
        DataSet& d;
        explicit Controls(DataSet& ds) : d(ds) { d.DisableControls(); }
        ~Controls() { d.EnableControls(); }
    } controls(Data);
    const auto& dic = FieldDispInfoDic();
    for (int i = 0; i < Data.FieldCount(); ++i) {
        auto& field = Data.Fields(i);
        const auto it = dic.constFind(field.FieldName().toUpper());
        if (it != dic.constEnd()) field.SetDisplayLabel(it->Caption);
    }
}

// ---------------------------------------------------------------------------
// Grid columns

// What the captions and widths need of a grid view (a table or a banded one).
class IFieldGridView {
public:
    virtual ~IFieldGridView() = default;
    virtual QString ViewName() const = 0;
    virtual int ColumnCount() const = 0;
    // The field the column shows; empty for an unbound column.
    virtual QString ColumnFieldName(int Column) const = 0;
    virtual void SetColumnCaption(int Column, const QString& Caption) = 0;
    virtual int ColumnWidth(int Column) const = 0;
    virtual void SetColumnWidth(int Column, int Width) = 0;
    // The font the view's cells are measured in.
    virtual QFontMetrics CanvasFontMetrics() const = 0;
    // One update of the view around a change of many columns.
    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}
};

// Integer values of the per-user settings store.
class IColumnWidthStore {
public:
    virtual ~IColumnWidthStore() = default;
    virtual int ReadInteger(const QString& Section, const QString& Ident, int Default) = 0;
    virtual void WriteInteger(const QString& Section, const QString& Ident, int Value) = 0;
    // The widths of many columns at one moment: the store may hold its
    // writes back until EndWrites, which writes them together and raises what
    // a single write would; AbandonWrites ends them without raising.
    virtual void BeginWrites() {}
    virtual void EndWrites() {}
    virtual void AbandonWrites() {}
};

// BeginWrites for a scope: Commit ends them, an exception abandons them.
class TColumnWidthWrites {
public:
    explicit TColumnWidthWrites(IColumnWidthStore& Store) : FStore(Store) { FStore.BeginWrites(); }
    ~TColumnWidthWrites()
    {
        if (!FDone) FStore.AbandonWrites();
    }
    TColumnWidthWrites(const TColumnWidthWrites&) = delete;
    TColumnWidthWrites& operator=(const TColumnWidthWrites&) = delete;
    void Commit()
    {
        FDone = true;
        FStore.EndWrites();
    }

private:
    IColumnWidthStore& FStore;
    bool FDone = false;
};

// The width of a field's column for Blanks trailing blanks (one less for
// ZEIATUKAI and ZEIRITU): the wider of the caption and the sample text, each
// followed by the blanks. -1 when the field is not in the table.
int CalcFieldColumnWidth(const QString& FieldName, int Blanks, const QFontMetrics& Metrics);

// Captions of every column bound to a field of the table, in one update.
void SetColumnCaptions(IFieldGridView& View);
// Widths of every such column (CalcFieldColumnWidth); other columns keep theirs.
void SetColumnWidths(IFieldGridView& View, int Blanks);
// Stores every column's width under Section, ident = view name + field name.
void SaveColumnWidths(const QString& Section, const IFieldGridView& View, IColumnWidthStore& Store);
void SaveColumnWidth(const QString& Section, const IFieldGridView& View, int Column, IColumnWidthStore& Store);
// Every column's width from the store, its current width being the default.
void LoadColumnWidths(const QString& Section, IFieldGridView& View, IColumnWidthStore& Store);
