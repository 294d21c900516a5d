#pragma once
// Writes test folders on the Paradox layer: old books at every data level
// (the sixteen tables, "ZumiVantorData.ini", "MemoRandum.txt"), optionally
// protected by table passwords, first-version folders (eleven tables with
// Japanese names, "Zumika.ini"), and generated books of many years for the
// benches. Rows come from the caller or from a small standard set.
#include "ParadoxTypes.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

// A row by field name (any letter case); fields not named are NULL.
using TOldRow = QVariantMap;
using TOldRows = QList<TOldRow>;

struct TIniValue {
    QString Section, Ident;
    QString Value;  // a null QString removes the value
};

struct TOldBookPlan {
    // Layout of the tables and the level stored in the settings file.
    int DataLevel = 6;
    // False: the settings file has no "DataLevel" value.
    bool StoreDataLevel = true;
    // Tables protected by a password: file name -> password.
    QMap<QString, QString> Passwords;
    // Rows by table file name; a table not listed gets the standard rows,
    // and "AutoInc.db" (when not listed) the highest number of every
    // numbered table.
    QMap<QString, TOldRows> Rows;
    // Tables left out of the folder.
    QStringList Omit;
    // Settings written over (or removed from) the standard ones.
    QList<TIniValue> Settings;
    // "MemoRandum.txt"; empty: no file.
    QString MemoRandum = QStringLiteral("メモ帳です。①髙～ｶﾀｶﾅ\r\n二行目");
    bool MemoRandumUtf8 = false;  // UTF-8 with a byte-order mark instead of CP932
};

// The fields of an old table at a data level: the earlier layouts lack
// later fields and keep fields the upgrade replaced (ZEIKOMI, SHOPCODE, a
// text MEMO, an auto-increment DATANO in "DateList.db").
zk::px::TParadoxFields OldTableFields(const QString& fileName, int dataLevel);
// The standard rows of a table at a data level (fields a layout lacks are
// dropped; a diary text that layout keeps as text fits its 240 bytes).
TOldRows StandardRows(const QString& fileName, int dataLevel = 6);
// The standard settings of a book at `dataLevel`.
QList<TIniValue> StandardSettings(int dataLevel);

// Writes one table of an old book; `password` protects it when not empty.
// A keyed table whose rows repeat a key is written without its primary
// index, as a book whose index was lost.
void WriteOldTable(const QString& folder, const QString& fileName, int dataLevel, const TOldRows& rows,
                   const QString& password = {});
// Writes a whole old book into `folder` (made when missing).
void WriteOldBook(const QString& folder, const TOldBookPlan& plan = {});
// Writes a settings file of name=value lines in CP932 with CRLF.
void WriteSettingsFile(const QString& path, const QList<TIniValue>& values);
// Writes "MemoRandum.txt" (CP932, or UTF-8 with a byte-order mark).
void WriteMemoRandum(const QString& folder, const QString& text, bool utf8);

// An old book of `years` years: about 10 000 journal lines a year, a diary
// entry every third day, budgets, masters and lists to match.
void GenerateOldBook(const QString& folder, int years);

// ---- first-version folders

struct TFirstVersionPlan {
    // Rows by table file name ("支出データ.db"...); a table not listed is written empty.
    QMap<QString, TOldRows> Rows;
    bool DetailedItems = true;  // "品名.db" with "詳細品名"
    QStringList Omit;
    QList<TIniValue> Settings;  // "Zumika.ini"; empty: the standard ones
};

// The eleven table files of a first-version folder, in the order they are tested.
QStringList FirstVersionTables();
zk::px::TParadoxFields FirstVersionFields(const QString& fileName, bool detailedItems = true);
void WriteFirstVersionFolder(const QString& folder, const TFirstVersionPlan& plan = {});
