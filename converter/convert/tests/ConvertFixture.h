#pragma once
// An old book written by the test-folder writer, logged in by the old-book
// module, converted into a new book in the test's folder; the new book is
// read back on a connection of its own.
#include "BDEDatMod.h"
#include "ConvertFromBDE.h"
#include "MyRegistryIniFile.h"
#include "OldBookWriter.h"
#include "Prompt.h"
#include "TestSupport.h"

#include <QVariant>
#include <QVariantList>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// The account book's settings store, which takes the "Common" keys.
inline QString UserSettingsKey()
{
    return QStringLiteral("\\Software\\Rindel\\ZumiVantor4");
}

// Rows of a query on the book at `file`, each as its values.
QList<QVariantList> QueryRows(const QString& file, const QString& sql);
// The first value of the first row; invalid when there is no row.
QVariant QueryValue(const QString& file, const QString& sql);

// Logs in the old book at `folder` on `dm` and converts it into `file`.
void ConvertBook(TBDEDatMod& dm, const QString& folder, const QString& file, TMyRegistryIniFile& settings,
                 TConvertFromBDE* engine = nullptr);

class ConvertFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString Book() const { return m_root.file(QStringLiteral("user/家計簿")); }
    QString NewFile() const { return m_root.file(QStringLiteral("new/変換家計簿.fdb")); }
    // Writes the old book and converts it; the status texts and progress
    // positions are kept in Events ("S:" text, "P:" percent).
    void Convert(const TOldBookPlan& plan = {});
    QVariant Value(const QString& sql) const { return QueryValue(NewFile(), sql); }
    QList<QVariantList> Rows(const QString& sql) const { return QueryRows(NewFile(), sql); }

    zk::test::TempFolder m_root;
    QByteArray m_oldTmp;
    zk::ScriptedPrompt m_prompt;
    std::unique_ptr<zk::PromptScope> m_scope;
    std::unique_ptr<TMyRegistryIniFile> m_settings;
    std::unique_ptr<TBDEDatMod> m_dm;
    QStringList Events;
};
