#pragma once
// What the headless layers need of the windowing layer: message boxes, the wait cursor,
// the four progress hooks and letting pending window messages run.
//
// The foundation never includes QtWidgets. The program installs a Qt implementation at
// start-up; tools run with the default, which writes messages to standard error; tests
// install a recorder.

#include <QString>

namespace quorvina {

inline const QString CaptionWarning = QStringLiteral("Предупреждение");
inline const QString CaptionInformation = QStringLiteral("Информация");

enum class TMessageKind { Warning, Information };

class IUiHooks {
public:
    virtual ~IUiHooks() = default;

    // The standard system sound that may precede a box.
    virtual void Beep() = 0;
    // A modal box with one OK button.
    virtual void ShowMessage(TMessageKind kind, const QString &caption, const QString &text) = 0;
    // A modal question with Yes and No; defaultYes chooses the default button. True for Yes.
    virtual bool AskYesNo(const QString &caption, const QString &text, bool defaultYes) = 0;

    // The hourglass: Begin saves the current cursor and shows the hourglass, End restores it.
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;

    // Progress of a long operation (maximum 0: no known length).
    virtual void ProgressBegin(const QString &caption, int maximum) = 0;
    virtual void ProgressStep() = 0;
    virtual void ProgressSetPosition(int position) = 0;
    virtual void ProgressEnd() = 0;

    // Lets pending window messages run so long loops keep the windows painted.
    virtual void ProcessMessages() = 0;
};

// Hooks that show nothing and take every default button (benchmarks, fuzzing, tools that
// report by their exit code).
class TSilentUiHooks : public IUiHooks {
public:
    void Beep() override {}
    void ShowMessage(TMessageKind, const QString &, const QString &) override {}
    bool AskYesNo(const QString &, const QString &, bool defaultYes) override { return defaultYes; }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void ProgressBegin(const QString &, int) override {}
    void ProgressStep() override {}
    void ProgressSetPosition(int) override {}
    void ProgressEnd() override {}
    void ProcessMessages() override {}
};

// The hooks in force; never null (a default that writes to standard error stands in).
IUiHooks &UiHooks();
// Installs hooks (not owned); nullptr restores the default.
void SetUiHooks(IUiHooks *hooks);

// The standard boxes: an optional beep first, then the box with its fixed caption.
void ShowWarning(const QString &text, bool beep = false);
void ShowInformation(const QString &text, bool beep = false);
bool AskYesNo(const QString &text, bool beep = false);          // Yes is the default button
bool AskYesNoDefaultNo(const QString &text, bool beep = false); // No is the default button

// Shows the hourglass for its lifetime and restores the previous cursor on every way out.
class TWaitCursor {
public:
    TWaitCursor() { UiHooks().BeginWaitCursor(); }
    ~TWaitCursor() { UiHooks().EndWaitCursor(); }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

// Begins a progress for its lifetime and ends it on every way out.
class TProgressScope {
public:
    TProgressScope(const QString &caption, int maximum) { UiHooks().ProgressBegin(caption, maximum); }
    ~TProgressScope() { UiHooks().ProgressEnd(); }
    TProgressScope(const TProgressScope &) = delete;
    TProgressScope &operator=(const TProgressScope &) = delete;
};

} // namespace quorvina
