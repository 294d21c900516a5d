#pragma once
// The phone edition as tests need it: a phone book is unpacked from its
// backup stream, edited by SQL as the phone would edit it (adopted under a
// terminal identifier; categories, names, vouchers and lines added above
// the book's keys with IDENTKEYs of their own; rows changed with a later
// UPDATETIME; rows deleted softly) and packed again with a creation time.
// Every statement is committed at once; values are bound parameters.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class TPhoneSimulator {
public:
    // Works on the phone book file (an .ib the PC made or one unpacked).
    explicit TPhoneSimulator(QString phoneBookFile);
    const QString& File() const { return FFile; }

    // The phone book inside a backup stream file, written to dbFile.
    static TPhoneSimulator Unpack(const QString& backupFile, const QString& dbFile);
    // Packs the book as the phone sends it, with `created` as its creation
    // time; returns that time as the stream's text ("yyyy/MM/dd HH:mm:ss").
    QString Pack(const QString& backupFile, const QDateTime& created) const;

    // The phone takes the book into use under its terminal identifier.
    void Adopt(const QString& terminalId);
    // The time the phone stamps its next edit with; each edit moves it on
    // by one second.
    void SetClock(const QDateTime& t) { FClock = t; }
    QDateTime Clock() const { return FClock; }

    // A new category (node type 60 unless given) under the next free code;
    // returns the code.
    struct Category {
        QString Name;
        int Bunrui = 2;
        int OyaCode = 2;
        int NodeType = 60;
        QVariant AiteCode;  // NULL unless given
    };
    int AddCategory(const Category& c);
    // A new item, shop (table "SHOP") or person ("PERSON") under the next
    // free code; returns the code. Items get the amount, quantity and tax.
    struct Name {
        QString Table = QStringLiteral("HINMEI");
        QVariant Name;  // NULL allowed
        double Quantity = 1;
        double Gaku = 0;
        int ZeiAtukai = 0;
        QVariant ZeiRitu;
    };
    int AddName(const Name& n);
    // Many at once in one statement: "<prefix>1" .. "<prefix>n", each with
    // its own IDENTKEY and time; return the first code.
    int AddCategories(const QString& prefix, int n, int bunrui = 2, int oyaCode = 2);
    int AddNames(const QString& table, const QString& prefix, int n);
    // A receipt voucher (style 2) and a journal line of its own style
    // under the next free numbers; return the numbers.
    int AddVoucher(const QDate& date, int himokuCode, int shopCode);
    int AddLine(const QDate& date, int style, int kariCode, int kasiCode, double kingaku, int receiptNo = 0);
    // Many receipt vouchers at once, each with `linesEach` lines of its own
    // (kari / kasi, 100 yen each), every row with its own IDENTKEY and time;
    // returns the first voucher number.
    int AddReceipts(const QDate& date, int n, int linesEach, int kariCode, int kasiCode);
    // Sets a column of the row with that key and stamps it with the clock.
    void Change(const QString& table, const QString& keyColumn, int key, const QString& column, const QVariant& value);
    // DELETED := TRUE, stamped with the clock.
    void SoftDelete(const QString& table, const QString& keyColumn, int key);

    void Sql(const QString& text, const QVariantMap& params = {}) const;
    QVariant Value(const QString& text, const QVariantMap& params = {}) const;
    // A block of procedure code whose inputs are "?" bound in order.
    void Block(const QString& text, const QVariantList& values) const;

private:
    int nextKey(const QString& table, const QString& keyColumn) const;
    QDateTime tick();

    QString FFile;
    QDateTime FClock{QDate(2025, 1, 10), QTime(12, 0)};
};
