#pragma once
// The modal representation view: a tip or a feedback text in a docked text view, with
// buttons for its picture, sound and video. Media names are resolved against the owner
// file and the base folder (ResolveAttachmentPath) and shown in the shared viewer and
// player.
//
// Each ShowRepresentation makes its own view and frees it when the call ends: a call
// made while another view is open (from a timer, say) opens a second one and leaves the
// first alone.

#include "session/UTextViewPresenters.h"
#include "shell/UFormPlacement.h"

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class TformRepresentationView;
}
class QAction;
class QFrame;
class QLabel;
class QToolBar;

namespace quorvina {

class TformTextView;

class TformRepresentationView final : public QDialog {
    Q_OBJECT
public:
    explicit TformRepresentationView(QWidget *parent = nullptr);
    ~TformRepresentationView() override;

    TRepresentationPresenter &Presenter() { return presenter_; }
    TformTextView *TextView() const { return textView_; }
    QAction *actShowImage() const;
    QAction *actShowAudio() const;
    QAction *actShowVideo() const;
    QAction *actShowOLEDocument() const;
    QFrame *pnlRepresentationTitle() const;
    QFrame *pnlButtons() const;
    QLabel *labelRepresentationTitle() const;
    QToolBar *toolbarQuestMultimedia() const;

    void SetContext(const QString &title, const QString &ownerFile, const QString &baseFolder);
    // Copies the item and shows its text.
    void ShowItem(const TNVRepresentationItem &item);
    // Enables the media actions by the item's units.
    void UpdateActions();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    std::unique_ptr<Ui::TformRepresentationView> ui_;
    TRepresentationPresenter presenter_;
    TFormPlacement placement_;
    QPointer<TformTextView> textView_;
};

// A view with the title, owner file and base folder when view is empty.
void CreateRepresentationView(QPointer<TformRepresentationView> &view, const QString &title, const QString &ownerFile,
                              const QString &baseFolder);
// Shows the item modally under the caption (nothing for a missing item); always false.
bool ShowRepresentation(const TNVRepresentationItem *item, const QString &caption, const QString &ownerFile,
                        const QString &baseFolder);

} // namespace quorvina
