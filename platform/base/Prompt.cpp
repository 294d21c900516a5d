#include "Prompt.h"

#include <QDebug>

namespace zk {
namespace {

class LogPrompt : public IPrompt {
public:
    MsgButton ask(const QString& text, MsgType, const QList<MsgButton>& buttons, MsgButton defaultButton) override
    {
        qInfo().noquote() << text;
        if (defaultButton != MsgButton::None) return defaultButton;
        return buttons.isEmpty() ? MsgButton::OK : buttons.first();
    }
};

LogPrompt g_logPrompt;
IPrompt* g_prompt = nullptr;

}  // namespace

IPrompt& prompt()
{
    return g_prompt ? *g_prompt : g_logPrompt;
}

void setPrompt(IPrompt* p)
{
    g_prompt = p;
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
    return prompt().ask(text, type, {MsgButton::OK, MsgButton::Cancel}, MsgButton::OK) == MsgButton::OK;
}

bool confirmYesNo(const QString& text, MsgType type)
{
    return prompt().ask(text, type, {MsgButton::Yes, MsgButton::No}, MsgButton::Yes) == MsgButton::Yes;
}

MsgButton ScriptedPrompt::ask(const QString& text, MsgType, const QList<MsgButton>& buttons, MsgButton defaultButton)
{
    asked.append(text);
    if (!answers.isEmpty()) return answers.takeFirst();
    if (defaultButton != MsgButton::None) return defaultButton;
    return buttons.isEmpty() ? MsgButton::OK : buttons.first();
}

}  // namespace zk
