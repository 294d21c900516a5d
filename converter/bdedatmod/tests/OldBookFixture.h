#pragma once
// A fresh old-book module per test: its own temporary folder (TMPDIR), an
// empty old-book settings store, a scripted prompt and folder browser, and
// a book written by the test-folder writer.
#include "BDEDatMod.h"
#include "OldBookWriter.h"
#include "Prompt.h"
#include "TestSupport.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <optional>

// Texts in failure messages as text, not as bytes.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// SHA-256 of every file under `folder` (relative path -> hash).
QMap<QString, QByteArray> HashFolder(const QString& folder);

class OldBookFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the book at Book() and records its hashes.
    void WriteBook(const TOldBookPlan& plan = {});
    QString Book() const { return m_root.file(QStringLiteral("user/家計簿")); }
    QString Temp() const { return m_root.file(QStringLiteral("tmp")); }
    QString Root() const { return m_root.path(); }
    // Points the module at the book under the name "家計簿".
    bool Point(bool noFileCheck = false);
    // Points and logs in.
    bool Open();
    // The user's folder is as the book was written.
    void ExpectBookUntouched() const;

    zk::test::TempFolder m_root;
    QByteArray m_oldTmp;
    zk::ScriptedPrompt m_prompt;
    std::unique_ptr<zk::PromptScope> m_scope;
    QList<std::optional<QString>> m_folders;  // answers of the folder browser, in order
    QStringList m_browsed;                    // its captions
    std::unique_ptr<TBDEDatMod> m_dm;
    QMap<QString, QByteArray> m_hashes;
};
