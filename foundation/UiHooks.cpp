/*
 * Sends boxes, questions and beeps to the installed hooks, or to a console object while none are
 * installed. The helpers fetch the hooks anew for each call, so a replacement takes effect with
 * the next one. Installed hooks must stay alive until SetUiHooks replaces them.
 */
#include "foundation/UiHooks.h"

#include <cstdio>

namespace quorvina {
namespace {

// Headless default: boxes go to standard error, questions take their default button.
class TConsoleHooks final : public IUiHooks {
public:
    void Beep() override {}
    void ShowMessage(TMessageKind, const QString &caption, const QString &text) override
    {
        QString line = caption + QStringLiteral(": ") + text;
        // Message texts may part their lines with a bare \r, which would send a terminal back over
        // the text already written.
        line.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    }
    bool AskYesNo(const QString &caption, const QString &text, bool defaultYes) override
    {
        ShowMessage(TMessageKind::Warning, caption, text);
        // Nothing is read from the input, so an unattended tool is not left waiting for an answer.
        return defaultYes;
    }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void ProgressBegin(const QString &, int) override {}
    void ProgressStep() override {}
    void ProgressSetPosition(int) override {}
    void ProgressEnd() override {}
    void ProcessMessages() override {}
};

TConsoleHooks g_consoleHooks;
IUiHooks *g_hooks = nullptr;

void Show(TMessageKind kind, const QString &caption, const QString &text, bool beep)
{
    // The beep comes first because a modal box holds the call until it is closed.
    if (beep)
        UiHooks().Beep();
    UiHooks().ShowMessage(kind, caption, text);
}

} // namespace

IUiHooks &UiHooks() { return g_hooks ? *g_hooks : g_consoleHooks; }
void SetUiHooks(IUiHooks *hooks) { g_hooks = hooks; }

void ShowWarning(const QString &text, bool beep) { Show(TMessageKind::Warning, CaptionWarning, text, beep); }
void ShowInformation(const QString &text, bool beep) { Show(TMessageKind::Information, CaptionInformation, text, beep); }

bool AskYesNo(const QString &text, bool beep)
{
    if (beep)
        UiHooks().Beep();
    return UiHooks().AskYesNo(CaptionWarning, text, true);
}

bool AskYesNoDefaultNo(const QString &text, bool beep)
{
    if (beep)
        UiHooks().Beep();
    // Under the console hooks this gives false, where AskYesNo gives true.
    return UiHooks().AskYesNo(CaptionWarning, text, false);
}

} // namespace quorvina
