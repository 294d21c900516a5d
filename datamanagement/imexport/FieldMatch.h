#pragma once
// The field mapping of a delimited import without its window: which column
// of the file fills which field of the import table, how the file is
// written, the checks before reading, the category conversion list, and
// the ".zxf" file that keeps a mapping for the next import.
#include "CodeConvert.h"
#include "ImportCore.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zk::imexport {

inline const QString UnusedFieldName = QStringLiteral("未使用");
// The conversion names a column can take, in list order, and the
// import-table field each fills.
const QStringList& HenkanNames();
const QStringList& HenkanFields();

// The items of the six format controls.
const QStringList& FieldNameItems();  // 一行目にフィールド名
const QStringList& KakoiItems();      // 文字列の囲い記号
const QStringList& DateItems();       // 日付の形式
const QStringList& KugiriItems();     // 区切り記号
const QStringList& ThousandItems();   // 数字の桁区切り
const QStringList& CurrencyItems();   // 通貨記号

// The item index of each format control.
struct TFieldMatchChoices {
    int FieldName = 0;
    int Kugiri = 0;
    int Kakoi = 0;
    int Date = 0;
    int Thousand = 0;
    int CurrencyString = 0;
    bool operator==(const TFieldMatchChoices&) const = default;
};

// One line of the mapping list: the input field name and its conversion name.
struct TFieldRow {
    QString Key;
    QString Value;
    bool operator==(const TFieldRow&) const = default;
};

// One position of the category converter as the conversion list shows it.
struct TMatchRow {
    int ArrayIndex = 0;
    int ToCode = 0;
    QString FromName;
    QString ToName;
    int ToSyuSiIdo = 0;
    int ToKariKasi = 0;
    bool ToVisible = true;
    int ToZeiAtukai = 0;
    bool operator==(const TMatchRow&) const = default;
};
using TMatchList = std::vector<TMatchRow>;

// The converter's positions 0 to LastIndex.
TMatchList FillMatchList(const THimokuConvert& conv);
// Rebuilds the converter from the list (nothing for an empty list): row i
// is position i, unknown to the book (code -1) except the sundry account.
// Position 0 stays the empty name.
void LoadConverterFromMatchList(const TMatchList& list, THimokuConvert& conv);

// The conversion list's display and edit texts.
QString MatchSyuSiIdoText(int value);
int MatchSyuSiIdoValue(const QString& text);
QString MatchKariKasiText(int syuSiIdo, int value);  // only for an account
int MatchKariKasiValue(const QString& text);
QString MatchZeiText(int value);
int MatchZeiValue(const QString& text, int old);  // an unknown text keeps `old`

// What a ".zxf" file holds.
struct TFieldMatchSettings {
    QList<TFieldRow> Rows;
    TFieldMatchChoices Choices;
    TMatchList MatchList;
    QStringList ZeiKeyWords;
    QString AiteName;
};
inline const QString FieldMatchLoadFailed = QStringLiteral("設定の呼び出しに失敗しました．");
inline constexpr int FieldRowMaxLength = 40;

// Writes the file whole; false when it cannot be written.
bool SaveFieldMatchFile(const QString& path, const TFieldMatchSettings& s);
// The file read and checked whole (its mark, every row, every choice within
// its control's items, every conversion-list row); nullopt when any of it
// fails, so a caller changes nothing.
std::optional<TFieldMatchSettings> LoadFieldMatchFile(const QString& path);

// The mapping frame's state over the file's text.
class TFieldMatch {
public:
    void SetImportText(const QString& text);
    TFieldMatchChoices& Choices() { return m_choices; }
    const TFieldMatchChoices& Choices() const { return m_choices; }
    // The format as the six controls stand (no columns).
    TDelimitedOptions ReadOptions() const;

    // One row per field of the file's first line, every one unused; the
    // message when the line has two fields or fewer (the list is empty).
    QString FillFieldList();
    const QList<TFieldRow>& Rows() const { return m_rows; }
    void SetRows(const QList<TFieldRow>& rows) { m_rows = rows; }
    // Each conversion name is used by one row: another row holding it goes back to unused.
    void SetValue(int row, const QString& name);

    struct TPreview {
        QList<QStringList> Lines;  // the data lines' fields
        QString Error;             // a line with more fields than the list
    };
    TPreview FillPreview(int maxLines) const;

    // Sets the format and the column indexes into `out`; empty when the
    // mapping can be read, else the first failing check's message.
    QString CheckField(TDelimitedOptions& out) const;

private:
    QStringList firstLines(int count) const;
    QString m_text;
    TFieldMatchChoices m_choices;
    QList<TFieldRow> m_rows;
};

}  // namespace zk::imexport
