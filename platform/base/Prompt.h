#pragma once
// Every question or message to the user goes through one prompt, so logic
// that asks "overwrite?" runs in a test with scripted answers. The program
// installs a message-box prompt at start; until then, and in tools, the
// default prompt (UnattendedPrompt) writes to the log and answers with the
// default button.
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace zk {

enum class MsgType { Information, Warning, Error, Confirmation };
enum class MsgButton { None, OK, Cancel, Yes, No, Abort, Retry, Ignore, YesToAll };

class IPrompt {
public:
    virtual ~IPrompt() = default;
    // Shows `text` with the buttons and returns the one chosen (None when the
    // box was closed without a choice).
    virtual MsgButton ask(const QString& text, MsgType type, const QList<MsgButton>& buttons,
                          MsgButton defaultButton) = 0;
    // Asks for a password with `message` above the masked entry; nullopt
    // when cancelled. A prompt that cannot ask answers nullopt.
    virtual std::optional<QString> askPassword(const QString& message)
    {
        (void)message;
        return std::nullopt;
    }
    // Shows `text` with `details` folded away under it (the words of a
    // library behind the sentence meant for the user). A prompt without a
    // details part shows both, the details after a blank line.
    virtual void showDetailed(const QString& text, const QString& details, MsgType type)
    {
        ask(details.isEmpty() ? text : text + QStringLiteral("\r\n\r\n") + details, type, {MsgButton::OK}, MsgButton::OK);
    }
};

// The prompt with nobody to answer: every question and message goes to the
// log with the answer taken, its default button (else the first, else OK);
// no password is given. The default prompt is one.
class UnattendedPrompt : public IPrompt {
public:
    MsgButton ask(const QString& text, MsgType type, const QList<MsgButton>& buttons, MsgButton defaultButton) override;
};

// True once the program ends without a user (a signal, the end of the
// desktop session): a question only a person may answer, such as whether
// to end anyway, is then taken as answered by the end, and nothing is
// started for a user who is not there.
bool endingUnattended();
void setEndingUnattended(bool ending);

IPrompt& prompt();
// Installs a prompt (not owned); nullptr restores the default one.
void setPrompt(IPrompt* p);

// Shorthands.
void showMessage(const QString& text, MsgType type = MsgType::Information);
void showError(const QString& text);
bool confirmOkCancel(const QString& text, MsgType type = MsgType::Confirmation);
bool confirmYesNo(const QString& text, MsgType type = MsgType::Confirmation);

// A prompt with scripted answers for tests: answers are taken in order; each
// question is recorded.
class ScriptedPrompt : public IPrompt {
public:
    QList<MsgButton> answers;
    QStringList asked;
    QList<std::optional<QString>> passwords;  // answers to askPassword, in order
    QStringList passwordMessages;
    QStringList details;  // the details of showDetailed, one per message shown so (its text is in asked)
    MsgButton ask(const QString& text, MsgType type, const QList<MsgButton>& buttons, MsgButton defaultButton) override;
    std::optional<QString> askPassword(const QString& message) override
    {
        passwordMessages.append(message);
        return passwords.isEmpty() ? std::nullopt : passwords.takeFirst();
    }
    void showDetailed(const QString& text, const QString& detail, MsgType type) override
    {
        details.append(detail);
        ask(text, type, {MsgButton::OK}, MsgButton::OK);
    }
};

// Installs a prompt for the life of the object.
class PromptScope {
public:
    explicit PromptScope(IPrompt& p) { setPrompt(&p); }
    ~PromptScope() { setPrompt(nullptr); }
};

}  // namespace zk
