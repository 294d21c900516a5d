/*
 * Passes messages and questions to one current prompt, and picks an answer itself when nobody is
 * there to give one. The shorthands go through prompt(), which yields the object handed to
 * setPrompt or, without one, a built-in prompt that logs the text. The current prompt and the
 * unattended flag are plain process-wide variables without a lock.
 */
#include "Prompt.h"

#include <QDebug>

namespace zk {
namespace {

const char* ButtonName(MsgButton b)
{
    switch (b) {
    case MsgButton::None: return "None";
    case MsgButton::OK: return "OK";
    case MsgButton::Cancel: return "Cancel";
    case MsgButton::Yes: return "Yes";
    case MsgButton::No: return "No";
    case MsgButton::Abort: return "Abort";
    case MsgButton::Retry: return "Retry";
    case MsgButton::Ignore: return "Ignore";
    case MsgButton::YesToAll: return "YesToAll";
    }
    return "?";
}

UnattendedPrompt g_logPrompt;
IPrompt* g_prompt = nullptr;
bool g_endingUnattended = false;

}  // namespace

IPrompt& prompt()
{
    return g_prompt ? *g_prompt : g_logPrompt;
}

void setPrompt(IPrompt* p)
{
    // The pointer is borrowed, so the object must stay alive until another prompt or nullptr takes
    // its place.
    g_prompt = p;
}

bool endingUnattended()
{
    return g_endingUnattended;
}

void setEndingUnattended(bool ending)
{
    g_endingUnattended = ending;
}

void showMessage(const QString& text, MsgType type)
{
    prompt().ask(text, type, {MsgButton::OK}, MsgButton::OK);
}

void showError(const QString& text)
{
    showMessage(text, MsgType::Error);
}

bool confirmOkCancel(const QString& text, MsgType type)
{
    // A box closed without a choice answers None, which differs from OK and so counts as a
    // refusal; unattended, the default button makes this true.
    return prompt().ask(text, type, {MsgButton::OK, MsgButton::Cancel}, MsgButton::OK) == MsgButton::OK;
}

bool confirmYesNo(const QString& text, MsgType type)
{
    return prompt().ask(text, type, {MsgButton::Yes, MsgButton::No}, MsgButton::Yes) == MsgButton::Yes;
}

MsgButton UnattendedPrompt::ask(const QString& text, MsgType type, const QList<MsgButton>& buttons,
                                MsgButton defaultButton)
{
    const MsgButton answer = defaultButton != MsgButton::None ? defaultButton
                             : buttons.isEmpty()             ? MsgButton::OK
                                                             : buttons.first();
    // One line, so that a log reader sees each message whole.
    QString line = text;
    // The pair is replaced first: taken singly, its two characters would leave two spaces.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\r', u' ').replace(u'\n', u' ');
    if (type == MsgType::Error || type == MsgType::Warning)
        qWarning().noquote() << line << "->" << ButtonName(answer);
    else
        qInfo().noquote() << line << "->" << ButtonName(answer);
    return answer;
}

MsgButton ScriptedPrompt::ask(const QString& text, MsgType, const QList<MsgButton>& buttons, MsgButton defaultButton)
{
    asked.append(text);
    // Once the script runs out, the answer follows the rule of UnattendedPrompt: default button,
    // else the first, else OK.
    if (!answers.isEmpty()) return answers.takeFirst();
    if (defaultButton != MsgButton::None) return defaultButton;
    return buttons.isEmpty() ? MsgButton::OK : buttons.first();
}

}  // namespace zk
