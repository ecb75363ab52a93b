#pragma once
// The UI hooks of the program: message boxes as QMessageBox (fixed captions, plain text,
// so a name taken from a file never renders as markup), the hourglass through Qt's
// override cursor, the standard beep through the sound output, progress forwarded to the
// sink the main window sets, and pending events run on request.
//
// InstallQtTranslations loads Qt's Russian translation, so the standard buttons read
// "Да", "Нет", "Отмена".

#include "foundation/UiHooks.h"

class QCoreApplication;
class QWidget;

namespace quorvina {

// What shows the progress of long operations (the main window's status bar).
class IProgressSink {
public:
    virtual ~IProgressSink() = default;
    virtual void ProgressBegin(const QString &caption, int maximum) = 0;
    virtual void ProgressStep() = 0;
    virtual void ProgressSetPosition(int position) = 0;
    virtual void ProgressEnd() = 0;
};

class TQtUiHooks final : public IUiHooks {
public:
    // Installs itself as the hooks in force; the destructor restores the default.
    TQtUiHooks();
    ~TQtUiHooks() override;
    TQtUiHooks(const TQtUiHooks &) = delete;
    TQtUiHooks &operator=(const TQtUiHooks &) = delete;

    // The sink of the progress calls (not owned); until set, progress shows nothing.
    void SetProgressSink(IProgressSink *sink) { sink_ = sink; }
    IProgressSink *ProgressSink() const { return sink_; }

    void Beep() override;
    void ShowMessage(TMessageKind kind, const QString &caption, const QString &text) override;
    bool AskYesNo(const QString &caption, const QString &text, bool defaultYes) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    void ProgressBegin(const QString &caption, int maximum) override;
    void ProgressStep() override;
    void ProgressSetPosition(int position) override;
    void ProgressEnd() override;
    void ProcessMessages() override;

private:
    IProgressSink *sink_ = nullptr;
    int waitDepth_ = 0;
};

// The window a box or a shared window takes as parent: the active modal window, else the
// active window (nullptr when there is none).
QWidget *ActiveModalOrActiveWindow();

// A message text as a box shows it: "\r" and "\r\n" break the line.
QString MessageBoxText(const QString &text);

// Loads Qt's Russian translation ("qtbase", "qtmultimedia") into the application; true
// when the base translation was found.
bool InstallQtTranslations(QCoreApplication &app);

} // namespace quorvina
