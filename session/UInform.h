#pragma once
// The modal information window: a header with the title, a docked text view and OK,
// with an optional countdown that closes it by itself (the test's introductory texts,
// question introductions).
//
// Each call makes its own window and frees it when the call ends, so a call made while
// another information window is open (from a timer, a nested box) leaves the outer one
// alone.

#include "foundation/UCommonValues.h"
#include "session/UTextViewPresenters.h"
#include "shell/UFormPlacement.h"
#include "testmodel/QVIntroduction.h"

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class TInformForm;
}
class QLabel;
class QPushButton;

namespace quorvina {

class TformTextView;
class TGradientHeaderPanel;

class TInformForm final : public QDialog, public IInformWindow {
    Q_OBJECT
public:
    explicit TInformForm(QWidget *parent = nullptr);
    ~TInformForm() override;

    TInformPresenter &Presenter() { return presenter_; }
    TformTextView *TextView() const { return textView_; }
    TGradientHeaderPanel *GradientCaptionInfoTitle() const;
    QLabel *labelTimeLeft() const;
    QPushButton *btnOK() const;

    void SetTitle(const QString &title);

    // IInformWindow
    void ShowTimeLeft(const QString &text) override;
    void SetTimeLeft(const QString &text) override;
    void CloseWindow() override;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    std::unique_ptr<Ui::TInformForm> ui_;
    TInformPresenter presenter_;
    TFormPlacement placement_;
    QPointer<TformTextView> textView_;
};

// Shows the title and the text (the item when given, else the plain text) modally;
// nothing for an empty item, or without an item for an empty text. autoCloseSeconds > 0
// counts down and closes the window after that many seconds and one more. Links and
// names in the text are taken relative to ownerFile and baseFolder.
void ShowInformWindow(const QString &title, const QString &text, const TNorvaneTextData *textItem, int autoCloseSeconds,
                      const QString &ownerFile = QString(), const QString &baseFolder = QString());

// The windows of a test's introduction: the splash picture in the shared viewer, sounds
// and videos in the shared player, the texts in information windows.
class TIntroductionWindows final : public ITestIntroductionViews {
public:
    void ShowSplashImage(const QString &path) override;
    void PlayAudioFile(const QString &path) override;
    void PlayVideoFile(const QString &path) override;
    void ShowInformWindow(const QString &title, const TNorvaneTextData *text, int autoCloseSeconds,
                          const QString &ownerFile) override;
};

// The one set of introduction windows of the program (TTest::ShowIntroduction takes it).
TIntroductionWindows &IntroductionWindows();

} // namespace quorvina
