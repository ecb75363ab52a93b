/*
 * Carries out the program's UI requests with Qt widgets and loads Qt's own translations. A
 * TQtUiHooks object puts itself in force on construction and withdraws on destruction; progress
 * calls pass through to a sink that may be absent. It counts the wait cursors it has pushed, so
 * that it pops no more than its own from Qt's override stack.
 */
#include "shell/UQtUiHooks.h"

#include "platform/NVSound.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include <memory>
#include <vector>

namespace quorvina {

TQtUiHooks::TQtUiHooks() { SetUiHooks(this); }

TQtUiHooks::~TQtUiHooks()
{
    // Wait cursors still open would otherwise outlive this object on the application's stack.
    while (waitDepth_ > 0)
        EndWaitCursor();
    if (&UiHooks() == this)
        SetUiHooks(nullptr);
}

QWidget *ActiveModalOrActiveWindow()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

QString MessageBoxText(const QString &text)
{
    QString shown = text;
    // The pair must go first: replacing single "\r" first would turn "a\r\nb" into "a\n\nb", an
    // extra blank line.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

void TQtUiHooks::Beep() { Sound().Beep(); }

void TQtUiHooks::ShowMessage(TMessageKind kind, const QString &caption, const QString &text)
{
    QMessageBox box(kind == TMessageKind::Warning ? QMessageBox::Warning : QMessageBox::Information, caption,
                    MessageBoxText(text), QMessageBox::Ok, ActiveModalOrActiveWindow());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool TQtUiHooks::AskYesNo(const QString &caption, const QString &text, bool defaultYes)
{
    QMessageBox box(QMessageBox::Question, caption, MessageBoxText(text), QMessageBox::Yes | QMessageBox::No,
                    ActiveModalOrActiveWindow());
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
    // Escape or closing the box counts as No, even when Yes is the default button.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void TQtUiHooks::BeginWaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++waitDepth_;
}

void TQtUiHooks::EndWaitCursor()
{
    // An unmatched call is ignored; restoring here would pop an override cursor set by other code.
    if (waitDepth_ == 0)
        return;
    --waitDepth_;
    QApplication::restoreOverrideCursor();
}

void TQtUiHooks::ProgressBegin(const QString &caption, int maximum)
{
    if (sink_)
        sink_->ProgressBegin(caption, maximum);
}
void TQtUiHooks::ProgressStep()
{
    if (sink_)
        sink_->ProgressStep();
}
void TQtUiHooks::ProgressSetPosition(int position)
{
    if (sink_)
        sink_->ProgressSetPosition(position);
}
void TQtUiHooks::ProgressEnd()
{
    if (sink_)
        sink_->ProgressEnd();
}

// Event handlers run inside this call, so callers must be ready for program state to change under
// them.
void TQtUiHooks::ProcessMessages() { QCoreApplication::processEvents(); }

bool InstallQtTranslations(QCoreApplication &app)
{
    // The translators live as long as the application.
    static std::vector<std::unique_ptr<QTranslator>> installed;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    bool base = false;
    for (const char *catalogue : {"qtbase", "qtmultimedia"}) {
        auto translator = std::make_unique<QTranslator>();
        if (!translator->load(russian, QLatin1String(catalogue), QStringLiteral("_"), folder))
            continue;
        // Qt keeps the bare pointer without owning the translator. Moving the unique_ptr into the
        // vector afterwards leaves the object at the same address.
        app.installTranslator(translator.get());
        installed.push_back(std::move(translator));
        if (QLatin1String(catalogue) == QLatin1String("qtbase"))
            base = true;
    }
    return base;
}

} // namespace quorvina
