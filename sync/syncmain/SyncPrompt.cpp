/*
 * Answers password questions through one dialog, created together with the prompt.
 */
#include "SyncPrompt.h"
#include "PasswordDlg.h"

TSyncPrompt::TSyncPrompt() : FPasswordDlg(std::make_unique<TPasswordDlg>()) {}

// Defined here because unique_ptr needs the complete TPasswordDlg to delete it.
TSyncPrompt::~TSyncPrompt() = default;

std::optional<QString> TSyncPrompt::askPassword(const QString& message)
{
    return FPasswordDlg->Ask(message);
}
