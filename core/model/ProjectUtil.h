#pragma once
// Small routines the book's screens and data code share: closing periods and
// month stepping in fiscal years, amount texts and amount formulas, LIKE
// patterns and SQL parameter embedding, the equinox days of the holiday
// calendar, picture streams for the diary, and the identity values of a book.
#include "Currency.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>

class QIODevice;

// ---------------------------------------------------------------------------
// Dates. Invalid years, months or days raise zk::EConvertError.

// The closing date of a month for a closing day: the last day of the month
// when Day is 0, 31 or not smaller than the month's length, else that day.
QDate GetSimebiDate(int Year, int Month, int Day);
// The closing period that ends in Year/Month for ClosingDay. 0 or 31: the
// whole month. Otherwise from the day after the previous month's closing date
// to this month's closing date. False (Start and End untouched) for a closing
// day of 32 or more or a date that does not exist.
bool GetSimebiKikan(QDate& Start, QDate& End, int Year, int Month, int ClosingDay);
// One month forward / back in a fiscal year that ends with month SimeTuki
// (1..12); Year is the fiscal-year number and changes when the step crosses
// the year's end.
void IncNendoMonth(int& Year, int& Month, int SimeTuki);
void DecNendoMonth(int& Year, int& Month, int SimeTuki);
// The date with Day limited to the month's length; Day 0 or below is an error.
QDate EncodeDateClampDay(int Year, int Month, int Day);
// Whole days from B to A (A - B); the time of day is ignored.
qint64 DayDiff(const QDate& A, const QDate& B);
qint64 DayDiff(const QDateTime& A, const QDateTime& B);
// The vernal and autumnal equinox days (national holidays), by the usual
// approximation for 1980..2099; 21 March and 23 September outside it.
QDate GetSyunbunDate(int Year);
QDate GetSyuubunDate(int Year);
// "2024年3月" (or "2024/3", or any date of the month) -> the first day of that
// month. Raises zk::EConvertError when the text names no month.
QDate NenGetuStrToDate(const QString& Text);

// ---------------------------------------------------------------------------
// Amounts

// The amount with the book's currency decimals, "," between thousands, no symbol.
QString GakuToStr(zk::Currency Amount);
// The value of a text typed into an amount cell. Empty gives 0. With
// UseFormula one operation is evaluated: "1000*1.08", "/3", "-500" (subtracts
// from Current), "-5-3"; an operator in first place takes Current as its left
// side. Raises zk::EMathError "0で除算できません。" or "計算できません。" and
// zk::EConvertError "式が正しくありません。".
zk::Currency CalcFormula(const QString& Text, bool UseFormula, zk::Currency Current);
// Checks a value typed into an amount cell (a text, a number or a
// zk::Currency) and returns it as an amount; raises zk::EConvertError with
// the cell's message when it is no amount or outside the amount bounds.
zk::Currency CheckInputGaku(const QVariant& Value);
// The largest and smallest amount a cell accepts.
inline constexpr zk::Currency MaxInputGaku = zk::Currency::fromRaw(922337203685477580);   //  92233720368547.758
inline constexpr zk::Currency MinInputGaku = zk::Currency::fromRaw(-92233720368547758);   // -9223372036854.7758
// True when the text reads as an integer other than -1.
bool IsNumberText(const QString& Text);

// ---------------------------------------------------------------------------
// Text and SQL

// Folder + "/" (unless it already ends with one) + FileName; an empty folder
// gives FileName alone.
QString JoinPath(const QString& Folder, const QString& FileName);
// The leading characters of Text that fit into N bytes of CP932; a character
// is never split.
QString LeftByteStr(const QString& Text, int N);

// Text as an SQL string literal: in single quotes, inner single quotes
// doubled. Every literal this module builds from text goes through it.
QString QuotedSqlStr(const QString& Text);
// A quoted LIKE literal for a prefix / substring search. When the text holds
// "%", each "%" is escaped as "^%" (and each "^" doubled, which the ESCAPE
// clause requires) and " ESCAPE '^'" follows the literal. "_" keeps its
// wildcard meaning.
QString MakeLikeForward(const QString& Text);
QString MakeLikeContains(const QString& Text);
// The same for a query parameter: Pattern is "%" + text + "%", escaped as
// above with Escape " ESCAPE '^'" (else Escape empty). With MaxLen not 0 the
// text is cut so that the whole pattern stays within MaxLen characters.
void MakeLikeParam(const QString& Text, QString& Escape, int MaxLen, QString& Pattern);

enum class TSqlParamType { String, SmallInt, Integer, Other };

struct TSqlParam {
    QString Name;
    TSqlParamType DataType = TSqlParamType::Other;
    QVariant Value;  // invalid or null: SQL NULL
};
using TSqlParams = QList<TSqlParam>;

// Puts the string, small-integer and integer parameters into the SQL text in
// place of ":" + name (letter case ignored, whole names only, never inside
// quoted literals, quoted names or comments) and removes them from Params;
// other parameters stay. A name given twice takes the later value. Raises
// zk::EConvertError when an integer parameter holds no integer.
QString EmbedSqlParams(const QString& Sql, TSqlParams& Params);
// True when either list is missing, else when both have the same names (case
// ignored) and equal values position by position.
bool SameParams(const TSqlParams* A, const TSqlParams* B);

// ---------------------------------------------------------------------------
// Pictures. Every routine returns an empty array for "no picture" and reports
// its failures through the picture error report instead of raising.

using TImageErrorReport = std::function<void(const QString&)>;
// Replaces the picture error report (process wide); an empty function
// restores the default, a qWarning.
void SetImageErrorReport(TImageErrorReport Report);

// The longest side of a diary thumbnail.
inline constexpr int ThumbnailLimit = 80;

// A JPEG stream for storage. A picture whose longer side is below Limit is
// kept as it is when it is a JPEG and re-encoded as JPEG otherwise; a larger
// one (or one equal to Limit) is scaled so that its longer side is Limit and
// Shrunk is set. Limit 0 or below never scales. The device is read from its
// start.
QByteArray MakeImageStream(const QByteArray& Source, int Limit, bool& Shrunk);
QByteArray MakeImageStream(QIODevice* Source, int Limit, bool& Shrunk);
// MakeImageStream of a picture file (.bmp, .jpg, .jpeg, .gif, .png); a
// missing file gives none silently, another kind of file reports
// "サポート外の画像形式です。".
QByteArray LoadImageFileStream(const QString& FileName, int Limit, bool& Shrunk);
// Image := MakeImageStream, Thumbnail := its ThumbnailLimit thumbnail.
void MakeImageAndThumbnail(const QByteArray& Source, int Limit, QByteArray& Image, QByteArray& Thumbnail, bool& Shrunk);
void MakeImageAndThumbnail(QIODevice* Source, int Limit, QByteArray& Image, QByteArray& Thumbnail, bool& Shrunk);
// MakeImageStream without the shrunk flag.
QByteArray MakeThumbnailStream(const QByteArray& Source, int Limit);

// ---------------------------------------------------------------------------
// Program and book identity

// The program's version (QCoreApplication::applicationVersion), trimmed; empty when unset.
QString GetFileVersionStr();
// A new book's DataBaseID: a new GUID in upper case with braces and hyphens (38 characters).
QString MakeDataBaseID();
// A book's IDENTKEY: a random n with 0 <= n < 2000000000.
qint32 MakeIdentKey();
