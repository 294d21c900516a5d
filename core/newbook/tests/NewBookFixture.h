#pragma once
// What the new-book tests share: the program's settings emptied of books,
// with the folder for new books in this test's temporary folder; scripted
// prompts; statements on a book file; and a driver for modal windows.
#include "AppRegistry.h"
#include "AppSettingsReset.h"
#include "BookList.h"
#include "ConnectionString.h"
#include "CreateDatMod.h"
#include "FormInputNewDataName.h"
#include "Prompt.h"
#include "Query.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVariant>
#include <gtest/gtest.h>

#include <functional>

namespace zk::test {

inline zk::db::ConnectionParams BookAt(const QString& file)
{
    zk::db::ConnectionParams p;
    p.database = file;
    return p;
}

inline void BookExec(const QString& file, const QString& sql)
{
    zk::db::Connection c(BookAt(file));
    c.open();
    zk::db::Query q(c);
    q.setSql(sql);
    q.execute();
}

inline QVariant BookValue(const QString& file, const QString& sql)
{
    zk::db::Connection c(BookAt(file));
    c.open();
    zk::db::Query q(c);
    q.setSql(sql);
    q.open();
    return q.next() ? q.field(0).asVariant() : QVariant();
}

// Runs `step` once on the first modal window of type T that comes up
// (while the caller goes on into the code that opens it).
template <class T>
void WhenModal(std::function<void(T*)> step, int timeoutMs = 20000)
{
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, step, timeoutMs] {
        T* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!w && clock->elapsed() < timeoutMs) return;
        timer->stop();
        timer->deleteLater();
        delete clock;
        if (!w) {
            ADD_FAILURE() << "the window did not come up";
            return;
        }
        step(w);
    });
    timer->start(20);
}

inline QPushButton* Button(QWidget* w, const char* name)
{
    return w->findChild<QPushButton*>(QLatin1String(name));
}

// The first-start wizard taken to its confirmation page with a new book
// and the default options, then "実行"; the wizard is closed in any case.
inline void RunStartWizard(TFormInputNewDataName* w)
{
    w->findChild<QRadioButton*>(QStringLiteral("RbNew"))->click();
    for (int i = 0; i < 10 && w->CurrentPage() != TFormInputNewDataName::PageConfirm; ++i)
        Button(w, "BtnNext")->click();
    Button(w, "BtnExecute")->click();
    if (w->isVisible()) w->reject();
}

// The program's settings with no book registered and the folder for new
// books at DataPlace (not yet made).
class NewBookSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        zk::test::ResetAppSettings();
        TBookList books = AppBookList();
        for (const QString& name : books.Names()) books.Remove(name);
        dataPlace = folder.file(QStringLiteral("ZumikaDB"));
        AppSettings().WriteString(RegKeys::CurrentData, RegKeys::DataPlace, dataPlace);
    }
    void TearDown() override
    {
        TBookList books = AppBookList();
        for (const QString& name : books.Names()) books.Remove(name);
    }
    QString localBook(const QString& file, bool interBase = false) const
    {
        return MakeConnectionString(false, {}, {}, {}, {}, file, interBase);
    }

    zk::test::TempFolder folder;
    QString dataPlace;
    zk::ScriptedPrompt prompt;
    zk::PromptScope promptScope{prompt};
};

}  // namespace zk::test
