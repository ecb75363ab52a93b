/*
 * Builds a modal window around a text view, fills it and runs it until it is closed.
 * ShowInformWindow drives the form in a fixed order: title, link context, text, countdown, then
 * exec, which blocks until the window ends. The presenter holds the form as its IInformWindow, and
 * OK, CloseWindow and the title bar's close button all arrive in done, where the timer stops and
 * the placement is saved. TIntroductionWindows forwards a test's introduction to these windows and
 * to the shared viewers.
 */
#include "session/UInform.h"

#include "foundation/UCommonFuncs.h"
#include "session/fImageView.h"
#include "session/fMediaPlayer.h"
#include "session/fTextView.h"
#include "shell/UDecorWidgets.h"
#include "shell/UFormAppearance.h"
#include "shell/UViewHelpers.h"

#include "ui_InformForm.h"

namespace quorvina {

TInformForm::TInformForm(QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TInformForm>()), presenter_(*this), placement_(QStringLiteral("InformForm"))
{
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    QPointer<TformTextView> view;
    CreateTextView(view);
    // Kept as a QPointer, so it turns null by itself if the view is destroyed before the form.
    textView_ = view;
    DockFormInPanel(textView_, ui_->pnlInformationTextView);
    connect(ui_->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    setWindowTitle(kInformCaption);
    ApplyCommonSettings(this);
}

TInformForm::~TInformForm() = default;

TGradientHeaderPanel *TInformForm::GradientCaptionInfoTitle() const { return ui_->GradientCaptionInfoTitle; }
QLabel *TInformForm::labelTimeLeft() const { return ui_->labelTimeLeft; }
QPushButton *TInformForm::btnOK() const { return ui_->btnOK; }

void TInformForm::SetTitle(const QString &title) { ui_->GradientCaptionInfoTitle->setLabelCaption(title); }

void TInformForm::ShowTimeLeft(const QString &text)
{
    ui_->labelTimeLeft->setText(text);
    ui_->labelTimeLeft->setVisible(true);
}

void TInformForm::SetTimeLeft(const QString &text) { ui_->labelTimeLeft->setText(text); }

void TInformForm::CloseWindow() { done(QDialog::Accepted); }

void TInformForm::showEvent(QShowEvent *event)
{
    placement_.PlaceOnFirstShow(this);
    QDialog::showEvent(event);
}

void TInformForm::done(int result)
{
    // Stopped first, so no tick can reach a form that is already closing.
    presenter_.Timer1().Stop();
    // QDialog::done hides the window, so the placement has to be saved before it. A form that is
    // not visible leaves the stored placement as it was.
    if (isVisible())
        placement_.Save(this);
    QDialog::done(result);
}

// ---------------------------------------------------------------------------------------

void ShowInformWindow(const QString &title, const QString &text, const TNorvaneTextData *textItem, int autoCloseSeconds,
                      const QString &ownerFile, const QString &baseFolder)
{
    // A given item decides alone: an empty item with the text "Hello" still shows nothing.
    if (textItem ? textItem->IsEmpty() : text.isEmpty())
        return;
    TInformForm form;
    form.SetTitle(title);
    form.TextView()->SetLinkContext(ownerFile, baseFolder);
    if (textItem) {
        form.TextView()->ShowTextData(textItem);
    } else {
        TNorvaneTextData plain;
        plain.TextType = 0;
        plain.Text = text;
        form.TextView()->ShowTextData(&plain);
    }
    // Started before exec because exec returns only after the window has closed; the ticks run in
    // the dialog's own event loop.
    form.Presenter().StartCountdown(autoCloseSeconds);
    form.exec();
}

// ---------------------------------------------------------------------------------------

void TIntroductionWindows::ShowSplashImage(const QString &path) { quorvina::ShowSplashImage(path, 0); }
void TIntroductionWindows::PlayAudioFile(const QString &path) { quorvina::PlayAudioFile(path); }
void TIntroductionWindows::PlayVideoFile(const QString &path) { quorvina::PlayVideoFile(path); }

void TIntroductionWindows::ShowInformWindow(const QString &title, const TNorvaneTextData *text, int autoCloseSeconds,
                                            const QString &ownerFile)
{
    // A text without a document shows nothing, as an empty one does.
    if (!text)
        return;
    // The empty plain text is never looked at, since the item is not null here.
    quorvina::ShowInformWindow(title, QString(), text, autoCloseSeconds, ownerFile, TestsFolder());
}

TIntroductionWindows &IntroductionWindows()
{
    static TIntroductionWindows windows;
    return windows;
}

} // namespace quorvina
