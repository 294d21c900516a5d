#pragma once
// A PC book made by the book creator with its sample data, a voucher, a
// diary day and a memo, registered as "わが家"; the work folder of this
// test; scripted prompts; the update user "tester".
#include "AppRegistry.h"
#include "AppSettingsReset.h"
#include "BookList.h"
#include "CommonState.h"
#include "ConnectionString.h"
#include "DatModNewChild.h"
#include "Prompt.h"
#include "Query.h"
#include "SyncFiles.h"
#include "SyncProgress.h"
#include "TestBook.h"
#include "TestSupport.h"
#include "Transaction.h"

#include <QDir>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(TOdsVersion v, std::ostream* os)
{
    *os << int(v);
}
inline void PrintTo(const QVariant& v, std::ostream* os)
{
    *os << (v.isValid() ? v.toString().toStdString() : std::string("NULL"));
}

// The message of what `f` raises, empty when it raises nothing.
inline QString Raised(const std::function<void()>& f)
{
    try {
        f();
    } catch (const zk::Exception& e) {
        return e.message();
    }
    return {};
}

// What a make reports, in order; the rows of a copy as one "rows" entry.
class RecordedProgress : public ISyncProgress {
public:
    void SetStatusText(const QString& text) override
    {
        events << QStringLiteral("status ") + text;
        if (onStatus) onStatus(text);
    }
    void SetProgressVisible(bool visible) override { events << (visible ? QStringLiteral("show") : QStringLiteral("hide")); }
    void SetProgressMax(int max) override
    {
        events << QStringLiteral("max %1").arg(max);
        lastMax = max;
    }
    void SetProgress(int position) override
    {
        // Row by row only the last position of a run counts.
        if (!events.isEmpty() && events.last().startsWith(QLatin1String("at ")) && position == lastAt + 1)
            events.last() = QStringLiteral("at %1").arg(position);
        else
            events << QStringLiteral("at %1").arg(position);
        lastAt = position;
    }
    void ProcessMessages() override { ++processed; }

    QStringList statuses() const
    {
        QStringList s;
        for (const QString& e : events)
            if (e.startsWith(QLatin1String("status "))) s << e.mid(7);
        return s;
    }

    QStringList events;
    int processed = 0;
    std::function<void(const QString&)> onStatus;

private:
    int lastMax = 0, lastAt = -10;
};

// Statements on a book file through a connection of their own, committed at once.
class BookFile {
public:
    explicit BookFile(QString file) : m_file(std::move(file)) {}
    void sql(const QString& text, const QVariantMap& params = {}) const
    {
        zk::db::Connection c(params_());
        c.open();
        zk::db::Query q(c);
        q.setSql(text);
        // The statement takes the values it names.
        for (auto it = params.begin(); it != params.end(); ++it)
            if (zk::db::Param* p = q.findParam(it.key())) p->setValue(it.value());
        q.execute();
    }
    // Each row as one text of its values.
    QStringList rows(const QString& text) const
    {
        zk::db::Connection c(params_());
        c.open();
        zk::db::Query q(c);
        q.setSql(text);
        q.open();
        QStringList out;
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < q.fieldCount(); ++i) {
                const zk::db::Field& f = q.field(i);
                values << (f.isNull() ? QStringLiteral("<null>")
                                      : (f.type() == zk::db::FieldType::BinaryBlob ? QString::fromLatin1(f.asBytes().toHex())
                                                                                    : f.asVariant().toString()));
            }
            out << values.join(u'|');
        }
        return out;
    }
    QVariant value(const QString& text) const
    {
        const QStringList r = rows(text);
        return r.isEmpty() ? QVariant() : QVariant(r.first());
    }
    const QString& file() const { return m_file; }

private:
    zk::db::ConnectionParams params_() const
    {
        zk::db::ConnectionParams p;
        p.database = m_file;
        return p;
    }
    QString m_file;
};

// Adds a voucher of two journal lines (voucher number `no`, lines no*10 and
// no*10+1), a diary day and a memo to a book.
inline void AddVoucherDiaryAndMemo(const BookFile& book, int no)
{
    const QVariantMap v{{QStringLiteral("NO"), no}, {QStringLiteral("L1"), no * 10}, {QStringLiteral("L2"), no * 10 + 1}};
    book.sql(QStringLiteral("INSERT INTO SIWAKE_HEADER (DATANO, RECDATE, HIMOKUCODE, SHOPCODE, BIKOU, STYLE, ORIGIN, "
                            "GETUDO, RECKIND, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (:NO, '2024-05-01', "
                            "101, 101, 'スーパーで', 2, 1, '2024-05-01', 0, FALSE, 11, 'tester', '2024-05-01 10:00:00')"),
             v);
    for (const char* line : {"L1", "L2"})
        book.sql(QStringLiteral("INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, QUANTITY, "
                                "HINMEICODE, SHOPCODE, PERSONCODE, BIKOU, RESERVED, RECEIPTNO, STYLE, ORIGIN, DELETED, "
                                "IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (:%1, '2024-05-01', 1, 101, 1, 1234.5678, 1, "
                                "0, 101, 0, '牛乳', FALSE, :NO, 2, 1, FALSE, 12, 'tester', '2024-05-01 10:00:00')")
                     .arg(QLatin1String(line)),
                 v);
}

class PhoneBookFixture {
protected:
    void setUpBook()
    {
        savedUser = UpdateUserName;
        UpdateUserName = QStringLiteral("tester");
        zk::test::ResetAppSettings();
        AppSettings().WriteString(SyncKeys::Section, SyncKeys::WorkDir, workFolder());
        pcFile = folder.file(QStringLiteral("家計簿.fdb"));
        ASSERT_TRUE(zk::test::CopyNewBook(pcFile));
        AddVoucherDiaryAndMemo(pc(), 5);
        pc().sql(QStringLiteral("INSERT INTO DIARY (RECDATE, PLAINMEMO, IMAGENOTE, DELETED, UPDATEUSER, UPDATETIME) "
                                "VALUES ('2024-05-01', '晴れ', '', FALSE, 'tester', '2024-05-01 10:00:00')"));
        pc().sql(QStringLiteral("INSERT INTO MEMORANDUM (DATANO, TITLE, DELETED, UPDATEUSER, UPDATETIME) "
                                "VALUES (1, '買い物', FALSE, 'tester', '2024-05-01 10:00:00')"));
        AppBookList().Write(QStringLiteral("わが家"), MakeConnectionString(false, {}, {}, {}, {}, pcFile, false));
    }
    void tearDownBook() { UpdateUserName = savedUser; }

    QString workFolder() const { return folder.file(QStringLiteral("work")); }
    BookFile pc() const { return BookFile(pcFile); }
    // The phone books and unfinished files in the work folder.
    QStringList workFiles() const { return QDir(workFolder()).entryList(QDir::Files, QDir::Name); }

    QString make(const QString& childId, const QString& terminal, TOdsVersion version = ovInterbase2020)
    {
        TDatModNewChild child;
        child.SetProgress(&progress);
        return child.CreateChildData_PCtoSM(QStringLiteral("わが家"), childId, terminal, version);
    }

    zk::test::TempFolder folder;
    QString pcFile;
    QString savedUser;
    RecordedProgress progress;
    zk::ScriptedPrompt prompt;
    zk::PromptScope promptScope{prompt};
};
