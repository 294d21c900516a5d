#pragma once
// A first-version folder written by the test-folder writer, an empty
// old-book settings store, a scripted prompt, and an import that restores
// the build's template book.
#include "BDEDatMod.h"
#include "ConvertFixture.h"  // PrintTo of texts, the new book's queries
#include "KouzaHenkan.h"
#include "OldBookWriter.h"
#include "ParadoxTable.h"
#include "Prompt.h"
#include "TestSupport.h"
#include "Ver1Henkan.h"

#include <QMap>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// The standard fixture folder: the eleven tables with Japanese names, items
// with and without details, a category only the entries know, a category
// name over 20 bytes, two tax rates, two menus of one date, entries across
// a year end.
TFirstVersionPlan Ver1StandardPlan();
// The long category name of the standard folder.
QString Ver1LongName();
// A template book restored into `folder`.
void Ver1RestoreTemplate(const QString& folder);

class Ver1Fixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString Source() const { return m_root.file(QStringLiteral("ver1/ZumikaData")); }
    QString Target() const { return m_root.file(QStringLiteral("books/家計簿1")); }
    // A conversion engine wired to the template and to the account choice
    // below (each entry's account from Accounts by category name, else cash).
    std::unique_ptr<zk::ver1::TVer1Henkan> Engine();
    // Writes the folder and imports it; the result of the import.
    bool Import(const TFirstVersionPlan& plan = Ver1StandardPlan());
    zk::px::TParadoxTable Table(const QString& file) const;

    zk::test::TempFolder m_root;
    QByteArray m_oldTmp;
    zk::ScriptedPrompt m_prompt;
    std::unique_ptr<zk::PromptScope> m_scope;
    std::unique_ptr<TBDEDatMod> m_dm;
    QMap<QString, QString> Accounts;
    bool CancelChoice = false;
    TKouzaHenkanList Chosen;  // the choice the last import used
};
