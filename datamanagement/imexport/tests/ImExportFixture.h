/*
 * Gives the import and export tests a book they can fill line by line and dialogs that answer from
 * queues. A test names just the columns it cares about; line and header add plain values for the
 * rest and hand the map to insert, which builds the statement from its keys. The dialogs note each
 * question before they answer, so a test can also prove that nothing was asked. Answers must be
 * queued before the import step that asks for them.
 */
#pragma once
// An open book with a few journal lines and vouchers written by SQL, the
// import's dialogs scripted, and helpers to read files and the book.
#include "CodeConvert.h"
#include "ImExport.h"
#include "ImportCore.h"
#include "OpenBookFixture.h"

#include <QFile>
#include <deque>

// An empty queue answers nullopt, the same as a queued nullopt, so an unexpected question does not
// block the test but is found in the asked lists.
class ScriptedImportDialogs : public zk::imexport::IImportDialogs {
public:
    std::deque<std::optional<zk::imexport::THimokuAnswer>> himoku;
    std::deque<std::optional<int>> zei;
    QStringList askedHimoku, askedZei;
    std::optional<zk::imexport::THimokuAnswer> SelectHimoku(zk::imexport::TCodeConvert&,
                                                             const zk::imexport::THimokuQuestion& q) override
    {
        askedHimoku << q.FromName;
        if (himoku.empty()) return std::nullopt;
        // Copied before the pop, which destroys the element at the front.
        auto a = himoku.front();
        himoku.pop_front();
        return a;
    }
    std::optional<int> SelectZei(const QString& fromName) override
    {
        askedZei << fromName;
        if (zei.empty()) return std::nullopt;
        auto a = zei.front();
        zei.pop_front();
        return a;
    }
};

class ImExportFixture : public OpenBookFixture {
protected:
    // A journal line; unnamed columns get plain values.
    void line(QVariantMap v)
    {
        // DATANO and RECDATE have no default and must come from the caller. An empty QVariant
        // stands for NULL.
        const QVariantMap d{{"GYONO", 0},        {"KARICODE", 101},    {"KASICODE", 100},     {"KINGAKU", 100},
                            {"QUANTITY", 1},     {"ZEIATUKAI", 0},     {"ZEIRITU", QVariant()}, {"HINMEICODE", 0},
                            {"SHOPCODE", 0},     {"PERSONCODE", 0},    {"BIKOU", QVariant()}, {"RESERVED", false},
                            {"RECEIPTNO", 0},    {"RECKIND", 1},       {"STYLE", 1},          {"ORIGIN", 1},
                            {"CREDITGETUDO", QVariant()}, {"PAYGETUDO", QVariant()}, {"PAYDATANO", QVariant()},
                            {"PAYKIND", 0},      {"RESERVEGETUDO", QVariant()}, {"FIXED", false},
                            {"DELETED", false},  {"IDENTKEY", 7},      {"UPDATEUSER", "u"},
                            {"UPDATETIME", QDateTime(QDate(2024, 4, 1), QTime(10, 0))}};
        // Only missing keys are added: inserting into the map replaces an existing value, and the
        // caller's would be lost. The map is passed by value, so the caller's own stays as it was.
        for (auto it = d.begin(); it != d.end(); ++it)
            if (!v.contains(it.key())) v.insert(it.key(), it.value());
        insert("SIWAKE", v);
    }
    void header(QVariantMap v)
    {
        const QVariantMap d{{"RECDATE", QDate(2024, 4, 1)}, {"HIMOKUCODE", QVariant()}, {"SHOPCODE", QVariant()},
                            {"BIKOU", QVariant()}, {"STYLE", 2}, {"ORIGIN", 1}, {"GETUDO", QVariant()},
                            {"RECKIND", 1}, {"DELETED", false}, {"IDENTKEY", 9}, {"UPDATEUSER", "u"},
                            {"UPDATETIME", QDateTime(QDate(2024, 4, 1), QTime(10, 0))}};
        for (auto it = d.begin(); it != d.end(); ++it)
            if (!v.contains(it.key())) v.insert(it.key(), it.value());
        insert("SIWAKE_HEADER", v);
    }
    void insert(const char* table, const QVariantMap& v)
    {
        // Columns and placeholders grow in one loop and stay in step: GYONO and KINGAKU give
        // (GYONO,KINGAKU) and (:GYONO,:KINGAKU). The values are bound by these names.
        QStringList cols, params;
        for (auto it = v.begin(); it != v.end(); ++it) {
            cols << it.key();
            params << u':' + it.key();
        }
        sql(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(QLatin1String(table), cols.join(u','), params.join(u',')),
            v);
    }
    static QByteArray readAll(const QString& name)
    {
        QFile f(name);
        // A file that cannot be opened reads as empty, just like an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile f(name);
        // A failed assertion leaves only this function, and the test itself goes on. The file is
        // closed when f goes out of scope, so the bytes can be read after the return.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Replaces the open book with a fresh copy of the new book.
    void freshBook()
    {
        // The book is closed before its file is removed and copied anew. Lines written earlier are
        // gone afterwards.
        dm.LogOut(false, true);
        QFile::remove(file);
        ASSERT_TRUE(zk::test::CopyNewBook(file));
        ASSERT_TRUE(dm.OpenKakeibo(QString()));
    }
    int count(const QString& text, const QVariantMap& params = {}) { return value(text, params).toInt(); }

    // Tests pass its address to the import core; as a member of the fixture it outlives a core
    // made in the test body.
    ScriptedImportDialogs dialogs;
};
